// What the core built without libmpg123 and TagLib lacks: MPEG audio lengths (0, their length
// cannot be read) and tags (none). Every other reader, and the one choice of reader by the
// file's content, is the core's own (TrackLength.cpp).
#include <optional>

#include "tracks/FileBlocks.h"
#include "tracks/TrackLength.h"
#include "tracks/TrackTags.h"

int64_t MpegLength(FileBlocks&) {
    return 0;
}

int64_t MpegLength(const std::string&) {
    return 0;
}

// Without TagLib no tags are read: titles come from the file names and no artist is known.
std::optional<TrackTags> ReadTrackTags(const std::string&) {
    return std::nullopt;
}

std::string ReadArtist(const std::string&) {
    return {};
}
