#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz"), writes their seed corpora with make_seeds and runs
# every target for SECONDS seconds (default 60) on its corpus with its dictionary.
# Fails when a target reports a finding (a crash, a sanitizer report, a violated check, a
# timeout or running out of memory). Findings are kept in build/fuzz/artifacts/; the
# executions of each target are listed in build/fuzz/fuzz-summary.txt.
#   JOBS=2 fuzz/run.sh 600     runs two targets at a time
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
jobs=${JOBS:-1}
build=$root/build/fuzz

cmake --preset fuzz >/dev/null
# Only what the fuzz runs need, so that other programs of the tree do not hold them up.
cmake --build --preset fuzz -j"$(nproc)" --target fuzz_rdpkd fuzz_program fuzz_parse fuzz_textin \
    fuzz_describe fuzz_check make_seeds

rm -rf "$build/seeds" "$build/artifacts" "$build/logs"
mkdir -p "$build/artifacts" "$build/logs" "$build/corpus"
"$build/fuzz/make_seeds" "$build/seeds"
# check reads run data files like the reader; make's descriptions start from the sample's.
cp -r "$build/seeds/rdpkd" "$build/seeds/check"
cp "$root/examples/sample_run.json" "$build/seeds/describe/"

targets=(rdpkd program parse textin describe check)

run_target() {
    local t=$1
    mkdir -p "$build/corpus/$t"
    local dict=$root/fuzz/vaduvav.dict
    [[ $t == describe ]] && dict=$root/fuzz/describe.dict
    # The corpus grows from run to run; the generated seeds are read alongside it.
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -dict="$dict" -artifact_prefix="$build/artifacts/$t-" \
        -print_final_stats=1 "$build/corpus/$t" "$build/seeds/$t" \
        >"$build/logs/$t.log" 2>&1
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
    run_target "$t" &
    pids+=($!)
    names+=("$t")
    if ((${#pids[@]} >= jobs)); then
        for i in "${!pids[@]}"; do
            wait "${pids[$i]}" || { echo "fuzz_${names[$i]}: FINDING (see $build/logs/${names[$i]}.log)"; status=1; }
        done
        pids=()
        names=()
    fi
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || { echo "fuzz_${names[$i]}: FINDING (see $build/logs/${names[$i]}.log)"; status=1; }
done

: >"$build/fuzz-summary.txt"
for t in "${targets[@]}"; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
    echo "fuzz_$t: ${runs:-?} executions in ${seconds}s" | tee -a "$build/fuzz-summary.txt"
done
if compgen -G "$build/artifacts/*" >/dev/null; then
    echo "findings:"
    ls -l "$build/artifacts"
    status=1
fi
exit $status
