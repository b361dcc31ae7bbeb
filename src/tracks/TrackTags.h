#pragma once

#include <optional>
#include <string>

// The artist and title that a music file's tags name, as UTF-8; either may be empty.
struct TrackTags {
    std::string Artist;
    std::string Title;
};

// The tags of the file at path (bytes, as the file system names it), read with TagLib (ID3,
// ASF, RIFF INFO, Vorbis comments of FLAC, Ogg Vorbis and Opus, MP4 items); nothing when the
// file cannot be opened or TagLib knows no tags for its kind. The file is opened for reading
// only. Never throws, treats the file as untrusted and may be called from any thread.
std::optional<TrackTags> ReadTrackTags(const std::string& path);

// The artist named in a music file's tags, trimmed; "" when the file has none or cannot be
// read. Never throws; any thread.
std::string ReadArtist(const std::string& path);

// Keeps TagLib from reporting damaged files on standard error; call before TagLib reads a file.
void SilenceTagLib();
