#!/usr/bin/env bash
# Makes FLAC, Ogg Vorbis, Opus, MP4, MP3, wave and WMA files the way real ones are made, with
# Debian's encoders and taggers (flac, vorbis-tools, opus-tools, ffmpeg, lame, id3v2, mutagen)
# and python3, into the folder given:
#   tests/tracks/make_encoded.sh FOLDER
# The source is 4 s of 44.1 kHz stereo (176,400 samples): a tone, with 1 s of noise in the
# middle so that the encoders vary their frames. The files carry cover pictures and long tags
# as real files do, and some are damaged as downloads and copies get damaged. The test that
# runs this (EncodedTracksTest.cpp) decodes each file in full to know its true length.
set -euo pipefail
out=$1
cd "$out"
quiet=(-hide_banner -loglevel error -y)

ffmpeg "${quiet[@]}" -f lavfi -i "aevalsrc=exprs='if(between(t\,1.5\,2.5)\,0.5*(random(0)*2-1)\,0.2*sin(2*PI*440*t))|0.1*sin(2*PI*660*t)':s=44100:d=4" \
    -flags +bitexact -fflags +bitexact -c:a pcm_s16le source.wav
ffmpeg "${quiet[@]}" -f lavfi -i testsrc=size=600x600 -frames:v 1 cover.jpg
# Tags as taggers write them: non-ASCII names, and lyrics of 20 kB.
python3 -c "print('Refrén, který se opakuje. ' * 800, end='')" >lyrics.txt
title="Píseň o kůň"
artist="Žluťoučký Umělec"

# Cuts keep the first part of a file: at a fraction of it, or before its last Ogg page.
cut() {  # cut IN OUT FRACTION
    python3 -c "import sys; d = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(d[:int(len(d) * float(sys.argv[3]))])" "$@"
}
without_last_page() {  # without_last_page IN OUT
    python3 -c "import sys; d = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(d[:d.rfind(b'OggS')])" "$@"
}

# FLAC: cover picture (PICTURE block) and tags; a stream written to a pipe (flac cannot write
# STREAMINFO's sample count back, so it stays 0); both cut in the middle.
flac -s --picture=cover.jpg -T "TITLE=$title" -T "ARTIST=$artist" \
    --tag-from-file=LYRICS=lyrics.txt source.wav -o tagged.flac 2>/dev/null
ffmpeg "${quiet[@]}" -i source.wav -f s16le - |
    flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 \
        --sample-rate=44100 -c - 2>/dev/null | cat >piped.flac
cut tagged.flac cut.flac 0.6
cut piped.flac piped_cut.flac 0.5
# FLAC in Ogg, as .oga.
flac -s --ogg -T "TITLE=$title" -T "ARTIST=$artist" source.wav -o flac.oga 2>/dev/null

# Ogg Vorbis: the cover as a METADATA_BLOCK_PICTURE comment (base64 of a FLAC picture block,
# 50 kB and more, over several pages), written by vorbiscomment.
oggenc -Q -t "$title" -a "$artist" source.wav -o plain.ogg
python3 - <<'EOF'
import base64, struct
picture = open("cover.jpg", "rb").read()
block = (struct.pack(">II", 3, 10) + b"image/jpeg" + struct.pack(">I", 0)
         + struct.pack(">IIIII", 600, 600, 24, 0, len(picture)) + picture)
with open("comments.txt", "w") as f:
    f.write("TITLE=Píseň o kůň\nARTIST=Žluťoučký Umělec\n")
    f.write("METADATA_BLOCK_PICTURE=" + base64.b64encode(block).decode() + "\n")
    f.write("LYRICS=" + open("lyrics.txt").read() + "\n")
EOF
cp plain.ogg tagged.ogg
vorbiscomment -w -R -c comments.txt tagged.ogg
cut plain.ogg cut.ogg 0.6
without_last_page tagged.ogg no_last_page.ogg
cp tagged.ogg tagged.oga
# Two files one after another: a chained stream, as stream recorders write them.
oggenc -Q -q 6 source.wav -o second.ogg
cat plain.ogg second.ogg >chained.ogg

# Opus: cover picture and lyrics as opusenc writes them; cut, last page lost, chained.
opusenc --quiet --picture cover.jpg --title "$title" --artist "$artist" \
    --comment "LYRICS=$(cat lyrics.txt)" source.wav tagged.opus
opusenc --quiet --bitrate 32 source.wav second.opus
cut second.opus cut.opus 0.6
without_last_page tagged.opus no_last_page.opus
cat tagged.opus second.opus >chained.opus

# A stream cut out of a longer one (a recorded broadcast) does not start at granule 0: every
# granule position of the audio pages moved on, the page checksums made anew.
python3 - <<'EOF'
import struct
def crc(data):
    value = 0
    for byte in data:
        value ^= byte << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7) if value & 0x80000000 else value << 1
            value &= 0xFFFFFFFF
    return value
for name in ("plain.ogg", "second.opus"):
    data, at, out = open(name, "rb").read(), 0, bytearray()
    while at < len(data):
        segments = data[at + 26]
        page = bytearray(data[at:at + 27 + segments + sum(data[at + 27:at + 27 + segments])])
        granule = struct.unpack("<q", page[6:14])[0]
        if granule > 0:
            page[6:14] = struct.pack("<q", granule + 48000 * 3600)
        page[22:26] = bytes(4)
        page[22:26] = struct.pack("<I", crc(page))
        out += page
        at += len(page)
    open("late_start." + name.split(".")[1], "wb").write(out)
EOF

# MP4 with AAC: ffmpeg writes an edit list (the encoder delay of 1024 samples, then the
# source's length); cover picture and lyrics as iTunes items; the index at the head
# (faststart) and the file cut; the index at the end and the file cut before it (no index: no
# length) or after it.
ffmpeg "${quiet[@]}" -i source.wav -i cover.jpg -map 0 -map 1 -c:a aac -b:a 128k -c:v copy \
    -disposition:v attached_pic -metadata title="$title" -metadata artist="$artist" \
    -metadata lyrics="$(cat lyrics.txt)" edit_list.m4a
ffmpeg "${quiet[@]}" -i source.wav -c:a aac -movflags +faststart index_first.m4a
cut index_first.m4a index_first_cut.m4a 0.6
cut edit_list.m4a index_last_cut.m4a 0.3
# Cut in the cover picture, which ffmpeg keeps among the tags after the index.
cut edit_list.m4a cut_in_tags.m4a 0.6
# Without an edit list, the delay and padding named by the iTunes gapless tag, as iTunes and
# other encoders write it: a "----" item (mean com.apple.iTunes, name iTunSMPB) whose text
# gives the delay, the padding and the count of samples that play, in hexadecimal.
ffmpeg "${quiet[@]}" -i source.wav -c:a aac -use_editlist 0 -metadata title="$title" gapless.m4a
python3 - <<'EOF'
import struct
data = bytearray(open("gapless.m4a", "rb").read())
def boxes(start, end):
    while start < end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        yield start, size, kind
        start += size
def child(start, size, kind, skip=0):
    return next(b for b in boxes(start + 8 + skip, start + size) if b[2] == kind)
moov = next(b for b in boxes(0, len(data)) if b[2] == b"moov")
assert moov[0] + moov[1] == len(data), "the index must be last: no offset changes"
udta = child(*moov[:2], b"udta")
meta = child(*udta[:2], b"meta")
ilst = child(*meta[:2], b"ilst", 4)
stts = child(*child(*child(*child(*child(*moov[:2], b"trak")[:2], b"mdia")[:2], b"minf")[:2], b"stbl")[:2], b"stts")
entries = struct.unpack(">I", data[stts[0] + 12:stts[0] + 16])[0]
media = sum(struct.unpack(">I", data[stts[0] + 16 + 8 * i:stts[0] + 20 + 8 * i])[0]
            for i in range(entries)) * 1024   # whole frames of 1024 samples
delay, count = 1024, 176400
text = " 00000000 %08X %08X %016X 00000000 00000000" % (delay, media - delay - count, count)
def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body
item = box(b"----", box(b"mean", bytes(4) + b"com.apple.iTunes") + box(b"name", bytes(4) + b"iTunSMPB")
           + box(b"data", struct.pack(">II", 1, 0) + text.encode()))
insert = ilst[0] + ilst[1]
data[insert:insert] = item
for start, _, _ in (moov, udta, meta, ilst):
    data[start:start + 4] = struct.pack(">I", struct.unpack(">I", data[start:start + 4])[0] + len(item))
open("gapless.m4a", "wb").write(data)
EOF
# ALAC (lossless) in MP4, with a cover.
ffmpeg "${quiet[@]}" -i source.wav -i cover.jpg -map 0 -map 1 -c:a alac -c:v copy \
    -disposition:v attached_pic -metadata title="$title" -metadata artist="$artist" alac.m4a

# Every field of the tags, the way each kind's encoders and taggers write them, covers
# included: title, artist, album artist, album, track 3 of 12, disc 2 of 2, 1994, Jazz, and a
# rating of four stars where the form has one. mutagen (Debian's python3-mutagen) writes what
# no command line tool here writes: POPM, APE tags, MP4 rating items, WMA's rating, a wave
# file's id3 chunk.
album_artist="Různí umělci"
album="Album z roku 1994"
mutagen() { /usr/bin/python3 -c "$@"; }
ffmeta=(-metadata title="$title" -metadata artist="$artist" -metadata album_artist="$album_artist"
    -metadata album="$album" -metadata track=3/12 -metadata disc=2/2 -metadata date=1994
    -metadata genre=Jazz)
# MP3: lame's ID3v2.3 and ID3v1; ffmpeg's ID3v2.4 and its ID3v2.3 with ID3v1; id3v2's ID3v2.3
# with a POPM rating (Windows Media Player's 196 for four stars) added; an APE tag alone; an
# ID3v1 tag alone (lame --id3v1-only: Latin-1, 30 letters).
lame --quiet --tt "$title" --ta "$artist" --tl "$album" --ty 1994 --tn 3/12 --tg Jazz \
    --ti cover.jpg --tv "TPE2=$album_artist" --tv TPOS=2/2 --tv TXXX=FMPS_Rating=0.8 \
    source.wav lame_v23.mp3
ffmpeg "${quiet[@]}" -i source.wav -i cover.jpg -map 0 -map 1 -c:a libmp3lame -c:v copy \
    -disposition:v attached_pic "${ffmeta[@]}" -metadata FMPS_Rating=0.8 ffmpeg_v24.mp3
ffmpeg "${quiet[@]}" -i source.wav -c:a libmp3lame "${ffmeta[@]}" -id3v2_version 3 \
    -write_id3v1 1 ffmpeg_v23.mp3
lame --quiet source.wav plain.mp3
cp plain.mp3 popm.mp3
id3v2 --id3v2-only -t "$title" -a "$artist" -A "$album" -y 1994 -T 3/12 -g Jazz \
    --TPE2 "$album_artist" --TPOS 2/2 popm.mp3 >/dev/null
mutagen "import mutagen.id3 as id3
tag = id3.ID3('popm.mp3'); tag.add(id3.POPM(email='Windows Media Player 9 Series', rating=196))
tag.save(v2_version=3)"
cp plain.mp3 ape.mp3
mutagen "from mutagen.apev2 import APEv2
tag = APEv2(); tag.update({'Title': '$title', 'Artist': '$artist', 'Album Artist': '$album_artist',
    'Album': '$album', 'Track': '3/12', 'Disc': '2/2', 'Year': '1994', 'Genre': 'Jazz',
    'FMPS_Rating': '0.8'}); tag.save('ape.mp3')"
lame --quiet --id3v1-only --tt "Pisen o kun" --ta "Zlutoucky Umelec" --tl "Album z roku 1994" \
    --ty 1994 --tn 3 --tg Jazz source.wav id3v1.mp3
# FLAC (metaflac) and Ogg Vorbis (vorbiscomment): comments as taggers name them, Vorbis with a
# RATING in stars.
cp tagged.flac fields.flac
metaflac --remove-all-tags --set-tag="TITLE=$title" --set-tag="ARTIST=$artist" \
    --set-tag="ALBUMARTIST=$album_artist" --set-tag="ALBUM=$album" --set-tag=TRACKNUMBER=3 \
    --set-tag=TRACKTOTAL=12 --set-tag=DISCNUMBER=2/2 --set-tag=DATE=1994-05-03 \
    --set-tag=GENRE=Jazz --set-tag=FMPS_RATING=0.8 fields.flac
cp plain.ogg fields.ogg
vorbiscomment -w -t "TITLE=$title" -t "ARTIST=$artist" -t "ALBUM ARTIST=$album_artist" \
    -t "ALBUM=$album" -t TRACKNUMBER=3/12 -t DISCNUMBER=2 -t DATE=1994 -t GENRE=Jazz \
    -t RATING=4 fields.ogg
opusenc --quiet --picture cover.jpg --title "$title" --artist "$artist" --album "$album" \
    --date 1994 --genre Jazz --comment "ALBUMARTIST=$album_artist" --comment TRACKNUMBER=3 \
    --comment DISCNUMBER=2 --comment RATING=80 source.wav fields.opus
# MP4: ffmpeg's items and cover; the rating as the free-form items taggers add (a share of 100
# named rate; FMPS_Rating).
ffmpeg "${quiet[@]}" -i source.wav -i cover.jpg -map 0 -map 1 -c:a aac -c:v copy \
    -disposition:v attached_pic "${ffmeta[@]}" fields.m4a
ffmpeg "${quiet[@]}" -i source.wav -c:a alac "${ffmeta[@]}" fields_alac.m4a
mutagen "from mutagen.mp4 import MP4, MP4FreeForm
for name, key, value in (('fields.m4a', 'rate', b'80'), ('fields_alac.m4a', 'FMPS_Rating', b'0.8')):
    f = MP4(name); f['----:com.apple.iTunes:' + key] = [MP4FreeForm(value)]; f.save()"
# Wave: ffmpeg's LIST/INFO chunk; an id3 chunk (mutagen's ID3v2.4) beside it.
ffmpeg "${quiet[@]}" -i source.wav "${ffmeta[@]}" info.wav
cp info.wav id3_chunk.wav
mutagen "import mutagen.id3 as id3, mutagen.wave
f = mutagen.wave.WAVE('id3_chunk.wav'); f.add_tags()
for frame in (id3.TIT2(text='$title'), id3.TPE1(text='$artist'), id3.TPE2(text='$album_artist'),
              id3.TALB(text='$album'), id3.TRCK(text='3/12'), id3.TPOS(text='2/2'),
              id3.TDRC(text='1994'), id3.TCON(text='Jazz'), id3.POPM(email='a@b', rating=196)):
    f.tags.add(frame)
f.save()"
# WMA: ffmpeg's content description and attributes, and the rating as Windows Media Player
# writes it (a 32-bit number, 75 for four stars).
ffmpeg "${quiet[@]}" -i source.wav -c:a wmav2 "${ffmeta[@]}" -metadata WM/Year=1994 fields.wma
mutagen "from mutagen.asf import ASF, ASFDWordAttribute
f = ASF('fields.wma'); f['WM/SharedUserRating'] = [ASFDWordAttribute(75)]; f.save()"

# Fragmented MP4, as ffmpeg writes it for streaming: every fragment in moof boxes (to a file,
# which gets mehd, and to a pipe, which gets none; AAC and ALAC), and the first fragment in
# moov with the rest after it.
ffmpeg "${quiet[@]}" -i source.wav -c:a aac -movflags frag_keyframe+empty_moov frag.m4a
ffmpeg "${quiet[@]}" -i source.wav -c:a aac -movflags frag_keyframe+empty_moov -f mp4 pipe:1 \
    >frag_piped.m4a
ffmpeg "${quiet[@]}" -i source.wav -c:a alac -movflags frag_keyframe+empty_moov -f mp4 pipe:1 \
    >frag_alac.m4a
ffmpeg "${quiet[@]}" -i source.wav -c:a aac -movflags frag_keyframe -frag_duration 500000 \
    frag_first_in_moov.m4a
cut frag_piped.m4a frag_cut.m4a 0.6
# WMA cut short (its header names the whole length) and written to a pipe (no length, no
# packet count).
cut fields.wma cut.wma 0.5
ffmpeg "${quiet[@]}" -i source.wav -c:a wmav2 -f asf pipe:1 >piped.wma
ffmpeg "${quiet[@]}" -i source.wav -c:a wmav1 -ar 22050 -f asf pipe:1 >piped_wmav1.wma
cut piped.wma piped_cut.wma 0.7
# Files whose content is not what their names say, and ADTS AAC as .aac, also after an ID3v2
# tag and cut.
ffmpeg "${quiet[@]}" -i source.wav -c:a aac -f adts adts.aac
cp adts.aac adts_named.mp3
cp plain.mp3 mp3_named.wav
cp fields.flac flac_named.ogg
ffmpeg "${quiet[@]}" -i source.wav -c:a aac -f adts -id3v2_version 3 -write_id3v2 1 \
    -metadata title="$title" adts_id3.aac 2>/dev/null || cp adts.aac adts_id3.aac
cut adts.aac adts_cut.aac 0.6
# MP3 after 3 MB of zeros (a damaged copy), and after a 300 kB cover and 3 MB of zeros.
head -c 3000000 /dev/zero >zeros.bin
cat zeros.bin plain.mp3 >after_zeros.mp3
cat zeros.bin lame_v23.mp3 >tags_zeros.mp3
rm -f zeros.bin
rm -f lyrics.txt comments.txt
# The last line: the files are complete.
touch complete
