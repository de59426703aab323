#!/usr/bin/env bash
# Runs each fuzz target for a bounded time. Usage: fuzz.sh BUILD_DIR SECONDS TARGET...
# Corpora grow under BUILD_DIR/corpus, crashing inputs land in BUILD_DIR/crashes; exit 1 when any target failed.
set -uo pipefail
build=$1 seconds=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
docs="$here/../shared/corpus/docx"
seeds="$build/seeds"

rm -rf "$seeds"
"$build/fuzz/make_seeds" "$docs" "$seeds" || exit 1
mkdir -p "$build/crashes" "$build/logs"

status=0
for t in "$@"; do
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    log="$build/logs/$t.log"
    echo "== $t: ${seconds}s"
    "$build/fuzz/${t}_fuzz" "$corpus" "$seeds/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=131072 -print_final_stats=1 -artifact_prefix="$build/crashes/$t-" >"$log" 2>&1
    rc=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    echo "   executions: ${runs:-?}, ${cov:-cov: ?}, corpus: $(ls "$corpus" | wc -l) inputs, exit $rc"
    if [ $rc -ne 0 ]; then
        status=1
        grep -E 'ERROR|SUMMARY|check failed|Test unit written' "$log" | head -20
    fi
done
exit $status
