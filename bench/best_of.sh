# Sourced by the comparison scripts.
# best_of RUNS COMMAND...: the fastest wall time in seconds of RUNS runs of COMMAND (its output
# dropped). A script that defines before_each_run has it called before every run, untimed.
best_of() {
    local runs=$1 best=
    shift
    for _ in $(seq "$runs"); do
        local start end took
        if declare -F before_each_run >/dev/null; then before_each_run; fi
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        took=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || (($(echo "$took < $best" | bc))); then best=$took; fi
    done
    printf '%.3f\n' "$best"
}
