#!/usr/bin/env bash
# Runs one benchmark and checks its figures: bench/run_one.sh [--quick] PROGRAM RESULTS_DIR
# (CI runs each benchmark so, in quick mode, as a test of its own).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quick=
if [ "${1:-}" = --quick ]; then
    quick=1
    shift
fi
program=$1
results=$2
name=$(basename "$program")
mkdir -p "$results"
export QT_QPA_PLATFORM=offscreen
arguments=(--benchmark_out="$results/$name.json" --benchmark_out_format=json)
if [ -n "$quick" ]; then
    export KORVALEN_BENCH_QUICK=1
    arguments+=(--benchmark_min_time=0.001)
else
    arguments+=(--benchmark_min_time=1)
fi
rm -f "$results/$name.json"
echo "== $name"
start=$(date +%s)
load_before=$(cut -d' ' -f1 /proc/loadavg)
"$program" "${arguments[@]}" >"$results/$name.txt" 2>"$results/$name.err"
status=$?
# The machine the figures come from, for the line above their table (bench/tables.py).
echo "$(nproc) cores, load average $load_before before and $(cut -d' ' -f1 /proc/loadavg) after" \
    >"$results/$name.machine"
grep -v -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR' "$results/$name.err" >&2
cat "$results/$name.txt"
echo "($name: $(($(date +%s) - start)) s)"
if [ $status -ne 0 ]; then
    echo "$name: exit status $status" >&2
    exit 1
fi
files=("$results/$name.txt")
[ -f "$results/$name.json" ] && files+=("$results/$name.json")
python3 "$here/check_figures.py" "${files[@]}"
