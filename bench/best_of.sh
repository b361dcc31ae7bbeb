# Sourced by the comparison scripts.
# best_of RUNS COMMAND...: the fastest wall time in seconds of RUNS runs of COMMAND (its output
# dropped). A script that defines before_each_run has it called before every run, untimed. A
# run that fails ends it: the command, its exit code and the end of what it wrote to standard
# error go to standard error, and best_of fails with that exit code, giving no time.
best_of() {
    local runs=$1 best= errors
    shift
    errors=$(mktemp)
    for _ in $(seq "$runs"); do
        local start end took status=0
        if declare -F before_each_run >/dev/null; then before_each_run; fi
        start=$(date +%s.%N)
        "$@" >/dev/null 2>"$errors" || status=$?
        end=$(date +%s.%N)
        if [ "$status" -ne 0 ]; then
            echo "best_of: '$*' failed with exit code $status" >&2
            tail -n 20 "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi
        took=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || (($(echo "$took < $best" | bc))); then best=$took; fi
    done
    rm -f "$errors"
    printf '%.3f\n' "$best"
}
