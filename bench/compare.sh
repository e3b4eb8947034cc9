#!/usr/bin/env bash
# Whole-process figures of vaduvav against cat of the same file:
#
#   bench/compare.sh [RUNS]      (RUNS: timed runs of each command, default 21, at least 20)
#
# Builds the `bench` preset, writes the inputs (bench/make_inputs) into build/bench/inputs,
# then prints for the largest run in each framing the instructions counted by callgrind
# (vaduvav and `cat FILE`), the peak resident memory (/usr/bin/time -v) and the median
# wall-time ratio of vaduvav to `cat FILE > /dev/null` over RUNS alternating runs; and for
# the comment series the median wall time per run and its ratio to `cat FILE > copy`; and
# for the largest run the median wall time of `pkdtool plot` against vaduvav on the same
# site and of `pkdtool export` against `cat` of the CSV it writes.
# Every figure is shown with its target and "ok" or "MISSED".
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${1:-21}
if ((RUNS < 20)); then
    echo "compare.sh: at least 20 runs" >&2
    exit 2
fi
SERIES_RUNS=11

# valgrind, GNU time and Google Benchmark (the bench preset needs it) come from Debian packages.
missing=()
command -v valgrind >/dev/null || missing+=(valgrind)
[[ -x /usr/bin/time ]] || missing+=(time)
dpkg -s libbenchmark-dev >/dev/null 2>&1 || missing+=(libbenchmark-dev)
if ((${#missing[@]})); then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target vaduvav pkdtool make_inputs walltime >/dev/null

B=$PWD/build/bench
IN=$B/inputs
VADUVAV=$B/spl/vaduvav
WALLTIME=$B/bench/walltime
PKDTOOL=$B/tools/pkdtool/pkdtool
rm -rf "$IN"
"$B/bench/make_inputs" "$IN"

ARGS=(BIG MODEL1 MODEL2 MODEL3 MODEL4 MODEL5 MODEL6 MODEL7 MODEL8)

# Instructions of one command (its standard output to /dev/null), as callgrind counts them.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
# Peak resident set size of one command in KiB.
peak_kib() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
verdict() {  # value limit
    awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "ok" : "MISSED" }'
}

echo "Largest run: $(stat -c %s "$IN/counted/BIG.PKD") bytes counted," \
    "$(stat -c %s "$IN/marked/BIG.PKD") bytes marked; vaduvav ${ARGS[*]}"
printf '%-8s %12s %10s %8s %9s %9s %10s %10s %7s\n' framing instr cat-instr target \
    peak-KiB target vaduvav-us cat-us ratio
for framing in counted marked; do
    cd "$IN/$framing"
    limit=1000000
    [[ $framing == marked ]] && limit=1500000
    vi=$(instructions "$VADUVAV" "${ARGS[@]}")
    ci=$(instructions cat BIG.PKD)
    rss=$(peak_kib "$VADUVAV" "${ARGS[@]}")
    read -r vt ct ratio < <("$WALLTIME" "$RUNS" /dev/null "$VADUVAV" "${ARGS[@]}" -- \
        /dev/null cat BIG.PKD)
    printf '%-8s %12s %10s %8s %9s %9s %10s %10s %7s\n' "$framing" "$vi" "$ci" \
        "$(verdict "$vi" "$limit")" "$rss" "$(verdict "$rss" 3072)" "$vt" "$ct" \
        "$ratio $(verdict "$ratio" 1.2)"
done
echo "targets: instructions <= 1000000 counted, <= 1500000 marked; peak <= 3072 KiB;" \
    "wall ratio <= 1.2 (median of $RUNS alternating runs)"

echo
echo "Comment series (counted framing, comments of 80 characters; median of $SERIES_RUNS runs):"
printf '%9s %11s %11s %10s %9s %7s\n' comments bytes vaduvav-us copy-us ns/comment ratio
cd "$IN/series"
for n in 1000 10000 100000 1000000; do
    read -r vt ct ratio < <("$WALLTIME" "$SERIES_RUNS" /dev/null "$VADUVAV" "C$n" -- \
        copy cat "C$n.PKD")
    printf '%9s %11s %11s %10s %9s %7s\n' "$n" "$(stat -c %s "C$n.PKD")" "$vt" "$ct" \
        "$(awk -v t="$vt" -v n="$n" 'BEGIN { printf "%.0f", t * 1000 / n }')" \
        "$ratio $(verdict "$ratio" 3)"
done
rm -f copy
echo "target: each run <= 3 x cat FILE > copy, time per comment flat"

echo
echo "pkdtool on the largest run (counted framing; median of $RUNS alternating runs):"
printf '%-8s %12s %12s %7s\n' command pkdtool-us against-us ratio
cd "$IN/counted"
"$VADUVAV" "${ARGS[@]}" >/dev/null # the plot file that plot draws
read -r pt vt ratio < <("$WALLTIME" "$RUNS" /dev/null "$PKDTOOL" plot BIG.SPL -o BIG.svg -- \
    /dev/null "$VADUVAV" "${ARGS[@]}")
printf '%-8s %12s %12s %7s\n' plot "$pt" "$vt" "$ratio $(verdict "$ratio" 3)"
"$PKDTOOL" export BIG.PKD -o BIG.csv
read -r et ct ratio < <("$WALLTIME" "$RUNS" /dev/null "$PKDTOOL" export BIG.PKD -o out.csv -- \
    copy.csv cat BIG.csv)
printf '%-8s %12s %12s %7s\n' export "$et" "$ct" "$ratio $(verdict "$ratio" 3)"
rm -f BIG.svg out.csv copy.csv
echo "targets: plot <= 3 x vaduvav on the same site, export <= 3 x cat of its CSV > copy"

# pkdtool check over an archive: 1,000 copies of the largest run in one command, against cat
# of the same files; and its peak memory, which must not grow with the number of files.
echo
echo "pkdtool check over an archive of 1000 copies of the largest run (median of $RUNS" \
    "alternating runs):"
printf '%-8s %11s %10s %10s %7s %11s %11s\n' framing bytes check-us cat-us ratio peak-KiB \
    one-file-KiB
for framing in counted marked; do
    A=$IN/archive-$framing
    mkdir -p "$A"
    for i in $(seq -w 1 1000); do cp "$IN/$framing/BIG.PKD" "$A/R$i.PKD"; done
    cd "$A"
    read -r kt ct ratio < <("$WALLTIME" "$RUNS" /dev/null "$PKDTOOL" check R*.PKD -- \
        /dev/null cat R*.PKD)
    rss=$(peak_kib "$PKDTOOL" check R*.PKD)
    rss1=$(peak_kib "$PKDTOOL" check R0001.PKD)
    printf '%-8s %11s %10s %10s %7s %11s %11s\n' "$framing" "$(cat R*.PKD | wc -c)" "$kt" "$ct" \
        "$ratio $(verdict "$ratio" 2)" "$rss $(verdict "$rss" $((rss1 + 512)))" "$rss1"
    cd "$IN"
    rm -rf "$A"
done
echo "targets: check <= 2 x cat of all the files; peak <= that of one file + 512 KiB"
