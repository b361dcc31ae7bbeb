#!/usr/bin/env bash
# Runs every benchmark of a release build: bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build-release}
for program in "$build"/bin/bench_*; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" --benchmark_min_time=1
done
echo "== korvalen-cli build against shuf and a C floor"
"$(dirname "$0")/build_compare.sh" "$build"
echo "== korvalen-cli against find and ffprobe"
"$(dirname "$0")/cli_compare.sh" "$build"
