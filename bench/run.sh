#!/usr/bin/env bash
# Runs every benchmark of a build once, each in a process of its own, keeps what each printed,
# and fails when one fails or prints a figure no run can give (bench/check_figures.py).
#   bench/run.sh [--quick] BUILD_DIR [RESULTS_DIR]
# --quick runs each on small inputs in a few seconds (KORVALEN_BENCH_QUICK=1), as CI does; the
# figures then only show that the benchmark works. RESULTS_DIR (default BUILD_DIR/bench-results)
# gets NAME.txt with each benchmark's output, and NAME.json from the Google Benchmark ones;
# bench/tables.py makes bench/README.md's tables from them.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quick=
if [ "${1:-}" = --quick ]; then
    quick=1
    shift
fi
build=$(realpath "${1:-build-release}")
results=${2:-$build/bench-results}
mkdir -p "$results"
failed=()
for program in "$build"/bin/bench_*; do
    [ -x "$program" ] || continue
    name=$(basename "$program")
    if ! "$here/run_one.sh" ${quick:+--quick} "$program" "$results"; then
        failed+=("$name")
    fi
done
echo "== cli_compare.sh"
if [ -n "$quick" ]; then
    compare=("$build" 2 2000)
else
    compare=("$build")
fi
if ! "$here/cli_compare.sh" "${compare[@]}" >"$results/cli_compare.txt" 2>&1 ||
    ! python3 "$here/check_figures.py" "$results/cli_compare.txt"; then
    failed+=(cli_compare)
fi
cat "$results/cli_compare.txt"
echo "== build_compare.sh"
if [ -n "$quick" ]; then
    buildCompare=("$build" 20000 1)
else
    buildCompare=("$build")
fi
if ! "$here/build_compare.sh" "${buildCompare[@]}" >"$results/build_compare.txt" 2>&1 ||
    ! python3 "$here/check_figures.py" "$results/build_compare.txt"; then
    failed+=(build_compare)
fi
cat "$results/build_compare.txt"
echo "== copy_compare.sh"
if [ -n "$quick" ]; then
    copy=("$build" 4 1 1)
else
    copy=("$build")
fi
if ! "$here/copy_compare.sh" "${copy[@]}" >"$results/copy_compare.txt" 2>&1 ||
    ! python3 "$here/check_figures.py" "$results/copy_compare.txt"; then
    failed+=(copy_compare)
fi
cat "$results/copy_compare.txt"
if [ ${#failed[@]} -gt 0 ]; then
    echo "bench/run.sh: failed: ${failed[*]}" >&2
    exit 1
fi
