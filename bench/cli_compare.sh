#!/usr/bin/env bash
# Compares korvalen-cli with the tools a user would otherwise script, on the same generated
# inputs, in one run:
#   scan    korvalen-cli scan   against  find with the same extension tests
#   length  korvalen-cli length against  ffprobe started once per file
# Usage: bench/cli_compare.sh BUILD_DIR [FILES_PER_KIND] [TREE_FILES]
# Needs ffmpeg (apt-get install ffmpeg). Prints a table in Markdown.
set -euo pipefail
build=$(realpath "${1:-build-release}")
per_kind=${2:-200}
tree_files=${3:-200000}
cli="$build/bin/korvalen-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$(realpath "$0")")/best_of.sh"

# --- scan: a tree of folders of 100 entries, a fifth of them music files ---
tree="$work/tree"
mkdir -p "$tree"
(
    cd "$tree"
    folders=$((tree_files / 100))
    for ((f = 0; f < folders; f++)); do
        dir="d$((f % 40))/e$((f / 40 % 25))/f$f"
        mkdir -p "$dir"
        (cd "$dir" && touch a{0..19}.mp3 b{0..19}.txt c{0..19}.jpg d{0..19}.nfo e{0..9}.wav g{0..9}.log)
    done
)
find_music() {
    find "$tree" -name '.*' -prune -o -type f \( -iname '*.mp3' -o -iname '*.mp2' -o -iname '*.mp1' \
        -o -iname '*.wav' -o -iname '*.wma' -o -iname '*.mid' -o -iname '*.cda' \) -print
}
count_cli=$("$cli" scan --kinds mpeg,wav,wma,mid,cda "$tree" | wc -l)
count_find=$(find_music | wc -l)
scan_cli=$(best_of 5 "$cli" scan --kinds mpeg,wav,wma,mid,cda "$tree")
scan_find=$(best_of 5 find_music)

# --- length: per_kind files of each kind, lengths of 1 to 5 seconds ---
media="$work/media"
mkdir -p "$media"
for seconds in 1 2 3 4 5; do
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=$seconds" -ac 2 -ar 44100 \
        -b:a 128k "$media/s$seconds.mp3"
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=$seconds" -ac 2 -ar 44100 \
        "$media/s$seconds.wav"
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=$seconds" -ac 2 -ar 44100 \
        -c:a wmav2 -b:a 128k "$media/s$seconds.wma"
    # A one-note MIDI file: 96 ticks per quarter at 120 bpm, the note held for 2*seconds quarters.
    ticks=$((192 * seconds))
    printf 'MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0f\0\x90\x3c\x40'"$(printf '\\x%02x\\x%02x' $((0x80 | (ticks >> 7))) $((ticks & 0x7f)))"'\x80\x3c\x40\0\xff\x2f\0' \
        >"$media/s$seconds.mid"
    # A CD audio track file whose track is seconds*75 frames long (the frame count at byte 32).
    frames=$((seconds * 75))
    printf 'RIFF\x24\0\0\0CDDAfmt \x18\0\0\0\1\0\1\0\0\0\0\0\0\0\0\0'"$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((frames & 255)) $((frames >> 8 & 255)) 0 0)"'\0\2\0\0\0\0\0\0' \
        >"$media/s$seconds.cda"
done
rows=""
for kind in mp3 wav wma mid cda; do
    files=()
    for ((i = 0; i < per_kind; i++)); do
        seconds=$((i % 5 + 1))
        cp "$media/s$seconds.$kind" "$media/$kind-$i.$kind"
        files+=("$media/$kind-$i.$kind")
    done
    cli_time=$(best_of 3 "$cli" length "${files[@]}")
    probe_loop() {
        for file in "$@"; do
            ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" || true
        done
    }
    probe_time=$(best_of 1 probe_loop "${files[@]}")
    rows+="| $kind | $per_kind | $(printf '%.3f' "$cli_time") s ($(echo "$per_kind / $cli_time" | bc) files/s) | $(printf '%.2f' "$probe_time") s ($(echo "$per_kind / $probe_time" | bc) files/s) |"$'\n'
done

echo "### Scan: $tree_files entries in $((tree_files / 100)) folders"
echo
echo "| tool | music files found | best of 5 |"
echo "|---|---|---|"
echo "| korvalen-cli scan | $count_cli | $(printf '%.3f' "$scan_cli") s |"
echo "| find (same extensions, dot names pruned) | $count_find | $(printf '%.3f' "$scan_find") s |"
echo
echo "### Length: $per_kind files per kind"
echo
echo "| kind | files | korvalen-cli length (one process) | ffprobe (one process per file) |"
echo "|---|---|---|---|"
printf '%s' "$rows"
