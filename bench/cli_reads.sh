#!/usr/bin/env bash
# What `korvalen-cli length` reads of each file, counted by strace: how often it opens the
# file, how many read calls and bytes it reads, and how many of those bytes it had read before
# (the bytes the readers need are the file's bytes read at least once):
#   bench/cli_reads.sh BUILD_DIR [FILE...]
# Without files it measures four-minute songs of every kind made in a temporary folder
# (bench/make_encoded.sh, lame at 192 kbit/s and -V 2, a wave file). Prints a Markdown table, a
# row a file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$(realpath "$1")/bin/korvalen-cli
shift
if [ $# -eq 0 ]; then
    songs=$(mktemp -d)
    trap 'rm -rf "$songs"' EXIT
    "$here/make_encoded.sh" "$songs"
    (
        cd "$songs"
        ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=f=440:d=240" -ac 2 -ar 44100 \
            song.wav
        lame --quiet -b 192 song.wav cbr.mp3
        lame --quiet -V 2 song.wav vbr.mp3
        ffmpeg -hide_banner -loglevel error -y -i song.wav -c:a wmav2 -b:a 128k song.wma
    )
    set -- "$songs"/{cbr.mp3,vbr.mp3,song.wav,song.flac,piped.flac,song.ogg,song.opus,song.m4a,alac.m4a,fragmented.m4a,song.wma,piped.wma,song.aac}
fi
echo "| file | size | opens | reads | bytes read | bytes read again | read / needed |"
echo "|---|---|---|---|---|---|---|"
for file in "$@"; do
    log=$(mktemp)
    strace -qq -e trace=openat,lseek,read,pread64,close -o "$log" "$cli" length "$file" >/dev/null
    python3 - "$log" "$file" <<'PY'
import os, re, sys
log, path = sys.argv[1], os.path.abspath(sys.argv[2])
fds, opens, reads, total, again = {}, 0, 0, 0, 0
seen = []  # byte ranges read, merged
def add(start, end):
    global again
    for a, b in seen:
        again += max(0, min(b, end) - max(a, start))
    seen.append((start, end))
for line in open(log):
    m = re.match(r'openat\(AT_FDCWD, "(.*)", .*\) = (\d+)', line)
    if m and os.path.abspath(m.group(1)) == path:
        opens += 1
        fds[int(m.group(2))] = 0
        continue
    m = re.match(r'(\w+)\((\d+), (.*)\) += (-?\d+)', line)
    if not m or int(m.group(2)) not in fds:
        continue
    call, fd, result = m.group(1), int(m.group(2)), int(m.group(4))
    if call == "close":
        del fds[fd]
    elif call == "lseek" and result >= 0:
        fds[fd] = result
    elif call in ("read", "pread64") and result > 0:
        start = int(m.group(3).rsplit(", ", 1)[1]) if call == "pread64" else fds[fd]
        reads += 1
        total += result
        add(start, start + result)
        if call == "read":
            fds[fd] = start + result
size = os.path.getsize(path)
needed = total - again
ratio = total / needed if needed else 1
print(f"| {os.path.basename(path)} | {size:,} | {opens} | {reads} | {total:,} | {again:,} | {ratio:.2f} |")
PY
    rm -f "$log"
done
