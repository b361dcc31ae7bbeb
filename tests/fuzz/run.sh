#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for SECONDS (default 60), starting from the seed corpus in tests/fuzz/corpus.
# Every target that is built runs, also one without seeds yet. A crash, a leak, undefined
# behaviour or a hang fails the run; the input that did it is kept
# as BUILD_DIR/fuzz-crashes/<target>-crash-... beside the target's log.
#   tests/fuzz/run.sh [BUILD_DIR] [SECONDS]
# New inputs found go to BUILD_DIR/fuzz-corpus/<target>, so that later runs go on from there.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-fuzz}
seconds=${2:-60}
werror=()
[ -n "${CI:-}" ] && werror=(-DKORVALEN_WERROR=ON)
# CI starts every target from a fixed seed (FUZZ_SEED, 1 by default there), so that a CI run
# retraces what a run on the same code tried before; elsewhere each run starts anew.
seed=()
if [ -n "${FUZZ_SEED:-}" ]; then
    seed=(-seed="$FUZZ_SEED")
elif [ -n "${CI:-}" ]; then
    seed=(-seed=1)
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVALEN_FUZZ=ON -DKORVALEN_TESTS=OFF -DKORVALEN_BENCH=OFF "${werror[@]}" >/dev/null
cmake --build "$build" --target korvalen_fuzzers

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/fuzz-corpus" "$build/fuzz-crashes"
failed=()
# Every target built runs, with or without seeds of its own.
for target in "$build"/fuzz/*_fuzzer; do
    name=$(basename "$target")
    seeds=tests/fuzz/corpus/$name
    [ -d "$seeds" ] || mkdir -p "$seeds"
    work=$build/fuzz-corpus/$name
    log=$build/fuzz-crashes/$name.log
    mkdir -p "$work"
    if "$build/fuzz/$name" "${seed[@]}" -max_total_time="$seconds" -timeout=30 \
        -rss_limit_mb=2048 -artifact_prefix="$build/fuzz-crashes/$name-" "$work" "$seeds" \
        >"$log" 2>&1; then
        printf '%-20s %s\n' "$name" "$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log")"
    else
        printf '%-20s FAILED, see %s\n' "$name" "$log"
        tail -n 40 "$log"
        failed+=("$name")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]}"
    exit 1
fi
