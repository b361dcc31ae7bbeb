#!/usr/bin/env bash
# Makes the FLAC, Ogg Vorbis, Opus and MP4 inputs of bench_track_length: four-minute songs as
# Debian's encoders make them, each with a cover picture of about 100 kB and tags:
#   bench/make_encoded.sh FOLDER
set -euo pipefail
cd "$1"
quiet=(-hide_banner -loglevel error -y)
# 4 minutes of 44.1 kHz stereo: two tones and a little noise, so the encoders work as on music.
ffmpeg "${quiet[@]}" -f lavfi -i "aevalsrc=exprs='0.2*sin(2*PI*440*t)+0.05*(random(0)*2-1)|0.2*sin(2*PI*330*t)+0.05*(random(1)*2-1)':s=44100:d=240" \
    -flags +bitexact -fflags +bitexact -c:a pcm_s16le source.wav
ffmpeg "${quiet[@]}" -f lavfi -i testsrc2=size=1000x1000 -frames:v 1 -q:v 3 cover.jpg
tags=(-T "TITLE=Song" -T "ARTIST=Artist" -T "ALBUM=Album")

flac -s --picture=cover.jpg "${tags[@]}" source.wav -o song.flac
# A stream written to a pipe: STREAMINFO names 0 samples, so the last frame is looked for.
flac -s -c "${tags[@]}" source.wav 2>/dev/null | cat >piped.flac
oggenc -Q -t Song -a Artist source.wav -o song.ogg
python3 - <<'EOF'
import base64, struct
picture = open("cover.jpg", "rb").read()
block = (struct.pack(">II", 3, 10) + b"image/jpeg" + struct.pack(">I", 0)
         + struct.pack(">IIIII", 1000, 1000, 24, 0, len(picture)) + picture)
open("comments.txt", "w").write("TITLE=Song\nARTIST=Artist\nMETADATA_BLOCK_PICTURE="
                                + base64.b64encode(block).decode() + "\n")
EOF
vorbiscomment -w -R -c comments.txt song.ogg
# Two songs one after another (each stream with a serial number of its own): every page is
# walked.
oggenc -Q source.wav -o second.ogg
cat song.ogg second.ogg >chained.ogg
rm second.ogg
opusenc --quiet --picture cover.jpg --title Song --artist Artist source.wav song.opus
ffmpeg "${quiet[@]}" -i source.wav -i cover.jpg -map 0 -map 1 -c:a aac -b:a 192k -c:v copy \
    -disposition:v attached_pic -metadata title=Song -metadata artist=Artist song.m4a
ffmpeg "${quiet[@]}" -i source.wav -i cover.jpg -map 0 -map 1 -c:a alac -c:v copy \
    -disposition:v attached_pic -metadata title=Song -metadata artist=Artist -movflags +faststart \
    alac.m4a
# The kinds whose headers name no length: a fragmented MP4 and a WMA written to a pipe (their
# fragments and last packets are read), and ADTS AAC (every frame header walked).
ffmpeg "${quiet[@]}" -i source.wav -c:a aac -b:a 192k -movflags frag_keyframe+empty_moov \
    -frag_duration 1000000 -f mp4 pipe:1 >fragmented.m4a
ffmpeg "${quiet[@]}" -i source.wav -c:a wmav2 -f asf pipe:1 >piped.wma
ffmpeg "${quiet[@]}" -i source.wav -c:a aac -b:a 192k -f adts song.aac
rm -f source.wav cover.jpg comments.txt
