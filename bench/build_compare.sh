#!/usr/bin/env bash
# korvalen-cli build from a big track list, side by side in one run with what a user would
# compare it to: shuf -n for a build by count, and a small C program (list_baseline.c: read,
# split, stat and a 4 KiB read of each file drawn) for both modes. Each program runs as a fresh
# process; the runs alternate, and the median of RUNS is given, with the peak resident memory
# (GNU time) and that peak above the same program's at its start (a run on an empty list).
# The list: LINES unique paths of 64 bytes (CR LF included) that name 1,000 four-minute MP3
# files (hard links of one) through 1,000 links to their folder.
# Usage: bench/build_compare.sh BUILD_DIR [LINES] [RUNS]
# Needs ffmpeg, GNU time and a C compiler. Prints tables in Markdown.
set -euo pipefail
build=$(realpath "${1:-build-release}")
lines=${2:-1000000}
runs=${3:-5}
cli="$build/bin/korvalen-cli"
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/list_baseline" "$here/list_baseline.c"
mkdir "$work/music" "$work/m"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=240" -ac 1 -ar 22050 -b:a 32k \
    "$work/music/t.mp3"
for i in $(seq -w 0 999); do
    ln "$work/music/t.mp3" "$work/music/track $i of an ordinary length.mp3"
    ln -s ../music "$work/m/a$i"
done
rm "$work/music/t.mp3"
list="$work/FileList.dat"
awk -v w="$work" -v n="$lines" 'BEGIN {
    for (i = 0; i < n; i++)
        printf "%s/m/a%03d/track %03d of an ordinary length.mp3\r\n", w, int(i / 1000) % 1000, i % 1000
}' >"$list"
: >"$work/empty.dat"
list_bytes=$(stat -c %s "$list")

# measure NAME COMMAND...: appends "seconds kilobytes" of one run to $work/NAME.
measure() {
    local name=$1 start end user sys kb
    shift
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    read -r user sys kb < <(tail -n 1 "$work/rss")
    echo "$(echo "scale=4; ($end - $start) / 1000000000" | bc) $kb $(echo "$user + $sys" | bc)" \
        >>"$work/$name"
}
median() {  # median FILE COLUMN
    sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

tracks=$("$cli" build --list "$list" --time 100:00 --seed 1 -o - 2>/dev/null | wc -l)
for _ in $(seq "$runs"); do
    measure cli_count "$cli" build --list "$list" --count 100000 -o -
    measure shuf shuf -n 100000 "$list"
    measure c_count "$work/list_baseline" "$list" 100000 stat
    measure cli_time "$cli" build --list "$list" --time 100:00 -o -
    measure c_time "$work/list_baseline" "$list" "$tracks" read
    measure cli_start "$cli" build --list "$work/empty.dat" --count 1 -o -
    measure shuf_start shuf -n 1 "$work/empty.dat"
    measure c_start "$work/list_baseline" "$work/empty.dat" 1 read
done

row() {  # row LABEL NAME START BASE
    local seconds kb start_kb base cpu
    seconds=$(median "$work/$2" 1)
    kb=$(median "$work/$2" 2)
    start_kb=$(median "$work/$3" 2)
    base=$(median "$work/$4" 1)
    cpu=$(median "$work/$2" 3)
    printf '| %s | %.3f s | %.2f | %.2f s | %.1f MiB (%.2f x the list) | %.1f MiB (%.2f x) |\n' \
        "$1" "$seconds" "$(echo "$seconds / $base" | bc -l)" "$cpu" "$(echo "$kb / 1024" | bc -l)" \
        "$(echo "$kb * 1024 / $list_bytes" | bc -l)" "$(echo "($kb - $start_kb) / 1024" | bc -l)" \
        "$(echo "($kb - $start_kb) * 1024 / $list_bytes" | bc -l)"
}
echo "### Build from a list of $lines lines ($((list_bytes / 1048576)) MiB), median of $runs"
echo
echo "| program | time | time against the first row of its part | processor time | peak memory | above its start |"
echo "|---|---|---|---|---|---|"
row "shuf -n 100000" shuf shuf_start shuf
row "korvalen-cli build --count 100000 -o -" cli_count cli_start shuf
row "C: read, split, stat of 100,000 lines drawn" c_count c_start shuf
row "C: read, split, stat and 4 KiB read of $tracks lines drawn" c_time c_start c_time
row "korvalen-cli build --time 100:00 -o - ($tracks tracks)" cli_time cli_start c_time
