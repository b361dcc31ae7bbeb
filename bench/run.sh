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
# A comparison script: its full arguments, or its small ones in quick mode; its tables are
# checked like the benchmarks' figures.
compare() {  # compare NAME "QUICK ARGUMENTS"
    local name=$1 arguments=()
    [ -n "$quick" ] && read -ra arguments <<<"$2"
    echo "== $name.sh"
    if ! "$here/$name.sh" "$build" "${arguments[@]}" >"$results/$name.txt" 2>&1 ||
        ! python3 "$here/check_figures.py" "$results/$name.txt"; then
        failed+=("$name")
    fi
    cat "$results/$name.txt"
}
compare cli_compare "2 2000"
# What korvalen-cli length reads of each file (strace): full runs only.
[ -z "$quick" ] && command -v strace >/dev/null && compare cli_reads ""
compare build_compare "20000 1"
compare copy_compare "4 1 1"
if [ ${#failed[@]} -gt 0 ]; then
    echo "bench/run.sh: failed: ${failed[*]}" >&2
    exit 1
fi
