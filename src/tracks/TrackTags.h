#pragma once

#include <optional>
#include <string>

// The artist and title that a music file's tags name, as UTF-8; either may be empty.
struct TrackTags {
    std::string Artist;
    std::string Title;
};

// The tags of the file at path (bytes, as the file system names it): ID3v2, APE and ID3v1 of
// MPEG files, the id3 and LIST/INFO chunks of wave files, the content description of ASF
// (WMA), the Vorbis comments of FLAC, Ogg Vorbis, Opus and Speex, MP4 items; the form is told
// by the file's first bytes, its extension breaking ties. TagLib decodes the fields, given
// only a copy of them that a bounded walk of the file's headers made (TagCopies.h), so that any
// file costs little more than its headers' size. Nothing when the file cannot be opened, or
// names no form and holds no tag at its end. The file is opened for reading only. Never
// throws, treats the file as untrusted and may be called from any thread.
std::optional<TrackTags> ReadTrackTags(const std::string& path);

// The artist named in a music file's tags, trimmed; "" when the file has none or cannot be
// read. Never throws; any thread.
std::string ReadArtist(const std::string& path);

// Keeps TagLib from reporting damaged files on standard error; call before TagLib reads a file.
void SilenceTagLib();
