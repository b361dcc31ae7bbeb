#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "files/FileStamp.h"

// The track lengths that earlier versions of the program remembered in a file beside the track
// list, so that a time build did not measure the same file twice. The track index keeps them
// now: the file is only read, once, to carry its lengths into the index (DrawFiles). A length
// was remembered with the file's size and time of last change, and holds only while both still
// match.
//
// The file: a line "KorvalenLengths 1", then one line per track, "MS SIZE MODIFIED PATH" (three
// decimal numbers and the path's bytes up to the line's end; a path holds no CR or LF), then
// "end COUNT". Lines end with LF. A file that breaks any of this is damaged and is ignored as a
// whole. So is a length of 0, a negative number, a length past kLongestTrackMs, and a file
// longer than kMaxLengthCacheFileSize.

inline constexpr const char* kLengthCacheFileName = "LengthCache.dat";
// About a million tracks with paths of usual length.
inline constexpr size_t kMaxLengthCacheFileSize = size_t(128) << 20;

class LengthCache {
public:
    // The lengths in the file at path; none when the file is missing or damaged. Never throws.
    static LengthCache Load(const std::string& path);
    // The lengths of the file's text; nothing for a damaged text.
    static std::optional<LengthCache> Parse(std::string_view text);

    // Every length remembered, in no particular order.
    void ForEach(const std::function<void(const std::string& path, const FileStamp& stamp,
                                          int64_t ms)>& visit) const {
        for (const auto& [path, entry] : entries_)
            visit(path, entry.Stamp, entry.Ms);
    }
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        FileStamp Stamp;
        int64_t Ms = 0;
    };
    std::unordered_map<std::string, Entry> entries_;
};
