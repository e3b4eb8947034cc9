#!/usr/bin/env bash
# A fuzzing campaign: builds the fuzz targets (preset "fuzz"), writes their seeds with
# make_seeds and spreads $(nproc) workers (WORKERS=n to choose) over the targets, each target's
# workers sharing one corpus (libFuzzer -jobs/-workers). Each target starts from its corpus in
# fuzz/corpus/TARGET/, which is checked in; at the end the new inputs are merged into it,
# minimised (libFuzzer -merge), so that it seeds the next run.
#   fuzz/run.sh SECONDS       every target for SECONDS seconds (default 60)
#   fuzz/run.sh --executions [BIG [OTHER]]
#                             every target to a number of executions: rdpkd, program and
#                             parse to BIG (default 10^8), the others to OTHER (default 10^7),
#                             split evenly over the target's workers; with MAX_SECONDS=n
#                             no target runs longer than n seconds, whatever it has reached
# With fewer workers than targets each target has one; a target starts as soon as its workers
# are free.
# Ends with a table of each target's executions, executions per second per worker (libFuzzer's
# own average of each worker), corpus and findings, also kept in build/fuzz/fuzz-summary.txt;
# fails when a target reports a finding (a crash, a sanitizer report, a violated check, a
# timeout or running out of memory), kept in build/fuzz/campaign/artifacts/.
#   fuzz/run.sh 20            CI's short run
#   WORKERS=4 fuzz/run.sh 600
#   WORKERS=15 fuzz/run.sh --executions
# TARGETS="options program" runs only those targets.
# SHARES="compare=4 program=3" gives those targets that many workers and every other target
# one, and starts the targets in that order, the others after them: for a campaign of
# executions, where the targets' rates differ by a factor of a hundred.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
big=0 other=0
if [[ $seconds == --executions ]]; then
    big=${2:-100000000}
    other=${3:-10000000}
    seconds=0
fi
workers=${WORKERS:-$(nproc)}
build=$root/build/fuzz
corpus=$root/fuzz/corpus
work=$build/campaign
# The slowest targets first: they get the workers that do not divide evenly.
targets=(program check plot compare options textin rdpkd describe parse)
# TARGETS="options program" runs those alone. (The corpora's budget is shared by all.)
all_targets=${#targets[@]}
if [[ -n ${TARGETS:-} ]]; then
    for t in $TARGETS; do
        [[ " ${targets[*]} " == *" $t "* ]] || { echo "run.sh: TARGETS: no target '$t'" >&2; exit 2; }
    done
    read -r -a targets <<<"$TARGETS"
fi

cmake --preset fuzz >/dev/null
# Only what the campaign needs, so that other programs of the tree do not hold it up.
cmake --build --preset fuzz -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}") make_seeds

rm -rf "$work"
mkdir -p "$work/artifacts" "$work/logs" "$work/corpus" "$work/merged"
"$build/fuzz/make_seeds" "$work/seeds" >/dev/null
# check reads run data files like the reader; make's descriptions start from the sample's.
cp -r "$work/seeds/rdpkd" "$work/seeds/check"
cp "$root/examples/sample_run.json" "$work/seeds/describe/"

dict_of() {
    case $1 in
        describe | plot | compare | options) echo "$root/fuzz/$1.dict" ;;
        *) echo "$root/fuzz/vaduvav.dict" ;;
    esac
}

# The findings of earlier campaigns (fuzz/findings/TARGET-*), each run once on its target: one
# that fails again stops the script before the campaign starts.
for t in "${targets[@]}"; do
    found=("$root/fuzz/findings/$t"-*)
    [[ -e ${found[0]} ]] || continue
    (cd "$work/logs" && "$build/fuzz/fuzz_$t" -runs=1 -timeout=10 -rss_limit_mb=2048 \
        "${found[@]}" </dev/null >"$work/logs/findings-$t.log" 2>&1) ||
        { echo "fuzz_$t fails again on a finding (see $work/logs/findings-$t.log)"; exit 1; }
done

count=${#targets[@]}
declare -A share
if [[ -n ${SHARES:-} ]]; then
    ordered=()
    for pair in $SHARES; do
        t=${pair%%=*}
        [[ " ${targets[*]} " == *" $t "* && ${pair#*=} =~ ^[1-9][0-9]*$ ]] ||
            { echo "run.sh: SHARES: '$pair' is no TARGET=WORKERS of a target" >&2; exit 2; }
        share[$t]=${pair#*=}
        ordered+=("$t")
    done
    for t in "${targets[@]}"; do
        [[ -n ${share[$t]:-} ]] || { share[$t]=1; ordered+=("$t"); }
    done
    targets=("${ordered[@]}")
else
    for i in "${!targets[@]}"; do
        s=$((workers / count))
        ((i < workers % count)) && s=$((s + 1))
        ((s < 1)) && s=1
        share[${targets[$i]}]=$s
    done
fi

# The executions a target runs in --executions mode.
executions_of() {
    case $1 in
        rdpkd | program | parse) echo "$big" ;;
        *) echo "$other" ;;
    esac
}

# The address sanitizer keeps no stack of where each block was allocated and freed: taking
# and storing those stacks cost up to a quarter of an execution. A report still shows the
# faulty access and its stack; run the target on the artifact alone to see all three.
export ASAN_OPTIONS=malloc_context_size=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}

# Every path is absolute: the targets work in a directory of their own. The entropic schedule
# keeps its 100 rarest features, but no more: with the default threshold (255) every feature
# seen fewer than 255 times stays in its list, and libFuzzer searches that list for each
# feature of each execution until the feature has been seen 65,535 times, which took 60 to 70%
# of a worker's time and cut the rate of every target by a factor of up to 3.6.
run_target() {
    local t=$1 k=${share[$1]}
    mkdir -p "$work/corpus/$t" "$work/logs/$t" "$corpus/$t"
    cp -r "$corpus/$t/." "$work/corpus/$t/"
    local limit=(-max_total_time="$seconds")
    ((big > 0)) && limit=(-runs=$((($(executions_of "$t") + k - 1) / k)))
    ((big > 0)) && [[ -n ${MAX_SECONDS:-} ]] && limit+=(-max_total_time="$MAX_SECONDS")
    cd "$work/logs/$t"
    "$build/fuzz/fuzz_$t" -jobs="$k" -workers="$k" "${limit[@]}" -timeout=10 \
        -rss_limit_mb=2048 -dict="$(dict_of "$t")" -artifact_prefix="$work/artifacts/$t-" \
        -entropic_feature_frequency_threshold=1 \
        -print_final_stats=1 "$work/corpus/$t" "$work/seeds/$t" </dev/null >/dev/null 2>&1 || true
}

# Each target takes its workers as soon as they are free.
started=$(date +%s)
declare -A running
busy=0
for t in "${targets[@]}"; do
    while ((busy > 0 && busy + share[$t] > workers)); do
        wait -n || true
        for p in "${!running[@]}"; do
            if ! kill -0 "$p" 2>/dev/null; then
                busy=$((busy - share[${running[$p]}]))
                unset "running[$p]"
            fi
        done
    done
    run_target "$t" &
    running[$!]=$t
    busy=$((busy + share[$t]))
done
wait
elapsed=$(($(date +%s) - started))

# The corpus of each target: the smallest set of its inputs, old and new, that covers what
# they all cover.
for t in "${targets[@]}"; do
    mkdir -p "$work/merged/$t"
    (cd "$work/logs/$t" && "$build/fuzz/fuzz_$t" -merge=1 -timeout=10 -rss_limit_mb=2048 \
        "$work/merged/$t" "$work/corpus/$t" </dev/null >"$work/logs/$t/merge.log" 2>&1) ||
        echo "fuzz_$t: the merge failed (see $work/logs/$t/merge.log); corpus kept as it was"
    if [[ -n $(ls -A "$work/merged/$t") ]]; then
        rm -rf "${corpus:?}/$t"
        mkdir -p "$corpus/$t"
        # Each target keeps at most its share of the 2 MB the corpora may take in all: the
        # smallest inputs first. (awk reads to the end: a reader that stops early would end
        # sort by a broken pipe, which pipefail takes for a failure.)
        find "$work/merged/$t" -type f -printf '%s %p\n' | sort -n -k1,1 -k2,2 |
            awk -v budget=$((2097152 / all_targets)) '{ s += $1; if (s <= budget) print $2 }' |
            xargs -r cp -t "$corpus/$t"
    fi
done

status=0
summary=$build/fuzz-summary.txt
{
    if ((big > 0)); then
        printf 'campaign of %s executions (rdpkd, program, parse) and %s (the others)%s, %s workers, %ss\n' \
            "$big" "$other" "${MAX_SECONDS:+ or at most ${MAX_SECONDS}s}" "$workers" "$elapsed"
    else
        printf 'campaign of %ss, %s workers\n' "$seconds" "$workers"
    fi
    printf '%-9s %7s %13s %12s %8s %10s %8s\n' target workers executions 'exec/s/wkr' inputs 'corpus B' findings
    for t in "${targets[@]}"; do
        runs=$(cat "$work/logs/$t"/fuzz-*.log 2>/dev/null |
            sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
        rate=$(cat "$work/logs/$t"/fuzz-*.log 2>/dev/null |
            sed -n 's/^stat::average_exec_per_sec: *//p' | awk '{s += $1; n++} END {print n ? int(s / n) : 0}')
        files=$(find "$corpus/$t" -type f | wc -l)
        bytes=$(find "$corpus/$t" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
        found=$(find "$work/artifacts" -name "$t-*" -type f | wc -l)
        printf '%-9s %7s %13s %12s %8s %10s %8s\n' "$t" "${share[$t]}" "$runs" "$rate" "$files" "$bytes" "$found"
    done
    # Of every target's corpus, those of this run or not.
    total_bytes=$(find "$corpus" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
    printf 'corpus in all: %s bytes (at most 2097152)\n' "$total_bytes"
} | tee "$summary"
total_bytes=$(sed -n 's/^corpus in all: \([0-9]*\).*/\1/p' "$summary")
if ((total_bytes > 2097152)); then
    echo "the corpus is above 2 MB"
    status=1
fi
if compgen -G "$work/artifacts/*" >/dev/null; then
    echo "findings (logs in $work/logs):"
    ls -l "$work/artifacts"
    status=1
fi
exit $status
