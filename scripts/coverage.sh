#!/usr/bin/env bash
# Line and branch coverage of recio, util, PELKSUBS and spl from the test suite, with gcov
# alone (no other tool needed). Builds the "coverage" preset, runs every test, then prints
# per file and per library: lines executed, branches taken at least once. The annotated
# sources (*.gcov, "#####" marks a line never run) are left in build/coverage/report/.
#   scripts/coverage.sh          build, test, report
#   NOBUILD=1 scripts/coverage.sh    report on the counts of the last test run
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/coverage
if [[ -z ${NOBUILD:-} ]]; then
    cmake --preset coverage >/dev/null
    cmake --build --preset coverage -j2
    find "$build" -name '*.gcda' -delete
    ctest --preset coverage >"$build/ctest.log" 2>&1 || { tail -20 "$build/ctest.log"; exit 1; }
fi
report=$build/report
rm -rf "$report"
mkdir -p "$report"
cd "$report"

total_l=0 total_lc=0 total_b=0 total_bc=0
printf '%-28s %8s %7s %8s %7s\n' file lines '%' branches '%'
for lib in recio util PELKSUBS spl; do
    lib_l=0 lib_lc=0 lib_b=0 lib_bc=0
    objdir=$build/$lib/CMakeFiles/$lib.dir
    for gcda in "$objdir"/*.gcda; do
        [[ -e $gcda ]] || continue
        src=$root/$lib/$(basename "$gcda" .cpp.gcda).cpp
        # -b branch counts, -p keep the path in the .gcov names; only this source's block.
        out=$(gcov -b -p -o "$gcda" "$src" 2>/dev/null | awk -v f="$src" '
            /^File / { keep = index($0, f) > 0 }
            keep && /^Lines executed/ { split($2, a, ":"); sub("%", "", a[2]); l = $4; lc = a[2] * $4 / 100 }
            keep && /^Taken at least once/ { split($4, a, ":"); sub("%", "", a[2]); b = $6; bc = a[2] * $6 / 100 }
            END { printf "%d %d %d %d\n", l, lc + 0.5, b, bc + 0.5 }')
        read -r l lc b bc <<<"$out"
        printf '%-28s %8s %6.1f%% %8s %6.1f%%\n' "$lib/$(basename "$src")" "$lc/$l" \
            "$(awk -v a="$lc" -v b="$l" 'BEGIN{print b ? 100*a/b : 100}')" "$bc/$b" \
            "$(awk -v a="$bc" -v b="$b" 'BEGIN{print b ? 100*a/b : 100}')"
        lib_l=$((lib_l + l)) lib_lc=$((lib_lc + lc)) lib_b=$((lib_b + b)) lib_bc=$((lib_bc + bc))
    done
    printf '%-28s %8s %6.1f%% %8s %6.1f%%\n\n' "== $lib" "$lib_lc/$lib_l" \
        "$(awk -v a="$lib_lc" -v b="$lib_l" 'BEGIN{print b ? 100*a/b : 100}')" "$lib_bc/$lib_b" \
        "$(awk -v a="$lib_bc" -v b="$lib_b" 'BEGIN{print b ? 100*a/b : 100}')"
    total_l=$((total_l + lib_l)) total_lc=$((total_lc + lib_lc))
    total_b=$((total_b + lib_b)) total_bc=$((total_bc + lib_bc))
done
printf '%-28s %8s %6.1f%% %8s %6.1f%%\n' "== all four" "$total_lc/$total_l" \
    "$(awk -v a="$total_lc" -v b="$total_l" 'BEGIN{print 100*a/b}')" "$total_bc/$total_b" \
    "$(awk -v a="$total_bc" -v b="$total_b" 'BEGIN{print 100*a/b}')"
# Annotated sources of the project only (headers of the libraries included). gcov -p names
# them after the source's path with '#' for '/'.
mangled=${root//\//#}
find . -name '*.gcov' ! -name "*$mangled#recio#*" ! -name "*$mangled#util#*" \
    ! -name "*$mangled#PELKSUBS#*" ! -name "*$mangled#spl#*" -delete 2>/dev/null || true

# Branches without the edges that only an exception takes ("(throw)"): every call may end the
# program by throwing ProgramEnd, and gcov counts that edge of each call as a branch. Counted
# from the annotated sources, where a line inlined in several places shows its branches once
# per place, so the totals differ from the summary above.
echo
printf '%-28s %8s %7s\n' "branches without throw edges" taken '%'
for lib in recio util PELKSUBS spl; do
    cat ./*"$mangled#$lib#"*.cpp.gcov | awk -v lib="$lib" '
        /^branch/ && !/\(throw\)/ { n++; if ($0 ~ /taken [1-9]/) t++ }
        END { printf "%-28s %8s %6.1f%%\n", "== " lib, t "/" n, n ? 100 * t / n : 100 }'
done
