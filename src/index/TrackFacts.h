#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/FileStamp.h"
#include "tracks/TrackTags.h"

// What the track index keeps of a music file: its stamp, playing length, tags and kind.
struct TrackFacts {
    FileStamp Stamp;
    int64_t LengthMs = 0;  // 0 when it cannot be read
    TrackTags Tags;
    std::string Kind;  // the kind's name (FileKinds), "" for a name of no kind
};

// The rating of the tags in whole stars from 1 to 5, 0 when the file is not rated (or rated
// none), as the index keeps it and a query asks for it.
int StarsOf(const TrackTags& tags);

// Reads them from the file at path (lengths and tags as the readers give them); nothing when
// path names no regular file. Never throws; any thread.
std::optional<TrackFacts> ReadTrackFacts(const std::string& path);
