#!/usr/bin/env bash
# korvalen-cli build from a big track list, side by side in one run with what a user would
# compare it to: shuf -n for a build by count, and a small C program (list_baseline.c: read,
# split, and for each line drawn the reads a build makes; with "unique" also each path kept
# once and drawn once, as a build must) for every kind of build, on as many
# threads as the build takes (one a core, nproc), into the same ordinary pages. Each program
# runs as a fresh process; the runs alternate, and the median of RUNS is given, with the peak
# resident memory (GNU time) and that peak above the same program's at its start (a run on an
# empty list).
# The lists: LINES unique paths of 64 bytes (CR LF included) that name 1,000 four-minute MP3
# files (hard links of one) through 1,000 links to their folder; LINES paths that name 1,000
# files of sizes as a collection has them (log-normal around 6 MiB; sparse, so made at once)
# through links to their folder; and LINES paths that name 60 MP3 files with tags (10 artists,
# 3 albums each, 40 s to 6 min) through links to their folder.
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
cores=$(nproc)

cc -O2 -pthread -o "$work/list_baseline" "$here/list_baseline.c"
mkdir "$work/music" "$work/m" "$work/tagged" "$work/t" "$work/sized" "$work/s"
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
for a in $(seq 0 9); do
    for b in 0 1 2; do
        mkdir -p "$work/tagged/Artist $a/Album $b"
        for t in 1 2; do
            ffmpeg -loglevel error -f lavfi \
                -i "sine=frequency=$((300 + a * 20 + t)):duration=$(((a * 37 + b * 53 + t * 71) % 330 + 40))" \
                -ac 1 -ar 22050 -b:a 32k -metadata artist="Artist $a" -metadata album="Album $b" \
                -metadata title="Song $t" "$work/tagged/Artist $a/Album $b/0$t song.mp3"
        done
    done
done
for i in $(seq 0 $(((lines + 59) / 60 - 1))); do ln -s ../tagged "$work/t/f$i"; done
awk 'BEGIN { srand(7); for (i = 0; i < 1000; i++) {
    u = rand(); v = rand(); z = sqrt(-2 * log(u + 1e-12)) * cos(6.283185 * v)
    printf "%d\n", int(6291456 * exp(0.4 * z)) } }' |
    while read -r -u 3 bytes && read -r -u 4 i; do
        truncate -s "$bytes" "$work/sized/file $i.mp3"
        ln -s ../sized "$work/s/d$i"
    done 3<&0 4< <(seq -w 0 999)
sized="$work/Sized.dat"
awk -v w="$work" -v n="$lines" 'BEGIN {
    for (i = 0; i < n; i++)
        printf "%s/s/d%03d/file %03d.mp3\r\n", w, int(i / 1000) % 1000, i % 1000
}' >"$sized"
tagged="$work/Tagged.dat"
awk -v w="$work" -v n="$lines" 'BEGIN {
    for (i = 0; i < n; i++)
        printf "%s/t/f%d/Artist %d/Album %d/0%d song.mp3\r\n", w, int(i / 60), i % 10, int(i / 10) % 3, int(i / 30) % 2 + 1
}' >"$tagged"
: >"$work/empty.dat"
list_bytes=$(stat -c %s "$list")
tagged_bytes=$(stat -c %s "$tagged")
sized_bytes=$(stat -c %s "$sized")
# A history of three play lists of 100 hours for --fresh 3, beside a copy of the tagged list.
mkdir "$work/fresh"
cp "$tagged" "$work/fresh/Tagged.dat"
for seed in 1 2 3; do
    "$cli" build -q --list "$work/fresh/Tagged.dat" --time 100:00 --fresh 3 --seed "$seed" \
        -o /dev/null
done

# measure NAME COMMAND...: appends "seconds kilobytes processor-seconds" of one run to
# $work/NAME.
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
fresh=(--list "$work/fresh/Tagged.dat" --fresh 3)
for _ in $(seq "$runs"); do
    measure shuf shuf -n 100000 "$list"
    measure cli_count "$cli" build --list "$list" --count 100000 -o -
    measure c_count "$work/list_baseline" "$list" 100000 stat "$cores"
    measure c_count_once "$work/list_baseline" "$list" 100000 stat "$cores" unique
    measure c_time "$work/list_baseline" "$list" "$tracks" length "$cores"
    measure c_time_once "$work/list_baseline" "$list" "$tracks" length "$cores" unique
    measure cli_time "$cli" build --list "$list" --time 100:00 -o -
    measure c_size "$work/list_baseline" "$sized" 4294967296 size "$cores"
    measure c_size_once "$work/list_baseline" "$sized" 4294967296 size "$cores" unique
    measure cli_size "$cli" build --list "$sized" --size 4G -o -
    measure c_every "$work/list_baseline" "$list" 0 every "$cores"
    measure cli_size_same "$cli" build --list "$list" --size 4G -o -
    measure opt_plain "$cli" build --list "$tagged" --count 100000 -o -
    measure opt_artist "$cli" build --list "$tagged" --count 100000 --spread artist:2 -o -
    measure c_tags "$work/list_baseline" "$tagged" 100000 tags "$cores" unique
    measure opt_folder "$cli" build --list "$tagged" --count 100000 --spread folder -o -
    measure opt_time "$cli" build --list "$tagged" --time 100:00 -o -
    measure opt_exact "$cli" build --list "$tagged" --time 100:00 --fit exact -o -
    measure opt_under "$cli" build --list "$tagged" --time 100:00 --fit under --spread artist -o -
    measure opt_fresh "$cli" build "${fresh[@]}" --time 100:00 --seed 4 -o -
    measure opt_sized "$cli" build --list "$sized" --size 4G -o -
    measure opt_size "$cli" build --list "$sized" --size 4G --spread folder -o -
    measure cli_start "$cli" build --list "$work/empty.dat" --count 1 -o -
    measure shuf_start shuf -n 1 "$work/empty.dat"
    measure c_start "$work/list_baseline" "$work/empty.dat" 1 length "$cores"
done

row() {  # row LABEL NAME START BASE BYTES
    local seconds kb start_kb base cpu
    seconds=$(median "$work/$2" 1)
    kb=$(median "$work/$2" 2)
    start_kb=$(median "$work/$3" 2)
    base=$(median "$work/$4" 1)
    cpu=$(median "$work/$2" 3)
    printf '| %s | %.3f s | %.2f | %.2f s | %.1f MiB (%.2f x the list) | %.1f MiB (%.2f x) |\n' \
        "$1" "$seconds" "$(echo "$seconds / $base" | bc -l)" "$cpu" "$(echo "$kb / 1024" | bc -l)" \
        "$(echo "$kb * 1024 / $5" | bc -l)" "$(echo "($kb - $start_kb) / 1024" | bc -l)" \
        "$(echo "($kb - $start_kb) * 1024 / $5" | bc -l)"
}
header() {
    echo
    echo "| $1 | time | time against the first row of its part | processor time | peak memory | above its start |"
    echo "|---|---|---|---|---|---|"
}
echo "### Build from a list of $lines lines ($((list_bytes / 1048576)) MiB), median of $runs; the C program on $cores threads"
header program
row "shuf -n 100000" shuf shuf_start shuf "$list_bytes"
row "korvalen-cli build --count 100000 -o -" cli_count cli_start shuf "$list_bytes"
row "C: read, split, stat of 100,000 lines drawn" c_count c_start shuf "$list_bytes"
row "C: the same, each path kept once and drawn once" c_count_once c_start shuf "$list_bytes"
header "by time"
row "C: read, split, each path kept once, stat and the length reader's reads of $tracks lines drawn once" c_time_once c_start c_time_once "$list_bytes"
row "korvalen-cli build --time 100:00 -o - ($tracks tracks)" cli_time cli_start c_time_once "$list_bytes"
row "C: the same reads, lines drawn with repeats, none checked for repeats" c_time c_start c_time_once "$list_bytes"
header "by size"
row "C: read, split, each path kept once, stat of lines drawn once until 4 GiB, files of 1,000 sizes" c_size_once c_start c_size_once "$sized_bytes"
row "korvalen-cli build --size 4G -o -, the same list" cli_size cli_start c_size_once "$sized_bytes"
row "C: the same reads, lines drawn with repeats, none checked for repeats" c_size c_start c_size_once "$sized_bytes"
row "C: read, split, stat of every line, files of one size" c_every c_start c_every "$list_bytes"
row "korvalen-cli build --size 4G -o -, that list (no fit: every track looked at)" cli_size_same cli_start c_every "$list_bytes"
header "draws with options, the list of 60 tagged files (of 1,000 sizes by size)"
row "korvalen-cli build --count 100000 (plain)" opt_plain cli_start opt_plain "$tagged_bytes"
row "--count 100000 --spread artist:2" opt_artist cli_start opt_plain "$tagged_bytes"
row "C: each path kept once, stat and the tag reader's reads of 100,000 lines drawn once" c_tags c_start opt_plain "$tagged_bytes"
row "--count 100000 --spread folder" opt_folder cli_start opt_plain "$tagged_bytes"
row "--time 100:00 (plain)" opt_time cli_start opt_time "$tagged_bytes"
row "--time 100:00 --fit exact" opt_exact cli_start opt_time "$tagged_bytes"
row "--time 100:00 --fit under --spread artist" opt_under cli_start opt_time "$tagged_bytes"
row "--time 100:00 --fresh 3 (three lists of 100 hours held back)" opt_fresh cli_start opt_time "$tagged_bytes"
row "--size 4G (plain: never over)" opt_sized cli_start opt_sized "$sized_bytes"
row "--size 4G --spread folder" opt_size cli_start opt_sized "$sized_bytes"
