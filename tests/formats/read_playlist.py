#!/usr/bin/env python3
"""Reads a play list with Python's own parsers, as another program would, and prints each
track as four NUL-ended fields: the track's absolute path (bytes), its title, its creator and
its length (seconds for M3U and PLS, milliseconds for XSPF; empty when not given).

Usage: read_playlist.py extm3u|m3u8|pls|xspf FILE
Fails (exit 1 and a message) on anything a careful reader would reject.
"""
import configparser
import os
import pathlib
import sys
import urllib.parse
import xml.etree.ElementTree as ET


def uri_to_path(uri):
    """A file URI as absolute path bytes."""
    parts = urllib.parse.urlsplit(uri)
    if parts.scheme != "file" or parts.netloc not in ("", "localhost"):
        sys.exit("not a local file URI: " + uri)
    return os.path.normpath(urllib.parse.unquote_to_bytes(parts.path))


def path_to_absolute(path):
    """A path (bytes), relative ones taken from the play list's folder."""
    folder = os.path.dirname(os.path.abspath(sys.argv[2].encode()))
    return os.path.normpath(os.path.join(folder, path))


def read_m3u(data, utf8):
    if utf8:
        data = data.decode("utf-8")  # strict: broken text fails here
        lines, comment = data.splitlines(), "#"
    else:
        lines, comment = data.splitlines(), b"#"
    header = "#EXTM3U" if utf8 else b"#EXTM3U"
    if not lines or lines[0] != header:
        sys.exit("no #EXTM3U header")
    tracks, info = [], None
    for line in lines[1:]:
        text = line if utf8 else line.decode("latin-1")
        if text.startswith("#EXTINF:"):
            seconds, _, title = text[len("#EXTINF:"):].partition(",")
            info = (seconds, title)
        elif line.startswith(comment) or not line:
            continue
        else:
            if info is None:
                sys.exit("a track without #EXTINF")
            title = info[1] if utf8 else info[1].encode("latin-1").decode("utf-8", "surrogateescape")
            if utf8 and line.startswith("file://"):
                location = uri_to_path(line)
            else:
                location = path_to_absolute(line.encode("utf-8") if utf8 else line)
            tracks.append((location, title, "", info[0]))
            info = None
    return tracks


def read_pls(data):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.read_string(data.decode("latin-1"))
    section = parser["playlist"]
    if section["Version"] != "2":
        sys.exit("not version 2")
    tracks = []
    for n in range(1, int(section["NumberOfEntries"]) + 1):
        raw = lambda key: section[key + str(n)].encode("latin-1")
        tracks.append((path_to_absolute(raw("File")),
                       raw("Title").decode("utf-8", "surrogateescape"), "",
                       section["Length" + str(n)]))
    return tracks


def read_xspf(path):
    namespace = "{http://xspf.org/ns/0/}"
    root = ET.parse(path).getroot()
    if root.tag != namespace + "playlist" or root.get("version") != "1":
        sys.exit("not an XSPF playlist")
    base = pathlib.Path(os.path.abspath(path)).as_uri()
    tracks = []
    for track in root.iter(namespace + "track"):
        text = lambda name: track.findtext(namespace + name) or ""
        tracks.append((uri_to_path(urllib.parse.urljoin(base, text("location"))), text("title"), text("creator"),
                       text("duration")))
    return tracks


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as file:
        data = file.read()
    if kind == "xspf":
        tracks = read_xspf(path)
    elif kind == "pls":
        tracks = read_pls(data)
    else:
        tracks = read_m3u(data, kind == "m3u8")
    out = sys.stdout.buffer
    for location, title, creator, length in tracks:
        out.write(location + b"\0")
        for field in (title, creator, length):
            out.write(field.encode("utf-8", "surrogateescape") + b"\0")


main()
