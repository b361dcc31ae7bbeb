#!/usr/bin/env python3
"""Writes the small seed corpus of every fuzz target into corpus/<target>/.

Run from anywhere; the music file seeds start from the fixtures in tests/data/tracks."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "data", "tracks")


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def fixture(name, limit=None):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        data = f.read()
    return data[:limit] if limit else data


# INI: a value (ended by a backslash), the file's text, then the key and section choices.
settings = {
    "crlf": b"[Main]\r\nLanguage=czech\r\n[SearchFile]\r\nMPEG=1\r\nWAV=0\r\nWMA=1\r\nMID=0\r\nCDA=0\r\n",
    "cr": b"[Main]\rLanguage=czech\r[SearchFile]\rMPEG=0\rWAV=1\r",
    "lone_cr_end": b"[SearchFile]\r\nMPEG=1\r\n[Main]\r\nLanguage=english\r",
    "bom_lf": b"\xef\xbb\xbf; settings\n[ main ]\n  language = german \n\n[Main]\nLanguage=x\n",
    "no_break": b"[Main]\nLanguage=czech",
}
for index, (name, text) in enumerate(settings.items()):
    put("ini_fuzzer", name, b"english\\ " + text + bytes([index % 7, index % 6]))

lines = {
    "crlf": b"/music/a.mp3\r\n/music/b.mp3\r\n",
    "cr": b"/music/a.mp3\r/music/b.mp3\r",
    "mixed": b"a\n\rb\r\n\r\nc",
    "nul": b"a\r\nb\x00c\r\n",
    "bytes": b"/m\xe8\xed\x9a/x.wma\r\n",
}
for name, text in lines.items():
    put("lines_fuzzer", name, text)

# Track lists as a crash may leave them: a block of zeros between lines, and zeros inside one.
track_lists = {
    "zero_block": b"/m/1.mp3\r\n/m/2.mp3\r\n/m/3.mp3\r\n" + bytes(512) + b"\r\n/m/5.mp3\r\n/m/6.mp3\r\n/m/7.mp3\r\n",
    "zeros_in_a_line": b"/m/a.mp3\r\n/m/a.mp3\x00\x00\r\n\x00\n/m/b.mp3",
}
for target in ("track_list_fuzzer", "track_list_file_fuzzer"):
    for name, text in track_lists.items():
        put(target, name, text)

language = {
    "utf8_bom": "\ufeff[Main]\r\nLanquageFile=czech\r\nLanguageName=Čeština\r\n[Global]\r\nQueryClose=Opravdu?\r\n".encode(),
    "cp1250": "[Main]\r\nLanguageName=Čeština\r\n[Global]\r\nQueryClose=Příliš žluťoučký\r\n".encode("cp1250"),
    "cr": b"[Main]\rLanguageName=English\r[Global]\rQueryClose=Quit?\r",
}
for name, text in language.items():
    put("language_fuzzer", name, text)


def var(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(out)


def track(events):
    return b"MTrk" + struct.pack(">I", len(events)) + events


def header(fmt, n, div):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, n, div)


def eot(d):
    return var(d) + b"\xff\x2f\x00"


def tempo(d, us):
    return var(d) + b"\xff\x51\x03" + struct.pack(">I", us)[1:]


notes = var(0) + b"\x90\x3c\x64" + var(96) + b"\x3c\x00" + var(0) + b"\xf0\x03\x43\x12\xf7"
midi = {
    "format0.mid": header(0, 1, 96) + track(notes + eot(96)),
    "format1.mid": header(1, 2, 480) + track(tempo(0, 400000) + tempo(960, 600000) + eot(0))
    + track(notes + var(20) + b"\xc0\x05" + eot(5)),
    "format2_smpte.mid": header(2, 2, 0xE728) + track(tempo(0, 1) + eot(100)) + track(notes + eot(7)),
}
smf = midi["format0.mid"]
midi["wrapped.rmi"] = b"RIFF" + struct.pack("<I", 12 + len(smf)) + b"RMIDdata" + struct.pack("<I", len(smf)) + smf
for name, data in midi.items():
    put("midi_fuzzer", name, data)

fmt = struct.pack("<HHIIII", 1, 3, 0x1234ABCD, 33950, 4575, 0x00131000) + b"\x00\x01\x3d\x00"
put("cda_fuzzer", "track03.cda",
    b"RIFF" + struct.pack("<I", 36) + b"CDDAfmt " + struct.pack("<I", 24) + fmt)

# MPEG: the first byte picks .mp3 (0), .mp2 (1) or .mp1 (2).
id3 = b"ID3\x04\x00\x00" + bytes([0, 0, 2, 0]) + b"\x00" * 256
put("mpeg_fuzzer", "vbr_xing", b"\x00" + fixture("layer3_vbr_xing.mp3", 6000))
put("mpeg_fuzzer", "cbr_info", b"\x00" + fixture("layer3_cbr_info.mp3", 6000))
put("mpeg_fuzzer", "mpeg25_vbr_id3", b"\x00" + id3 + fixture("layer3_mpeg25_vbr_noheader.mp3"))
put("mpeg_fuzzer", "layer2", b"\x01" + fixture("layer2_cbr.mp2", 4000))
put("mpeg_fuzzer", "layer1", b"\x02" + fixture("layer1_cbr.mp1", 4000))
# Stray frames of another stream before the music; two files joined with cat.
put("mpeg_fuzzer", "stray_frames", b"\x00" + fixture("layer2_cbr.mp2", 700) + fixture("layer3_cbr_info.mp3", 5000))
put("mpeg_fuzzer", "joined_xing", b"\x00" + fixture("layer3_vbr_xing.mp3", 3000) * 2)

# Wave (first byte even) and Windows Media audio (odd).
pcm = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
wave = b"WAVEfmt " + struct.pack("<I", 16) + pcm + b"data" + struct.pack("<I", 800) + b"\x80" * 800
put("wave_wma_fuzzer", "silence.wav", b"\x00" + b"RIFF" + struct.pack("<I", len(wave)) + wave)
put("wave_wma_fuzzer", "wmav2.wma", b"\x01" + fixture("wmav2.wma"))
for name in ("wave_pipe.wav", "wave_rf64.wav", "wave_float.wav"):
    put("wave_wma_fuzzer", name, b"\x00" + fixture(name))

# Search texts: the text, then the width limit, the token index, the separator choice.
for name, text in {"drives": b"C:\\; D:\\; drive; ; E:\\", "path": b"/home/me/Music/Album 1/CD 2/x.mp3",
                   "deep": b"/a" * 200}.items():
    put("search_text_fuzzer", name, text + b"\x00\x96\x03\x01")

# The files beside the track list: the play history and the length cache.
history = {
    "two_lists": b"KorvalenHistory 1\nlist 2\n/m/a.mp3\n/m/b.mp3\nlist 1\n/m/\xe8\x01 end 1\nend 2\n",
    "empty": b"KorvalenHistory 1\nend 0\n",
    "count_past_end": b"KorvalenHistory 1\nlist 99999999999\n/a.mp3\nend 1\n",
}
for name, text in history.items():
    put("history_fuzzer", name, text)
lengths = {
    "two": b"KorvalenLengths 1\n61499 5123 1700000000123456789 /m/a b.mp3\n1 0 -5 /m/\xe8\nend 2\n",
    "huge_length": b"KorvalenLengths 1\n9223372036854775807 1 1 /a.mp3\nend 1\n",
    "longest": b"KorvalenLengths 1\n3600000000 1 1 /a.mp3\n3600000001 1 1 /b.mp3\nend 2\n",
    "repeated": b"KorvalenLengths 1\n5 1 1 /a.mp3\n6 1 1 /a.mp3\nend 1\n",
}
for name, text in lengths.items():
    put("length_cache_fuzzer", name, text)
# The record a copy keeps on a stick of the files it put there.
records = {
    "fill": b"korvalen copy record 1\nroot\t/home/jana/Music/\nlist\tcar.m3u\t120\t1700000000000000000\n"
            b"file\tA/B/t 1.mp3\t5000\t1700000000000000001\t/home/jana/Music/A/B/t 1.mp3\n"
            b"file\tA/%09tab.mp3\t12\t-\t/m/%09tab.mp3\n",
    "escapes": b"korvalen copy record 1\nfile\t../x\t1\t1\t/x\nfile\t/abs\t1\t1\t/abs\n"
               b"file\ta//b\t1\t1\t/a\nfile\t%2E%2E/y\t1\t1\t/y\n",
}
for name, text in records.items():
    put("copy_record_fuzzer", name, text)
# A stick's play list and the tracks to take out of it: names up to a NUL, the list's name.
entries = {
    "m3u": (b"a.mp3\nB/c.mp3", 0, b"a.mp3\r\n./#b.mp3\r\nB/c.mp3\r\n"),
    "m3u8": (b"a\xff.mp3", 1,
             b"#EXTM3U\r\n#EXTINF:3,A - a\r\nfile:///stick/a%FF.mp3\r\n#EXTINF:-1,b\r\nb.mp3\r\n"),
    "pls": (b"a.mp3", 2, b"[playlist]\r\nFile1=a.mp3\r\nTitle1=a\r\nLength1=1\r\n"
                          b"File2=b.mp3\r\nTitle2=b\r\nLength2=-1\r\nNumberOfEntries=2\r\nVersion=2\r\n"),
    "xspf": (b"a b.mp3", 3, b"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            b"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n  <trackList>\n"
                            b"    <track>\n      <location>a%20b.mp3</location>\n      <title>a</title>\n"
                            b"    </track>\n  </trackList>\n</playlist>\n"),
    # A plain M3U whose first track's name reads as the start of another format.
    "xml_named_track": (b"<?xml a.mp3", 0, b"<?xml a.mp3\r\n[playlist]\r\n"),
}
for name, (names, choice, text) in entries.items():
    put("playlist_entries_fuzzer", name, names + b"\0" + bytes([choice]) + text)
# Two names of a folder, the first ended by a backslash.
for name, text in {"numbers": b"Album 10\\ album 9", "czech": "Žlutý pes\\ Zed".encode(),
                   "contraction": b"Chinaski\\ Hudba", "bytes": b"caf\xe9\\ cafe",
                   "zeros": b"track 007\\ Track 7"}.items():
    put("name_order_fuzzer", name, text)

# korvalen-cli: arguments separated by NUL.
for name, words in {
    "scan": ["scan", "--kinds", "mpeg,wav", "-o", "FileList.dat", "/music", "--", "-x"],
    "update": ["scan", "--update", "FileList.dat", "-k", "mpeg", "/music", "/media/usb"],
    "length": ["length", "--", "a.mp3", "b.wav"],
    "build_count": ["build", "-n", "40", "--seed=7", "-o", "party.m3u"],
    "build_time": ["build", "--time", "2:30", "--list", "FileList.dat", "-o", "-"],
    "help": ["help", "build"],
    "gnu": ["build", "-qvn3", "--li=-", "--cou", "2", "-0", "--crlf", "-o-", "--s", "x"],
    "version": ["--vers", "scan", "--fl=1"],
}.items():
    put("cli_options_fuzzer", name, b"\x00".join(w.encode() for w in words))

# Track queries as users type them.
for name, text in {
    "fields": "artist:Dvořák genre:jazz,blues year:1990..1999 rating:4.. length:..5:00",
    "negated": '-genre:christmas kind:mp3 album:"Kind of Blue" path:/Music/Live',
    "any": "nirvana -unplugged disc:2 track:..3 albumartist:x title:'; DROP TABLE tracks",
}.items():
    put("track_query_fuzzer", name, text.encode())
put("track_query_fuzzer", "bytes", b'path:\xff\xfe\x80 "a\xffb",c')


def varint(n):
    out = bytearray()
    while n >= 0x80:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    out.append(n)
    return bytes(out)


def search_texts(*parts):
    """The packed texts of a track, as the index keeps them."""
    return varint(len(parts)) + b"".join(varint(len(p)) for p in parts) + b"".join(p + b"\xff" for p in parts)


def fold(text):
    """Case and diacritics ignored, as the index folds its texts."""
    import unicodedata
    return "".join(c for c in unicodedata.normalize("NFD", text) if not unicodedata.combining(c)).casefold()


def index_file(version):
    """A small track index of that version (1: without the packed texts), in small pages; the
    tables as TrackIndex.cpp makes them, read from its source."""
    import re
    import sqlite3
    import tempfile
    source = open(os.path.join(HERE, "..", "..", "src", "index", "TrackIndex.cpp"), encoding="utf-8").read()
    schema = re.search(r'kSchema = R"sql\((.*?)\)sql"', source, re.DOTALL).group(1)
    if version == 1:
        schema = re.sub(r"CREATE TABLE IF NOT EXISTS texts\(.*?\);", "", schema, flags=re.DOTALL)
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "TrackIndex.db")
        db = sqlite3.connect(path)
        db.execute("PRAGMA page_size=512")
        db.executescript(schema)
        rows = [(1, b"/music/Live/1.mp3", "Nirvana", "MTV Unplugged", "Grunge", 1994, 4),
                (2, "/music/Dvořák/2.flac".encode(), "Antonín Dvořák", "Symphony No. 9", "Classical", 1893, 0)]
        for id, path_bytes, artist, album, genre, year, rating in rows:
            db.execute("INSERT INTO tracks(id, path, size, modified, length, tagged, artist, album, genre, year, "
                       "rating, kind) VALUES(?, ?, 100, 200, 240000, 1, ?, ?, ?, ?, ?, 'mpeg')",
                       (id, path_bytes, artist, album, genre, year, rating))
            folded = [fold(artist), "", fold(album), "", fold(genre)]
            db.execute("INSERT INTO facts VALUES(?, ?, ?, ?, ?, ?, ?, 0, 0, ?, 240000, 'mpeg')",
                       (id, *folded, year, rating))
            if version >= 2:
                db.execute("INSERT INTO texts VALUES(?, ?)",
                           (id, search_texts(fold(path_bytes.decode()).encode(), *(f.encode() for f in folded))))
        db.execute("INSERT INTO tracks(path, size, modified, length) VALUES(x'2f6d2f332e776176', 1, 2, 3000)")
        db.execute("INSERT INTO drawn VALUES(x'2f6d757369632f4c6976652f312e6d7033', 100)")
        db.execute("INSERT INTO notes VALUES('ListIndexed', 'x')")
        db.execute(f"PRAGMA user_version={version}")
        db.commit()
        db.close()
        return open(path, "rb").read()


put("track_index_fuzzer", "version2", index_file(2))
put("track_index_fuzzer", "version1", index_file(1))
# A file format newer than the library writes: it opens read only, and fails at once instead of
# waiting as for another copy.
newer = bytearray(index_file(2))
newer[18] = 3
put("track_index_fuzzer", "newer_write_format", bytes(newer))
put("track_index_fuzzer", "not_a_database", b"SQLite format 3\x00" + bytes(84))

# Tags: the first byte picks the extension (.mp3, .flac, .ogg, .wav, .wma, .m4a, .ape, none).
def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3_frame(version, fid, body, flags=b"\0\0"):
    size = syncsafe(len(body)) if version == 4 else struct.pack(">I", len(body))
    return fid + size + flags + body


def id3_tag(version, frames, flags=0):
    return b"ID3" + bytes([version, 0, flags]) + syncsafe(len(frames)) + frames


mpeg = fixture("layer3_cbr_info.mp3", 1500)
title24 = id3_frame(4, b"TIT2", "\x03Píseň".encode()) + id3_frame(4, b"TPE1", b"\x03Artist\x00Two")
chapter = id3_frame(4, b"CHAP", b"c1\0" + bytes(16) + id3_frame(4, b"TIT2", b"\x03Inner"))
toc = id3_frame(4, b"CTOC", b"toc\0\x03\x01c1\0" + id3_frame(4, b"TIT2", b"\x03Contents"))
put("tag_fuzzer", "id3v24_chapters", b"\x00" + id3_tag(4, toc + chapter + title24 + bytes(64)) + mpeg)
utf16 = b"\x01\xff\xfeT\x00\xff\x00"
unsynced = (id3_frame(3, b"TIT2", utf16) + id3_frame(3, b"TPE1", b"\x00Band")).replace(b"\xff", b"\xff\x00")
put("tag_fuzzer", "id3v23_unsynchronised", b"\x00" + id3_tag(3, struct.pack(">I", 6) + bytes(6) + unsynced, 0xC0) + mpeg)
put("tag_fuzzer", "id3v22", b"\x00" + id3_tag(2, b"TT2\0\0\x08\0Title22" + b"TP1\0\0\x06\0Art22") + mpeg)
ape_items = (struct.pack("<II", 5, 0) + b"Title\0Hello" + struct.pack("<II", 7, 0) + b"Artist\0A\0B\0C\0D")
ape_tag = ape_items + b"APETAGEX" + struct.pack("<IIII", 2000, len(ape_items) + 32, 2, 0) + bytes(8)
id3v1 = b"TAG" + b"V1 title".ljust(30, b"\0") + b"V1 artist".ljust(30, b"\0") + bytes(65)
put("tag_fuzzer", "ape_id3v1", b"\x00" + mpeg + ape_tag + id3v1)
put("tag_fuzzer", "ape_file", b"\x06" + b"MAC " + bytes(60) + ape_tag)
info = b"INFO" + b"INAM" + struct.pack("<I", 6) + b"Song\0\0" + b"IART" + struct.pack("<I", 5) + b"Band\0\0"
id3_chunk = id3_tag(4, id3_frame(4, b"TIT2", b"\x03Id3 title"))
chunks = (wave + b"LIST" + struct.pack("<I", len(info)) + info
          + b"id3 " + struct.pack("<I", len(id3_chunk)) + id3_chunk + b"\0")
put("tag_fuzzer", "wave_info_id3.wav", b"\x03" + b"RIFF" + struct.pack("<I", len(chunks)) + chunks)
put("tag_fuzzer", "wmav2.wma", b"\x04" + fixture("wmav2.wma", 6000))


# FLAC, Ogg and MP4 seeds: a fifth of a second of 8 kHz mono made with Debian's encoders (flac,
# vorbis-tools, opus-tools, ffmpeg), fixed serial numbers, no padding: small files with every
# part of a real one.
import shutil
import subprocess
import tempfile


def run(*command, stdin=None):
    return subprocess.run(command, check=True, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout


def ogg_crc(data):
    value = 0
    for byte in data:
        value ^= byte << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7) if value & 0x80000000 else value << 1
            value &= 0xFFFFFFFF
    return value


def late_start(ogg, offset):
    """The Ogg stream with every audio page's granule position moved on by offset."""
    at, out = 0, bytearray()
    while at < len(ogg):
        segments = ogg[at + 26]
        page = bytearray(ogg[at:at + 27 + segments + sum(ogg[at + 27:at + 27 + segments])])
        granule = struct.unpack("<q", page[6:14])[0]
        if granule > 0:
            page[6:14] = struct.pack("<q", granule + offset)
        page[22:26] = bytes(4)
        page[22:26] = struct.pack("<I", ogg_crc(page))
        out += page
        at += len(page)
    return bytes(out)


def mp4_boxes(data, start, end):
    while start + 8 <= end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        yield start, size, kind
        start += size


def with_gapless_tag(m4a, delay, padding, count):
    """The MP4 file (index last) with an iTunSMPB item added to moov/udta/meta/ilst."""
    data = bytearray(m4a)
    path = [next(b for b in mp4_boxes(data, 0, len(data)) if b[2] == b"moov")]
    for kind, skip in ((b"udta", 0), (b"meta", 0), (b"ilst", 4)):
        start, size, _ = path[-1]
        path.append(next(b for b in mp4_boxes(data, start + 8 + skip, start + size) if b[2] == kind))
    text = " 00000000 %08X %08X %016X" % (delay, padding, count)

    def box(kind, body):
        return struct.pack(">I", 8 + len(body)) + kind + body
    item = box(b"----", box(b"mean", bytes(4) + b"com.apple.iTunes") +
               box(b"name", bytes(4) + b"iTunSMPB") + box(b"data", struct.pack(">II", 1, 0) + text.encode()))
    insert = path[-1][0] + path[-1][1]
    data[insert:insert] = item
    for start, size, _ in path:
        data[start:start + 4] = struct.pack(">I", size + len(item))
    return bytes(data)


if all(shutil.which(tool) for tool in ("flac", "oggenc", "opusenc", "ffmpeg")):
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "source.wav")
        run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.2",
            "-af", "volume=0.5", "-flags", "+bitexact", "-fflags", "+bitexact", source)
        raw = run("ffmpeg", "-v", "error", "-i", source, "-f", "s16le", "-")
        flac = run("flac", "-s", "-c", "-b", "256", "--no-padding", "-T", "TITLE=Seed", source)
        put("flac_fuzzer", "short.flac", flac)
        put("flac_fuzzer", "piped.flac", run("flac", "-s", "-c", "-b", "512", "--no-padding", "--force-raw-format",
                                             "--endian=little", "--sign=signed", "--channels=1", "--bps=16",
                                             "--sample-rate=8000", "-", stdin=raw))
        put("flac_fuzzer", "id3_cut.flac", id3 + flac[:len(flac) * 2 // 3] + b"TAG" + bytes(125))

        vorbis = run("oggenc", "-Q", "-q", "-1", "--serial", "7", "-o", "-", source)
        opus = run("opusenc", "--quiet", "--serial", "8", "--bitrate", "8", source, "-")
        opus2 = run("opusenc", "--quiet", "--serial", "9", "--bitrate", "8", "--framesize", "60", source, "-")
        oggflac = run("flac", "-s", "-c", "--ogg", "--serial-number=10", "-b", "512", "--no-padding", source)
        put("ogg_fuzzer", "vorbis", b"\x00" + vorbis)
        put("ogg_fuzzer", "flac_in_ogg", b"\x01" + oggflac)
        put("ogg_fuzzer", "opus", b"\x02" + opus)
        put("ogg_fuzzer", "opus_chained_late_start", b"\x02" + opus + late_start(opus2, 48000 * 60))
        put("ogg_fuzzer", "vorbis_cut", b"\x00" + vorbis[:len(vorbis) - 300])

        def m4a(*options):
            out = os.path.join(work, "out.m4a")
            run("ffmpeg", "-v", "error", "-y", "-i", source, "-c:a", "aac", "-b:a", "16k", "-flags", "+bitexact",
                "-fflags", "+bitexact", *options, out)
            return open(out, "rb").read()
        put("mp4_fuzzer", "edit_list.m4a", m4a())
        fast = m4a("-movflags", "+faststart")
        put("mp4_fuzzer", "index_first_cut.m4a", fast[:len(fast) * 3 // 4])
        put("mp4_fuzzer", "gapless.m4a", with_gapless_tag(m4a("-use_editlist", "0"), 1024, 448, 1600))
        # Written to a pipe in fragments of 50 ms: no durations in moov, the samples in moof boxes.
        out = os.path.join(work, "piped.m4a")
        run("sh", "-c", 'ffmpeg -v error -y -i "$0" -c:a aac -b:a 16k -flags +bitexact -fflags +bitexact '
            '-movflags frag_keyframe+empty_moov -frag_duration 50000 -f mp4 pipe:1 >"$1"', source, out)
        put("mp4_fuzzer", "fragmented_piped.m4a", open(out, "rb").read())
        # ADTS AAC, measured frame by frame whatever the name: here as .mp3, an AAC stream misnamed.
        adts = run("ffmpeg", "-v", "error", "-i", source, "-c:a", "aac", "-b:a", "16k", "-flags", "+bitexact",
                   "-fflags", "+bitexact", "-f", "adts", "-")
        put("mpeg_fuzzer", "adts_named_mp3", b"\x00" + adts)
        # WMA written to a pipe (no counts in its header) and the fixture cut short: both measured
        # by their last data packets.
        piped = run("ffmpeg", "-v", "error", "-i", source, "-c:a", "wmav2", "-flags", "+bitexact",
                    "-fflags", "+bitexact", "-f", "asf", "-")
        put("wave_wma_fuzzer", "piped.wma", b"\x01" + piped)
        put("wave_wma_fuzzer", "cut.wma", b"\x01" + fixture("wmav2.wma")[:len(fixture("wmav2.wma")) * 2 // 3])

        tagged = ("-metadata", "title=Píseň", "-metadata", "artist=Umělec")
        put("tag_fuzzer", "tagged.m4a", b"\x05" + m4a(*tagged))
        put("tag_fuzzer", "vorbis_comment.flac", b"\x01" + id3_tag(3, b"") + flac + id3v1)
        put("tag_fuzzer", "tagged.ogg", b"\x02" + run("oggenc", "-Q", "-q", "-1", "--serial", "7", "-t", "Píseň",
                                                      "-a", "Umělec", "-o", "-", source))
        put("tag_fuzzer", "tagged.opus", b"\x02" + run("opusenc", "--quiet", "--serial", "8", "--bitrate", "8",
                                                       "--title", "Píseň", "--artist", "Umělec", source, "-"))
        put("tag_fuzzer", "flac_in_ogg", b"\x07" + run("flac", "-s", "-c", "--ogg", "--serial-number=11", "-b",
                                                       "512", "--no-padding", "-T", "ARTIST=Umělec", source))
else:
    print("flac, vorbis-tools, opus-tools or ffmpeg missing: no FLAC, Ogg or MP4 seeds written")
