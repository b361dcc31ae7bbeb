#!/usr/bin/env bash
# Copying tracks out (korvalen-cli build --copy-to) against cp of the same files, in one run:
# FILES files of MB megabytes each in two album folders, all drawn (--count FILES), copied to a
# folder on the same drive as TMPDIR. Our copy makes every file durable before its rename, so
# it is compared with cp followed by sync as well as with cp alone (the last column: each time
# against cp with sync). Best of RUNS (default 5), warm cache.
# Usage: bench/copy_compare.sh BUILD_DIR [FILES] [MB] [RUNS]. Prints a table in Markdown.
set -euo pipefail
build=$(realpath "${1:-build-release}")
files=${2:-40}
megabytes=${3:-5}
runs=${4:-5}
cli="$build/bin/korvalen-cli"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/korvalen-copy-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/music/Artist/Album 1" "$work/music/Artist/Album 2"
for i in $(seq "$files"); do
    head -c $((megabytes << 20)) /dev/urandom >"$work/music/Artist/Album $((i % 2 + 1))/track $i.mp3"
done
find "$work/music" -name '*.mp3' | sort >"$work/list.dat"
sync

source "$(dirname "$(realpath "$0")")/best_of.sh"
before_each_run() {  # each copy goes into an empty target, with nothing left to write back
    rm -rf "$work/out"
    sync
}

ours=$(best_of "$runs" "$cli" build --count "$files" --list "$work/list.dat" --seed 1 \
    --copy-to "$work/out")
copied=$(find "$work/out" -name '*.mp3' | wc -l)
if [ "$copied" -ne "$files" ]; then
    echo "copy_compare.sh: korvalen-cli copied $copied of $files files" >&2
    exit 1
fi
cp_sync=$(best_of "$runs" sh -c "mkdir -p '$work/out' && cp -r '$work/music/Artist' '$work/out/' && sync")
cp_only=$(best_of "$runs" sh -c "mkdir -p '$work/out' && cp -r '$work/music/Artist' '$work/out/'")
total=$((files * megabytes))
rate() { echo "scale=0; $total / $1" | bc; }
against() { echo "scale=2; $1 / $cp_sync" | bc | sed 's/^\./0./'; }
echo "| copy of $files files, $total MB | seconds | MB/s | against cp + sync |"
echo "|---|---|---|---|"
echo "| korvalen-cli build --copy-to (fsync each file, rename) | $ours | $(rate "$ours") | $(against "$ours") |"
echo "| cp -r, then sync | $cp_sync | $(rate "$cp_sync") | 1.00 |"
echo "| cp -r alone (data still in the page cache when it ends) | $cp_only | $(rate "$cp_only") | $(against "$cp_only") |"
