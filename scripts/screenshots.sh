#!/usr/bin/env bash
# Redraws the README's pictures under Xvfb: the main window, the progress window, the workbench with findings
# (light and dark), and a report written by a run against the local fake service, rendered by LibreOffice.
# Usage: screenshots.sh [BUILD_DIR]
set -euo pipefail
bash "$(dirname "$0")/install-deps.sh" --pictures
build=$(cd "${1:-build/default}" && pwd)
docs=$(cd "$(dirname "$0")/.." && pwd)/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One window on an otherwise empty screen, captured after it has drawn itself.
capture() {
    local out=$1 geometry=$2
    shift 2
    xvfb-run -a -s "-screen 0 ${geometry}x24" bash -c '
        openbox & wm=$!
        sleep 1
        "$@" & pid=$!
        sleep 3
        import -window root "'"$out"'"
        kill $pid 2>/dev/null || true
        wait $pid 2>/dev/null || true
        kill $wm 2>/dev/null || true' _ "$@"
}

(cd "$work" && capture "$work/main.png" 640x420 "$build/src/chengwenxia")
convert "$work/main.png" -trim +repage "$docs/main-window.png"

capture "$work/progress.png" 640x240 "$build/tests/docs_demo" progress 10
convert "$work/progress.png" -trim +repage "$docs/progress-window.png"

# The workbench after checking a folder with the built-in checker, a finding selected; light and dark palettes.
capture "$work/workbench.png" 1180x860 "$build/tests/docs_demo" workbench "$work/wb-light" 10
convert "$work/workbench.png" -trim +repage "$docs/workbench.png"
capture "$work/workbench-dark.png" 1180x860 "$build/tests/docs_demo" workbench "$work/wb-dark" 10 dark
convert "$work/workbench-dark.png" -trim +repage "$docs/workbench-dark.png"

report=$("$build/tests/docs_demo" report "$work/run")
mkdir -p "$work/render"
HOME="$work" soffice --headless --convert-to pdf --outdir "$work/render" "$report" >/dev/null 2>&1
pdftoppm -png -r 110 -singlefile "$work/render/$(basename "${report%.docx}").pdf" "$work/render/page"
# The first page holds every entry; keep its upper part with a margin.
convert "$work/render/page.png" -crop 100%x62%+0+0 +repage -trim +repage -bordercolor white -border 24 "$docs/report.png"
echo "pictures written to $docs"
