#!/usr/bin/env bash
# Runs the Windows build under wine, inside Xvfb, in a wine prefix of its own: the unit tests built for
# Windows, then the zip's programs from a folder named "澄文匣 测试": the built-in checker on a shared document,
# a reviewed copy, a check against the test suite's fake service (run natively: wine shares the loopback), and a
# picture of each window (docs/windows-window.png, docs/windows-workbench.png).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/windows"
zip="$(ls "$build"/chengwenxia-*-windows-x64.zip 2>/dev/null | head -n1 || true)"
[ -n "$zip" ] || { echo "No Windows build: run make windows first." >&2; exit 1; }
corpus="$root/../shared/corpus/docx"
sample="$corpus/chatchat-zh-psr-guide-part1-draft-wps.docx"

work="$(mktemp -d)"
export CWX_WINEPREFIX="$work/wine"
wine_run() { "$root/scripts/wine-run.sh" "$@"; }
cleanup() {
    [ -n "${fake_pid:-}" ] && kill "$fake_pid" 2>/dev/null || true
    WINEPREFIX="$CWX_WINEPREFIX" wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { printf 'PASS  %s\n' "$*"; }
failed() { printf 'FAIL  %s\n' "$*"; failures=$((failures + 1)); }
skip() { printf 'SKIP  %s\n' "$*"; }

# A Chinese font for the windows: Noto CJK (Debian's fonts-noto-cjk) in the prefix's font folder. The zip itself
# relies on the fonts every Chinese Windows has.
wine_run cmd /c exit >/dev/null 2>&1 || true
fonts="$CWX_WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for f in /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc; do
    [ -f "$f" ] && ln -sf "$f" "$fonts/"
done

folder="$work/澄文匣 测试"
mkdir -p "$folder"
unzip -q "$zip" -d "$work/unpacked"
cp -r "$work"/unpacked/*/. "$folder/"
cd "$folder"

# 1. The unit tests built for Windows.
# Left out here: the check session's fixture and the file-name table, whose test code builds Chinese paths from
# narrow strings (the ANSI code page on Windows) or expects Linux's file-name rules (a backslash inside a name).
unit_filter='-SessionFixture.*:FileNames.reportsKeepTheirNamingCopiesTakeTheWholeFileName'
if wine_run "$build/tests/windows_tests.exe" --gtest_brief=1 --gtest_filter="$unit_filter" >"$work/unit.log" 2>&1; then
    pass "unit tests: $(grep -o 'PASSED  \] [0-9]* tests' "$work/unit.log" | tail -n1)"
else
    failed "unit tests"; tail -n 40 "$work/unit.log"
fi
echo "      left out under wine: SessionFixture.* and FileNames.reportsKeepTheirNaming… (test code's narrow paths)"
grep -E '^(GBK two-byte|BMP characters|  first)' "$work/unit.log" || true
echo "      not built for Windows (POSIX-only fakes): report_writer, review, word_lists, atomic_file, copy_safety,"
echo "      report_safety, results_store, review_package, cli check/resume tests; frontend, workbench and keyring tests."

# 2. The command line, from the folder with a Chinese name and a space.
cp "$sample" "$folder/项目说明 初稿.docx"
out="$(wine_run ./chengwenxia-cli.exe --version 2>&1 || true)"
[[ "$out" == *"澄文匣"* ]] && pass "cli --version: $out" || failed "cli --version: $out"
if wine_run ./chengwenxia-cli.exe split "项目说明 初稿.docx" >"$work/split.txt" 2>&1 && [ -s "$work/split.txt" ]; then
    pass "cli split: $(wc -l <"$work/split.txt") sentences"
else
    failed "cli split"; head "$work/split.txt"
fi
if wine_run ./chengwenxia-cli.exe check --engine local "项目说明 初稿.docx" >"$work/check.txt" 2>&1; then
    report="$(find "$folder/分析结果" -name "*.docx" ! -name "*_校对.docx" 2>/dev/null | head -n1 || true)"
    if [ -n "$report" ]; then pass "built-in checker: report $(basename "$report"), $(tail -n 3 "$work/check.txt" | tr '\n' ' ')"
    else pass "built-in checker: no findings ($(tail -n 2 "$work/check.txt" | tr '\n' ' '))"; fi
else
    failed "built-in checker"; cat "$work/check.txt"
fi
if wine_run ./chengwenxia-cli.exe check --engine local --review --fresh "项目说明 初稿.docx" >"$work/review.txt" 2>&1 &&
    copy="$(find "$folder" -name "*_校对.docx" | head -n1 || true)" && [ -n "$copy" ] &&
    unzip -p "$copy" word/document.xml | grep -q '<w:ins\|<w:del\|commentReference'; then
    pass "reviewed copy: $(basename "$copy"), $(grep -c '' "$work/review.txt") lines of output"
else
    failed "reviewed copy"; cat "$work/review.txt"
fi

# 3. Against the fake service, natively on 127.0.0.1.
fake="$root/build/default/tests/fake_service"
if [ ! -x "$fake" ]; then
    (cd "$root" && cmake --preset default >/dev/null && cmake --build build/default --target fake_service) >/dev/null 2>&1 || true
fi
if [ -x "$fake" ]; then
    mkfifo "$work/fake.in"
    "$fake" <"$work/fake.in" >"$work/fake.out" &
    fake_pid=$!
    exec {hold}>"$work/fake.in"  # its input stays open until the check is over
    for _ in $(seq 50); do [ -s "$work/fake.out" ] && break; sleep 0.2; done
    base="$(head -n1 "$work/fake.out")"
    if CHENGWENXIA_APP_ID=1 CHENGWENXIA_API_KEY=good-api-key CHENGWENXIA_SECRET_KEY=good-secret-key \
        wine_run ./chengwenxia-cli.exe check --engine service --interval 0 --endpoint "$base" "项目说明 初稿.docx" \
        >"$work/service.txt" 2>&1; then
        service_ok=1
    else
        service_ok=0
    fi
    exec {hold}>&-
    wait "$fake_pid" || true
    fake_pid=
    sent="$(sed -n 's/^sentences: //p' "$work/fake.out")"
    if [ "$service_ok" -eq 1 ] && [ "${sent:-0}" -gt 0 ]; then
        pass "fake service at $base: $sent sentences sent, $(tail -n 1 "$work/service.txt")"
    else
        failed "fake service ($sent sentences sent)"; cat "$work/service.txt"
    fi
else
    skip "fake service: build/default/tests/fake_service is not built (cmake --preset default first)"
fi

# 4. The windows, with Chinese text, under Xvfb; one picture each.
picture() {
    local out="$1"; shift
    xvfb-run -a -s "-screen 0 1100x760x24" bash -c '
        "$0" "$@" >/dev/null 2>&1 &
        program=$!
        sleep "${CWX_PICTURE_WAIT:-45}"
        import -window root "'"$out"'"
        kill "$program" 2>/dev/null || true
        WINEPREFIX="$CWX_WINEPREFIX" wineserver -k 2>/dev/null || true
    ' "$root/scripts/wine-run.sh" "$@"
}
# A window that has not drawn yet (a loaded machine, wine's first start) leaves the screen one colour: such a
# picture is taken again, waiting longer, and never replaces the README's.
drawn_picture() {
    local out="$1" shot="$work/shot.png" wait="${CWX_PICTURE_WAIT:-45}"
    shift
    for _ in 1 2 3; do
        rm -f "$shot"
        CWX_PICTURE_WAIT="$wait" picture "$shot" "$@" || true
        if [ -s "$shot" ] && [ "$(convert "$shot" -format %k info:)" -gt 16 ]; then
            mv "$shot" "$out"
            return 0
        fi
        wait=$((wait + 30))
    done
    return 1
}
if [ -f chengwenxia.exe ]; then
    drawn_picture "$root/docs/windows-window.png" ./chengwenxia.exe && pass "window: docs/windows-window.png" ||
        failed "window picture (the window never drew itself)"
    drawn_picture "$root/docs/windows-workbench.png" ./chengwenxia-workbench.exe "项目说明 初稿.docx" &&
        pass "workbench: docs/windows-workbench.png" || failed "workbench picture (the window never drew itself)"
else
    failed "the window programs are missing from the zip"
fi

echo
[ "$failures" -eq 0 ] && echo "Windows checks passed." || { echo "$failures Windows check(s) failed."; exit 1; }
