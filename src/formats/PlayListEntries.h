#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Taking tracks out of a play list this program wrote, without writing it anew: every other
// entry keeps its bytes (its title and length as they were read then) and its place in the
// order. The format is told by the play list's extension, and where that leaves it open (.m3u
// is plain or extended M3U; korvalen-cli writes a name without one in the format asked for) by
// the bytes.

struct TrimmedPlayList {
    std::string Bytes;
    size_t Kept = 0;     // entries left
    size_t Dropped = 0;  // entries taken out
};

// The play list at playListPath, whose bytes are given, without the entries that name any of
// tracks (paths as they were given to the writer, with relativePaths as it was asked for).
// Nothing when the bytes are not a play list as FormatPlayList writes one (changed since, or
// not written by this program).
std::optional<TrimmedPlayList> PlayListWithout(const std::string& playListPath,
                                               std::string_view bytes,
                                               const std::vector<std::string>& tracks,
                                               bool relativePaths);
