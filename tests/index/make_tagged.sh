#!/bin/sh
# Music files of every kind with tags and covers, as the encoders and taggers users have write
# them: make_tagged.sh FOLDER
set -eu
cd "$1"
sox -n -r 44100 -c 2 -b 16 tone.wav synth 1.5 sine 440 2>/dev/null
# A cover: a small PNG.
python3 -c "import base64,sys; sys.stdout.buffer.write(base64.b64decode('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC'))" > cover.png
q="--quiet"
lame --silent --id3v2-only --ti cover.png --ta "Antonín Dvořák" --tt "Largo" \
    --tl "Symphony No. 9" --ty 1893 --tn 2/4 --tg Classical --tv TPE2="Czech Philharmonic" \
    --tv TPOS=1/2 --tv TXXX=FMPS_Rating=0.8 tone.wav v23.mp3
lame --silent --id3v1-only --ta "Old Band" --tt "Old Song" --tl "Old Album" --ty 1979 --tn 7 \
    --tg Rock tone.wav v1.mp3
lame --silent tone.wav plain.mp3
flac -s --picture=cover.png --tag=ARTIST="Miles Davis" --tag=TITLE="So What" \
    --tag=ALBUM="Kind of Blue" --tag=ALBUMARTIST="Miles Davis" --tag=DATE=1959-08-17 \
    --tag=TRACKNUMBER=1 --tag=DISCNUMBER=1 --tag=GENRE=Jazz --tag=RATING=80 -o tagged.flac tone.wav
oggenc $q -a "Ogg Artist" -t "Ogg Title" -l "Ogg Album" -d 2004 -N 5 -G Ambient \
    -c RATING=0.6 -o tagged.ogg tone.wav
opusenc $q --artist "Opus Artist" --title "Opus Title" --album "Opus Album" --date 2020 \
    --tracknumber 9 --genre Electronic --comment FMPS_RATING=1.0 tone.wav tagged.opus
ffmpeg -loglevel error -i tone.wav -i cover.png -map 0 -map 1 -c:a aac -b:a 96k -c:v copy \
    -disposition:v attached_pic -metadata artist="MP4 Artist" -metadata title="MP4 Title" \
    -metadata album="MP4 Album" -metadata album_artist="MP4 Band" -metadata date=2011 \
    -metadata track=3/10 -metadata disc=2/2 -metadata genre=Pop tagged.m4a
ffmpeg -loglevel error -i tone.wav -metadata artist="Wave Artist" -metadata title="Wave Title" \
    -metadata album="Wave Album" -metadata genre=Folk -metadata date=1999 -metadata track=4 \
    -c copy tagged.wav
