#!/usr/bin/env bash
# Runs every benchmark of a build once, each in a process of its own, keeps what each printed,
# and fails when one fails or prints a figure no run can give (bench/check_figures.py). On a
# machine of more than two cores every benchmark then runs once more kept to two of them
# (taskset), so that the tables show how the figures scale.
#   bench/run.sh [--quick] BUILD_DIR [RESULTS_DIR]
# --quick runs each on small inputs in a few seconds (KORVALEN_BENCH_QUICK=1), as CI does, and
# only on the whole machine; the figures then only show that the benchmark works. RESULTS_DIR
# (default BUILD_DIR/bench-results) gets NAME.txt with each benchmark's output, NAME.json from
# the Google Benchmark ones and NAME.machine with the cores and the load it ran at, and the
# same of the run on two cores in RESULTS_DIR/two-cores; bench/tables.py makes bench/README.md's
# tables from them.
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
# A comparison script: its full arguments, or its small ones in quick mode; its tables are
# checked like the benchmarks' figures.
compare() {  # compare RESULTS NAME "QUICK ARGUMENTS"
    local into=$1 name=$2 arguments=() load_before
    [ -n "$quick" ] && read -ra arguments <<<"$3"
    echo "== $name.sh"
    load_before=$(cut -d' ' -f1 /proc/loadavg)
    if ! "$here/$name.sh" "$build" "${arguments[@]}" >"$into/$name.txt" 2>&1 ||
        ! python3 "$here/check_figures.py" "$into/$name.txt"; then
        failed+=("$name")
    fi
    echo "$(nproc) cores, load average $load_before before and $(cut -d' ' -f1 /proc/loadavg) after" \
        >"$into/$name.machine"
    cat "$into/$name.txt"
}
run_all() {  # run_all RESULTS: every benchmark and comparison
    local into=$1 program
    mkdir -p "$into"
    for program in "$build"/bin/bench_*; do
        [ -x "$program" ] || continue
        if ! "$here/run_one.sh" ${quick:+--quick} "$program" "$into"; then
            failed+=("$(basename "$program")")
        fi
    done
    compare "$into" cli_compare "2 2000"
    # What korvalen-cli length reads of each file (strace): full runs only.
    [ -z "$quick" ] && command -v strace >/dev/null && compare "$into" cli_reads ""
    compare "$into" build_compare "20000 1"
    compare "$into" copy_compare "4 1 1"
}
run_all "$results"
if [ -z "$quick" ] && [ "$(nproc)" -gt 2 ]; then
    # This shell, and so everything it starts, kept to the first two of its cores for a while.
    all=$(taskset -pc $$ | sed 's/.*: //')
    two=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
    echo "== the same on two cores ($two)"
    taskset -pc "$two" $$ >/dev/null
    export KORVALEN_BENCH_TWO_CORES=1
    run_all "$results/two-cores"
    unset KORVALEN_BENCH_TWO_CORES
    taskset -pc "$all" $$ >/dev/null
fi
if [ ${#failed[@]} -gt 0 ]; then
    echo "bench/run.sh: failed: ${failed[*]}" >&2
    exit 1
fi
