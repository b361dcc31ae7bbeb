#!/usr/bin/env bash
# Makes the MPEG, WMA and wave fixtures of this folder (Debian 12: ffmpeg 5.1, lame 3.100, python3)
# and prints each file's decoded length. Run it in this folder: ./make.sh
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 4 s mono: a quiet 440 Hz tone, with 1 s of loud noise in the middle (1.5 s to 2.5 s), so
# that a VBR encoder uses very different bitrates in the middle and at the ends.
ffmpeg -hide_banner -loglevel error -y -f lavfi \
    -i "aevalsrc=exprs='if(between(t\,1.5\,2.5)\,0.5*(random(0)*2-1)\,0.02*sin(2*PI*440*t))':s=44100:d=4" \
    -ac 1 -c:a pcm_s16le "$work/source.wav"

# Layer I: Debian's ffmpeg has no layer I encoder. 250 silent frames written by hand:
# MPEG-1 layer I, no CRC, 32 kbit/s, 32 kHz, mono (header FF FF 18 C0), 48 bytes each, every
# bit allocation 0; 250 x 384 samples = 3 s.
python3 -c "open('layer1_cbr.mp1','wb').write((bytes([0xFF,0xFF,0x18,0xC0])+bytes(44))*250)"

# Layer II, MPEG-2 (22.05 kHz), constant 32 kbit/s.
ffmpeg -hide_banner -loglevel error -y -i "$work/source.wav" -ar 22050 -ac 1 -c:a mp2 -b:a 32k layer2_cbr.mp2

# Layer III, MPEG-2, constant bitrate: with an Info header (lame writes one when the frame
# has room for it) and without one (-t).
lame --quiet -b 64 -m m --resample 22.05 "$work/source.wav" layer3_cbr_info.mp3
lame --quiet -t -b 32 -m m --resample 22.05 "$work/source.wav" layer3_cbr_noheader.mp3

# Layer III, variable bitrate: MPEG-1 (32 kHz) with a Xing header and without (-t), and
# MPEG-2.5 (8 kHz) without.
lame --quiet -V 6 -m m --resample 32 "$work/source.wav" layer3_vbr_xing.mp3
lame --quiet -t -V 6 -m m --resample 32 "$work/source.wav" layer3_vbr_noheader.mp3
lame --quiet -t -V 6 -m m --resample 8 "$work/source.wav" layer3_mpeg25_vbr_noheader.mp3

# Windows Media Audio 2 in ASF; WMA 1 and 2 at other sample rates (other frame sizes), 1 s.
ffmpeg -hide_banner -loglevel error -y -i "$work/source.wav" -ar 22050 -ac 1 -c:a wmav2 -b:a 32k wmav2.wma
ffmpeg -hide_banner -loglevel error -y -i "$work/source.wav" -t 1 -ar 16000 -ac 1 -c:a wmav1 -b:a 32k wmav1_16k.wma
ffmpeg -hide_banner -loglevel error -y -i "$work/source.wav" -t 1 -ar 44100 -ac 2 -c:a wmav2 -b:a 64k wmav2_44k.wma

# Wave files as ffmpeg writes them, 0.25 s at 8 kHz, titled in UTF-8 (a LIST/INFO chunk): to a
# file, to a pipe (the sizes stay 0xFFFFFFFF), as RF64, and as 32-bit float
# (WAVE_FORMAT_EXTENSIBLE).
wave() {  # wave CHANNELS [ffmpeg output options...]
    local channels=$1
    shift
    ffmpeg -hide_banner -loglevel error -y -i "$work/source.wav" -t 0.25 -ar 8000 -ac "$channels" \
        -metadata title="Píseň" -metadata artist="Dvořák" "$@"
}
wave 1 wave_info.wav
wave 1 -f wav - >wave_pipe.wav
wave 1 -rf64 always wave_rf64.wav
wave 1 -c:a pcm_f32le wave_float.wav

# True lengths: decode with ffmpeg and count the samples.
for file in layer1_cbr.mp1 layer2_cbr.mp2 layer3_*.mp3 wma*.wma wave_*.wav; do
    rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of default=nw=1:nk=1 "$file")
    bytes=$(ffmpeg -hide_banner -loglevel error -i "$file" -f s16le -ac 1 - | wc -c)
    python3 -c "print('%-32s %6d samples at %5d Hz = %9.3f ms' % ('$file', $bytes // 2, $rate, $bytes / 2 * 1000 / $rate))"
done
