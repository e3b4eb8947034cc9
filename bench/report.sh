#!/usr/bin/env bash
# The report on a large archive, a figure and not a timed test:
#
#   bench/report.sh [RUNS [MODELS]]      (default 1000 runs, 8 models)
#
# Builds the `bench` preset's vaduvav, pkdtool and make_archive, writes the archive
# (bench/make_archive) into build/bench/archive, runs vaduvav RUNA M1 ... MODELS on each run,
# then times `pkdtool report` on every plot file (on one core: taskset when there is one) and
# prints its wall time, the page's size and the peak resident memory, each against its target
# (30 s, 50 MB; the memory is bounded by a run's, not by the archive) with "ok" or "MISSED".
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-1000}
MODELS=${2:-8}
cmake --preset bench >/dev/null
cmake --build --preset bench --target vaduvav pkdtool make_archive -j"$(nproc)" >/dev/null
B=$PWD/build/bench
A=$B/archive
rm -rf "$A"
"$B/bench/make_archive" "$A" "$RUNS" "$MODELS"
models=$(seq -f 'M%g' 1 "$MODELS" | tr '\n' ' ')
cd "$A"
for pkd in R*.PKD; do
    # shellcheck disable=SC2086
    "$B/spl/vaduvav" "${pkd%.PKD}A" $models >/dev/null
done
one_core=()
command -v taskset >/dev/null && one_core=(taskset -c 0)
start=$(date +%s.%N)
/usr/bin/time -v -o time.txt "${one_core[@]}" "$B/tools/pkdtool/pkdtool" report --quiet \
    R*.SPL --calc-dir results -o report.html 2>report.err
end=$(date +%s.%N)
wall=$(echo "$end - $start" | bc)
size=$(stat -c %s report.html)
rss=$(awk -F': ' '/Maximum resident/ {print $2}' time.txt)
verdict() { if (($(echo "$1 <= $2" | bc))); then echo ok; else echo MISSED; fi; }
printf 'report of %d runs x %d models: wall %.1f s (target 30 s: %s), page %.1f MB (target 50 MB: %s), peak memory %d MB\n' \
    "$RUNS" "$MODELS" "$wall" "$(verdict "$wall" 30)" "$(echo "$size / 1000000" | bc -l)" \
    "$(verdict "$size" 50000000)" "$((rss / 1024))"
