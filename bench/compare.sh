#!/usr/bin/env bash
# Whole-process figures of vaduvav against cat of the same file:
#
#   bench/compare.sh [RUNS]      (RUNS: timed runs of each command, default 101, at least 101)
#
# Builds the `bench` preset, writes the inputs (bench/make_inputs) into build/bench/inputs,
# then prints for the largest run in each framing the instructions counted by callgrind
# (vaduvav and `cat FILE`), the system calls (strace -c -f), the peak resident memory
# (/usr/bin/time -v) and the median wall-time ratio of vaduvav to `cat FILE > /dev/null`
# over RUNS rounds in shuffled order with its spread (10th to 90th percentile of the paired runs'
# ratios); and for the comment series the median wall time per run and its ratio to
# `cat FILE > copy`; and for the largest run the median wall time of `pkdtool plot -o -` (SVG
# to standard output, and PNG at 150 dpi) and of `pkdtool compare` (with results for every
# model source) against vaduvav on the same site and of `pkdtool export` against `cat` of the
# CSV it writes.
# When the floor program lies beside the repository (../shared/floor/floor.c), it is built
# (-O2 -static -DFULL -DDURABLE) and measured side by side with vaduvav: on the largest run
# (BIG.PKD with a species list that gives every species a second name, so that every model
# line is written twice) in both framings and on BIG as the inputs hold it, after a check
# that both write the same plot file and console bytes: instructions (callgrind), wall time
# (median of FLOOR_ROUNDS >= 1001 rounds in shuffled order, with the 10th to 90th percentile
# of the rounds' ratios), peak resident memory and system calls; and the instructions of the
# two failing endings, the usage text and a run file that does not exist, against the floor's.
# The floor's source may lie elsewhere: FLOOR_SRC=... bench/compare.sh.
# With the floor, also a batch of BATCH_RUNS (default 2000) runs in one site, four at a time
# (xargs -P 4), each making a new plot file, in a site of 0, 2000 and 8000 other entries: the
# batch time (median of BATCH_ROUNDS, default 5, rounds, the two programs taking turns first)
# and the instructions of one such run, which must not grow with the entries.
# Where Debian's /usr/bin/python3 imports pandas and matplotlib, also the peer (bench/peer.py,
# what a scientist would write with them on pkdtool export's CSV and the model results): its
# wall time and peak memory beside pkdtool's for the SVG, PNG and PDF of the largest run with
# eight results files and for compare (median of PEER_ROUNDS, default 5, rounds), after a
# check that its compare numbers equal pkdtool's; else a line that the peer was not measured.
# Every figure is shown with its target and "ok" or "MISSED"; a missed target is named
# again at the end with the amount by which it is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${1:-101}
if ((RUNS < 101)); then
    echo "compare.sh: at least 101 runs" >&2
    exit 2
fi
FLOOR_ROUNDS=${FLOOR_ROUNDS:-1001}
if ((FLOOR_ROUNDS < 1001)); then
    echo "compare.sh: at least 1001 rounds against the floor" >&2
    exit 2
fi
BATCH_RUNS=${BATCH_RUNS:-2000}
BATCH_ROUNDS=${BATCH_ROUNDS:-5}
if ((BATCH_ROUNDS < 3 || BATCH_ROUNDS % 2 == 0)); then
    echo "compare.sh: an odd number of batch rounds, at least 3" >&2
    exit 2
fi
FLOOR_SRC=${FLOOR_SRC:-$PWD/../shared/floor/floor.c}
SERIES_RUNS=11
PEER_ROUNDS=${PEER_ROUNDS:-5}
if ((PEER_ROUNDS < 1 || PEER_ROUNDS % 2 == 0)); then
    echo "compare.sh: an odd number of peer rounds" >&2
    exit 2
fi

# valgrind, strace, GNU time and Google Benchmark (the bench preset needs it) come from Debian
# packages.
missing=()
command -v valgrind >/dev/null || missing+=(valgrind)
command -v strace >/dev/null || missing+=(strace)
[[ -x /usr/bin/time ]] || missing+=(time)
dpkg -s libbenchmark-dev >/dev/null 2>&1 || missing+=(libbenchmark-dev)
if ((${#missing[@]})); then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target vaduvav pkdtool make_inputs walltime read_results \
    >/dev/null

SRC=$PWD
B=$SRC/build/bench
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
# System calls of one command, as strace -c counts them (the final "total" line).
syscalls() {
    local out
    out=$(mktemp)
    strace -c -f -o "$out" "$@" >/dev/null 2>&1 || true
    awk '$NF == "total" { print $4 }' "$out" # % time, seconds, usecs/call, calls, [errors]
    rm -f "$out"
}
# Milliseconds of one batch in the current site: the runs R00001 to R<BATCH_RUNS> of one
# command, four at a time, their plot files removed before; "failed" when a run failed.
batch_ms() {
    rm -f R?????.SPL
    sync
    local t0 t1
    t0=$(date +%s%N)
    if ! seq -f 'R%05g' 1 "$BATCH_RUNS" | xargs -P 4 -n 1 "$1" >/dev/null 2>&1; then
        echo failed
        return
    fi
    t1=$(date +%s%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }'
}
# Model results for every model source of plot file $1 into directory $2, as SOURCE.csv with
# ';' written as '_': a column per species that its model series lines name, a row every 10
# minutes over the run.
model_results() {
    awk -v dir="$2" '{ sub(/\r$/, "") }
        $1 == "#XMAX" { xmax = $2 }
        $2 == "CALC" { src[++ns] = $3 }
        $2 ~ /^%C[0-9]+$/ && !($3 in seen) { seen[$3] = 1; names = names "," $3; nn++ }
        END {
            if (!xmax) xmax = 1440
            for (i = 1; i <= ns; i++) {
                f = src[i]; gsub(/;/, "_", f); f = dir "/" f ".csv"
                print "minutes" names > f
                for (t = 0; t <= xmax; t += 10) {
                    row = t
                    for (k = 0; k < nn; k++) row = row "," (k % 7 + 1) / 10 + t / 1000
                    print row > f
                }
                close(f)
            }
        }' "$1"
}
MISSES=()
judge() {  # name value limit what: sets $name to "ok" or "MISSED"; a miss is noted
    if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
        printf -v "$1" ok
    else
        printf -v "$1" MISSED
        MISSES+=("$4: $2 against at most $3 (over by $(awk -v v="$2" -v l="$3" \
            'BEGIN { printf "%.3g", v - l }'))")
    fi
}

INSTR_COUNTED=600000
INSTR_MARKED=850000
PEAK_KIB=2048
SYSCALLS=40
WALL_RATIO=1.05
SERIES_RATIO=2

echo "Largest run: $(stat -c %s "$IN/counted/BIG.PKD") bytes counted," \
    "$(stat -c %s "$IN/marked/BIG.PKD") bytes marked; vaduvav ${ARGS[*]}"
printf '%-8s %9s %9s %6s %8s %6s %8s %6s %10s %8s %13s %11s\n' framing instr cat-instr '' \
    syscalls '' peak-KiB '' vaduvav-us cat-us 'ratio' spread
for framing in counted marked; do
    cd "$IN/$framing"
    limit=$INSTR_COUNTED
    [[ $framing == marked ]] && limit=$INSTR_MARKED
    vi=$(instructions "$VADUVAV" "${ARGS[@]}")
    ci=$(instructions cat BIG.PKD)
    sc=$(syscalls "$VADUVAV" "${ARGS[@]}")
    rss=$(peak_kib "$VADUVAV" "${ARGS[@]}")
    read -r vt ct ratio lo hi < <("$WALLTIME" "$RUNS" /dev/null "$VADUVAV" "${ARGS[@]}" -- \
        /dev/null cat BIG.PKD)
    judge v1 "$vi" "$limit" "$framing instructions"
    judge v2 "$sc" "$SYSCALLS" "$framing system calls"
    judge v3 "$rss" "$PEAK_KIB" "$framing peak KiB"
    judge v4 "$ratio" "$WALL_RATIO" "$framing wall-time ratio"
    printf '%-8s %9s %9s %6s %8s %6s %8s %6s %10s %8s %13s %11s\n' "$framing" "$vi" "$ci" \
        "$v1" "$sc" "$v2" "$rss" "$v3" "$vt" "$ct" "$ratio $v4" "$lo..$hi"
done
echo "targets: instructions <= $INSTR_COUNTED counted, <= $INSTR_MARKED marked;" \
    "system calls <= $SYSCALLS; peak <= $PEAK_KIB KiB; wall ratio <= $WALL_RATIO (median of" \
    "$RUNS rounds in shuffled order; spread: 10th to 90th percentile of the paired runs' ratios)"

# ---- against the floor
if [[ -f $FLOOR_SRC ]]; then
    FLOOR=$B/floor
    gcc -O2 -static -DFULL -DDURABLE -o "$FLOOR" "$FLOOR_SRC"
    F_INSTR=1.05
    F_WALL=1.03
    F_FAIL=100000
    F_SYSCALLS=46 # as the tree stood before: strace -c counts execve and exit_group too
    F_BATCH=1.05
    # The largest run: every species with a second name, so that every model line is doubled.
    for framing in counted marked; do
        L=$IN/largest-$framing
        mkdir -p "$L"
        cp "$IN/$framing/BIG.PKD" "$IN/$framing/MODELING.PRM" "$L/"
        awk '$1 ~ /^SP/ { printf "%-8s L%s\n", $1, substr($1, 3); next } { print }' \
            "$IN/$framing/PLTNAMES.LIS" >"$L/PLTNAMES.LIS"
    done
    echo
    echo "Against the floor ($FLOOR_SRC, -O2 -static -DFULL -DDURABLE); wall time: median of" \
        "$FLOOR_ROUNDS rounds in shuffled order:"
    printf '%-16s %9s %9s %11s %9s %9s %11s %11s %9s %9s %8s %8s\n' run instr floor ratio \
        vaduvav-us floor-us ratio spread peak-KiB floor-KiB syscalls floor
    for site in largest-counted largest-marked counted; do
        cd "$IN/$site"
        name=$site
        [[ $site == counted ]] && name="BIG (counted)"
        # Both write the same plot file and console bytes.
        "$VADUVAV" "${ARGS[@]}" >console.vaduvav 2>&1 || true
        cp BIG.SPL BIG.SPL.vaduvav
        "$FLOOR" "${ARGS[@]}" >console.floor 2>&1 || true
        if ! cmp -s BIG.SPL BIG.SPL.vaduvav || ! cmp -s console.floor console.vaduvav; then
            echo "$name: the floor writes other bytes than vaduvav (the floor is wrong)"
            MISSES+=("$name: the floor writes other bytes than vaduvav")
        fi
        rm -f BIG.SPL.vaduvav console.vaduvav console.floor
        vi=$(instructions "$VADUVAV" "${ARGS[@]}")
        fi=$(instructions "$FLOOR" "${ARGS[@]}")
        iratio=$(awk -v a="$vi" -v b="$fi" 'BEGIN { printf "%.3f", a / b }')
        read -r vt ft wratio lo hi < <("$WALLTIME" "$FLOOR_ROUNDS" /dev/null "$VADUVAV" \
            "${ARGS[@]}" -- /dev/null "$FLOOR" "${ARGS[@]}")
        rss=$(peak_kib "$VADUVAV" "${ARGS[@]}")
        frss=$(peak_kib "$FLOOR" "${ARGS[@]}")
        sc=$(syscalls "$VADUVAV" "${ARGS[@]}")
        fsc=$(syscalls "$FLOOR" "${ARGS[@]}")
        judge v1 "$iratio" "$F_INSTR" "$name, instructions against the floor"
        judge v2 "$wratio" "$F_WALL" "$name, wall time against the floor"
        judge v3 "$rss" "$PEAK_KIB" "$name, peak KiB"
        judge v4 "$sc" "$F_SYSCALLS" "$name, system calls"
        printf '%-16s %9s %9s %11s %9s %9s %11s %11s %9s %9s %8s %8s\n' "$name" "$vi" "$fi" \
            "$iratio $v1" "$vt" "$ft" "$wratio $v2" "$lo..$hi" "$rss $v3" "$frss" "$sc $v4" "$fsc"
    done
    echo "targets: instructions <= $F_INSTR x the floor; wall time <= $F_WALL x the floor;" \
        "peak <= $PEAK_KIB KiB; system calls <= $F_SYSCALLS"
    echo
    echo "Failing runs (instructions):"
    printf '%-24s %16s %9s %12s\n' ending vaduvav floor ratio
    cd "$IN/counted"
    for ending in usage missing; do
        if [[ $ending == usage ]]; then
            what="usage text"
            cmd=()
        else
            what="missing run file"
            cmd=(NOSUCH MODEL1)
        fi
        # Both end with a status other than 0.
        vi=$(instructions "$VADUVAV" "${cmd[@]}" || true)
        fi=$(instructions "$FLOOR" "${cmd[@]}" || true)
        iratio=$(awk -v a="$vi" -v b="$fi" 'BEGIN { printf "%.3f", a / b }')
        judge v1 "$vi" "$F_FAIL" "$what, instructions"
        judge v2 "$iratio" "$F_INSTR" "$what, instructions against the floor"
        printf '%-24s %16s %9s %12s\n' "$what" "$vi $v1" "$fi" "$iratio $v2"
    done
    echo "targets: a failing run <= $F_FAIL instructions and <= $F_INSTR x the floor's"
    cd "$IN"

    # A batch in one site: BATCH_RUNS runs, each making a new plot file, four at a time, in a
    # site that holds 0, 2000 or 8000 other entries; and the instructions of one such run in
    # the site as it stands before the batch, which must not grow with the site.
    echo
    echo "A batch of $BATCH_RUNS runs in one site, each making a new plot file, 4 at a time" \
        "(xargs -P 4); batch time: median of $BATCH_ROUNDS rounds, the two taking turns first:"
    printf '%-8s %16s %9s %7s %9s %9s %11s\n' entries instr floor ratio batch-ms floor-ms ratio
    for entries in 0 2000 8000; do
        S=$IN/batch-$entries
        rm -rf "$S"
        mkdir -p "$S"
        cp "$IN/batch/MODELING.PRM" "$IN/batch/PLTNAMES.LIS" "$IN/batch/R.PKD" "$S/"
        cd "$S"
        # The runs' files are links to one run file; the other entries are empty plot files.
        for ((i = 1; i <= BATCH_RUNS; ++i)); do
            printf -v run 'R%05d.PKD' "$i"
            ln R.PKD "$run"
        done
        ((entries == 0)) || printf 'P%05d.SPL\n' $(seq 0 $((entries - 1))) | xargs touch
        "$VADUVAV" R >/dev/null 2>&1 || true
        mv R.SPL R.SPL.vaduvav
        "$FLOOR" R >/dev/null 2>&1 || true
        if ! cmp -s R.SPL R.SPL.vaduvav; then
            echo "batch run: the floor writes other bytes than vaduvav (the floor is wrong)"
            MISSES+=("batch run: the floor writes other bytes than vaduvav")
        fi
        rm -f R.SPL R.SPL.vaduvav
        vi=$(instructions "$VADUVAV" R)
        rm -f R.SPL
        fi=$(instructions "$FLOOR" R)
        rm -f R.SPL
        iratio=$(awk -v a="$vi" -v b="$fi" 'BEGIN { printf "%.3f", a / b }')
        vts=()
        fts=()
        for ((round = 0; round < BATCH_ROUNDS; ++round)); do
            if ((round % 2 == 0)); then
                vts+=("$(batch_ms "$VADUVAV")")
                fts+=("$(batch_ms "$FLOOR")")
            else
                fts+=("$(batch_ms "$FLOOR")")
                vts+=("$(batch_ms "$VADUVAV")")
            fi
        done
        rm -f R?????.SPL
        vt=$(printf '%s\n' "${vts[@]}" | sort -g | sed -n "$((BATCH_ROUNDS / 2 + 1))p")
        ft=$(printf '%s\n' "${fts[@]}" | sort -g | sed -n "$((BATCH_ROUNDS / 2 + 1))p")
        bratio=$(awk -v a="$vt" -v b="$ft" 'BEGIN { printf "%.3f", a / b }')
        if [[ " ${vts[*]} ${fts[*]} " == *" failed "* ]]; then
            MISSES+=("batch in a site of $entries entries: a run failed")
            bratio=failed
        fi
        ((entries == 0)) && vi0=$vi
        judge v1 "$vi" "$(awk -v a="$vi0" 'BEGIN { printf "%d", a * 1.01 }')" \
            "one run in a site of $entries entries, instructions against an empty site"
        judge v2 "$bratio" "$F_BATCH" "batch in a site of $entries entries, time"
        printf '%-8s %16s %9s %7s %9s %9s %11s\n' "$entries" "$vi $v1" "$fi" "$iratio" "$vt" \
            "$ft" "$bratio $v2"
        cd "$IN"
        rm -rf "$S"
    done
    echo "targets: one run's instructions as in an empty site (<= 1.01 x), whatever the" \
        "entries; the batch <= $F_BATCH x the floor's time"
else
    echo
    echo "No floor program at $FLOOR_SRC: nothing measured against it."
fi

echo
echo "Comment series (counted framing, comments of 80 characters; median of $SERIES_RUNS runs):"
printf '%9s %11s %11s %10s %9s %7s\n' comments bytes vaduvav-us copy-us ns/comment ratio
cd "$IN/series"
for n in 1000 10000 100000 1000000; do
    read -r vt ct ratio _ < <("$WALLTIME" "$SERIES_RUNS" /dev/null "$VADUVAV" "C$n" -- \
        copy cat "C$n.PKD")
    judge v1 "$ratio" "$SERIES_RATIO" "series of $n comments, wall-time ratio"
    printf '%9s %11s %11s %10s %9s %7s\n' "$n" "$(stat -c %s "C$n.PKD")" "$vt" "$ct" \
        "$(awk -v t="$vt" -v n="$n" 'BEGIN { printf "%.0f", t * 1000 / n }')" \
        "$ratio $v1"
done
rm -f copy
echo "target: each run <= $SERIES_RATIO x cat FILE > copy, time per comment flat"

echo
echo "pkdtool on the largest run (counted framing; median of $RUNS rounds in shuffled order):"
printf '%-8s %12s %12s %7s\n' command pkdtool-us against-us ratio
cd "$IN/counted"
"$VADUVAV" "${ARGS[@]}" >/dev/null # the plot file that plot draws
read -r pt vt ratio _ < <("$WALLTIME" "$RUNS" /dev/null "$PKDTOOL" plot BIG.SPL -o - -- \
    /dev/null "$VADUVAV" "${ARGS[@]}")
judge v1 "$ratio" 1.5 "pkdtool plot -o - (SVG), wall-time ratio"
printf '%-8s %12s %12s %7s\n' plot "$pt" "$vt" "$ratio $v1"
# PNG at 150 dpi and PDF: librsvg and cairo loaded and drawing, near a second a round, so
# 11 rounds; their own wall time and peak memory against targets, the ratio shown.
PNG_US=1000000
PNG_KIB=97656 # 100 MB
PDF_US=500000
SAMPLE_US=100000
read -r gt vt ratio _ < <("$WALLTIME" 11 /dev/null "$PKDTOOL" plot BIG.SPL --format png \
    -o - -- /dev/null "$VADUVAV" "${ARGS[@]}")
gk=$(peak_kib "$PKDTOOL" plot BIG.SPL --format png -o -)
judge v1 "$gt" "$PNG_US" "pkdtool plot PNG at 150 dpi, wall time (us)"
judge v2 "$gk" "$PNG_KIB" "pkdtool plot PNG at 150 dpi, peak KiB"
printf '%-8s %12s %12s %7s   peak %s KiB %s\n' plot-png "$gt $v1" "$vt" "$ratio" "$gk" "$v2"
read -r ft vt ratio _ < <("$WALLTIME" 11 /dev/null "$PKDTOOL" plot BIG.SPL --format pdf \
    -o - -- /dev/null "$VADUVAV" "${ARGS[@]}")
judge v1 "$ft" "$PDF_US" "pkdtool plot PDF, wall time (us)"
printf '%-8s %12s %12s %7s   peak %s KiB\n' plot-pdf "$ft $v1" "$vt" "$ratio" \
    "$(peak_kib "$PKDTOOL" plot BIG.SPL --format pdf -o -)"
# The sample's PNG, as the README draws it.
S=$IN/sample
mkdir -p "$S"
cp "$SRC/examples/site/runs/ABC123.PKD" "$SRC/examples/expected/ABC123.SPL" \
    "$SRC/docs/ABC123A_MODA.csv" "$S/"
cd "$S"
read -r st _ < <("$WALLTIME" "$RUNS" /dev/null "$PKDTOOL" plot ABC123.SPL --calc \
    'ABC123A;MODA=ABC123A_MODA.csv' --format png -o - -- /dev/null true)
judge v1 "$st" "$SAMPLE_US" "pkdtool plot PNG of the sample, wall time (us)"
printf '%-8s %12s\n' sample-png "$st $v1"
cd "$IN/counted"
rm -rf "$S"
"$PKDTOOL" export BIG.PKD -o BIG.csv
read -r et ct ratio _ < <("$WALLTIME" "$RUNS" /dev/null "$PKDTOOL" export BIG.PKD -o out.csv -- \
    copy.csv cat BIG.csv)
judge v1 "$ratio" 3 "pkdtool export, wall-time ratio"
printf '%-8s %12s %12s %7s\n' export "$et" "$ct" "$ratio $v1"
read -r et vt ratio _ < <("$WALLTIME" "$RUNS" /dev/null "$PKDTOOL" export BIG.PKD -o out.csv -- \
    /dev/null "$VADUVAV" "${ARGS[@]}")
judge v1 "$ratio" 1.2 "pkdtool export against vaduvav, wall-time ratio"
printf '%-8s %12s %12s %7s\n' export-v "$et" "$vt" "$ratio $v1"
rm -f BIG.svg out.csv copy.csv
# Model results for every model source of the plot file.
rm -rf results && mkdir results
model_results BIG.SPL results
read -r mt vt ratio _ < <("$WALLTIME" "$RUNS" /dev/null "$PKDTOOL" compare BIG.SPL --calc-dir \
    results -- /dev/null "$VADUVAV" "${ARGS[@]}")
judge v1 "$ratio" 1.5 "pkdtool compare, wall-time ratio"
printf '%-8s %12s %12s %7s\n' compare "$mt" "$vt" "$ratio $v1"
rm -rf results
# A results cell: the instructions of reading one results file (bench/read_results, callgrind)
# at two sizes, 41 columns of numbers as compare's files above have them, the difference
# divided by the difference of their cells.
results_rows() {
    awk -v rows="$1" 'BEGIN {
        head = "minutes"
        for (k = 0; k < 40; k++) head = head ",S" k
        print head
        for (r = 0; r < rows; r++) {
            t = r * 10; row = t
            for (k = 0; k < 40; k++) row = row "," (k % 7 + 1) / 10 + t / 1000
            print row
        }
    }'
}
results_rows 1000 >cells1.csv
results_rows 11000 >cells2.csv
i1=$(instructions "$B/bench/read_results" cells1.csv)
i2=$(instructions "$B/bench/read_results" cells2.csv)
per_cell=$(awk -v a="$i1" -v b="$i2" 'BEGIN { printf "%.1f", (b - a) / (10000 * 41) }')
judge v1 "$per_cell" 40 "a results cell, instructions"
printf '%-8s %12s %12s %7s\n' cell "$i2" "$i1" "$per_cell/cell $v1"
rm -f cells1.csv cells2.csv
echo "targets: plot -o - (SVG to standard output) <= 1.5 x vaduvav on the same site; PNG at" \
    "150 dpi <= $PNG_US us and <= $PNG_KIB KiB, PDF <= $PDF_US us, the sample's PNG <=" \
    "$SAMPLE_US us; export <= 3 x cat of its CSV > copy and <= 1.2 x vaduvav (export-v)," \
    "compare (results for every model source) <= 1.5 x vaduvav, a results cell <= 40 instructions (cell: the instructions of" \
    "reading 11,000 and 1,000 rows, and their difference a cell)"

# The peer: what a scientist would otherwise write, pandas and matplotlib on the run's export
# and the model results (bench/peer.py, Debian's python3 with python3-pandas and
# python3-matplotlib), against pkdtool drawing and comparing the same plot file with the same
# results; after a check that the peer's compare numbers equal pkdtool's.
echo
if /usr/bin/python3 -c 'import pandas, matplotlib' 2>/dev/null; then
    PEER=(/usr/bin/python3 "$SRC/bench/peer.py")
    cd "$IN/counted"
    rm -rf results && mkdir results
    model_results BIG.SPL results
    "$PKDTOOL" export BIG.PKD -o peer-run.csv
    "$PKDTOOL" compare BIG.SPL --calc-dir results --csv -o pkdtool-compare.csv
    if ! difference=$("${PEER[@]}" check BIG.SPL peer-run.csv --calc-dir results \
        pkdtool-compare.csv); then
        MISSES+=("the peer's compare numbers are not pkdtool's: $difference")
    fi
    versions=$(/usr/bin/python3 -c 'import pandas as p, matplotlib as m
print(f"pandas {p.__version__}, matplotlib {m.__version__}")')
    echo "The peer (bench/peer.py: $versions) on the largest run (counted) with its eight" \
        "results files, from pkdtool export's CSV;" \
        "wall time: median of $PEER_ROUNDS rounds in shuffled order, each writing its file:"
    echo "compare, the peer against pkdtool compare --csv: $difference"
    printf '%-8s %12s %12s %8s %11s %11s\n' what peer-us pkdtool-us ratio peer-KiB pkdtool-KiB
    for what in svg png pdf compare; do
        if [[ $what == compare ]]; then
            peer=("${PEER[@]}" compare BIG.SPL peer-run.csv --calc-dir results -o peer.csv)
            ours=("$PKDTOOL" compare BIG.SPL --calc-dir results --csv -o pkdtool.csv)
        else
            peer=("${PEER[@]}" plot BIG.SPL peer-run.csv --calc-dir results -o "peer.$what")
            ours=("$PKDTOOL" plot BIG.SPL --calc-dir results -o "pkdtool.$what")
        fi
        read -r pt kt ratio _ < <("$WALLTIME" "$PEER_ROUNDS" /dev/null "${peer[@]}" -- \
            /dev/null "${ours[@]}")
        printf '%-8s %12s %12s %8s %11s %11s\n' "$what" "$pt" "$kt" "$ratio" \
            "$(peak_kib "${peer[@]}")" "$(peak_kib "${ours[@]}")"
    done
    echo "(ratio: the peer's time over pkdtool's; PNG at 150 dpi; the peer's times leave out the" \
        "export it reads, pkdtool reads the run file itself; no target)"
    rm -rf results peer-run.csv pkdtool-compare.csv peer.* pkdtool.*
    cd "$IN"
else
    echo "The peer (bench/peer.py) was not measured: Debian's /usr/bin/python3 cannot import" \
        "pandas and matplotlib (apt-get install python3-pandas python3-matplotlib)."
fi

# pkdtool check over an archive: 1,000 copies of the largest run in one command, against cat
# of the same files; and its peak memory, which must not grow with the number of files.
echo
echo "pkdtool check over an archive of 1000 copies of the largest run (median of $RUNS" \
    "rounds in shuffled order):"
printf '%-8s %11s %10s %10s %7s %11s %11s\n' framing bytes check-us cat-us ratio peak-KiB \
    one-file-KiB
for framing in counted marked; do
    A=$IN/archive-$framing
    mkdir -p "$A"
    for i in $(seq -w 1 1000); do cp "$IN/$framing/BIG.PKD" "$A/R$i.PKD"; done
    cd "$A"
    read -r kt ct ratio _ < <("$WALLTIME" "$RUNS" /dev/null "$PKDTOOL" check R*.PKD -- \
        /dev/null cat R*.PKD)
    rss=$(peak_kib "$PKDTOOL" check R*.PKD)
    rss1=$(peak_kib "$PKDTOOL" check R0001.PKD)
    judge v1 "$ratio" 2 "pkdtool check over an archive, $framing, wall-time ratio"
    judge v2 "$rss" $((rss1 + 512)) "pkdtool check over an archive, $framing, peak KiB"
    printf '%-8s %11s %10s %10s %7s %11s %11s\n' "$framing" "$(cat R*.PKD | wc -c)" "$kt" "$ct" \
        "$ratio $v1" "$rss $v2" "$rss1"
    cd "$IN"
    rm -rf "$A"
done
echo "targets: check <= 2 x cat of all the files; peak <= that of one file + 512 KiB"
echo
if ((${#MISSES[@]})); then
    echo "Missed targets:"
    printf '  %s\n' "${MISSES[@]}"
else
    echo "All targets met."
fi
