#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "files/FileIo.h"

// Remembered track lengths, kept in a file beside the track list, so that a time build does
// not measure the same file twice. A length is remembered with the file's size and time of
// last change and is used only while both still match; a changed file is measured again.
//
// The file: a line "KorvalenLengths 1", then one line per track, "MS SIZE MODIFIED PATH" (three
// decimal numbers and the path's bytes up to the line's end; a path holds no CR or LF), then
// "end COUNT". Lines end with LF. A file that breaks any of this is damaged: it is ignored as
// a whole, and the next save writes a sound one. So is a length of 0, a negative number, a
// length past kLongestTrackMs, and a file longer than kMaxLengthCacheFileSize, which a save
// never writes: the lengths remembered longest ago give way first. Lines go oldest first.

inline constexpr const char* kLengthCacheFileName = "LengthCache.dat";
// About a million tracks with paths of usual length.
inline constexpr size_t kMaxLengthCacheFileSize = size_t(128) << 20;

// What tells one state of a file from another.
struct FileStamp {
    int64_t Size = 0;
    int64_t Modified = 0;  // the file system's time of last change, in its own units
    bool operator==(const FileStamp&) const = default;
};

// The stamp of an existing regular file; nothing for anything else.
std::optional<FileStamp> StampOf(const std::string& path);

class LengthCache {
public:
    using MeasureFunction = std::function<int64_t(const std::string& path)>;
    using StampFunction = std::function<std::optional<FileStamp>(const std::string& path)>;

    using ExistsFunction = std::function<bool(const std::string& path)>;

    // The cache in the file at path; empty when the file is missing or damaged. Never throws.
    static LengthCache Load(const std::string& path);
    // Replaces the file atomically; false when it cannot be written.
    bool Save(const std::string& path) const;
    // Writes what this cache remembered since it was loaded into the file at path: the file
    // is read anew, these lengths added, the entries whose file no longer exists dropped, and
    // the file written, all under a lock (FileLock on path + ".lock"), so that builds that end
    // at the same moment in two copies of the program each keep what they measured. False
    // when the file cannot be written.
    bool Update(const std::string& path, const ExistsFunction& exists = FileExists) const;

    // The file's text and back; nothing for a damaged text.
    std::string Format() const;
    static std::optional<LengthCache> Parse(std::string_view text);

    // The remembered length of the file at path if its stamp still matches.
    std::optional<int64_t> Find(const std::string& path, const FileStamp& stamp) const;
    void Remember(const std::string& path, const FileStamp& stamp, int64_t ms);
    // Whether anything was remembered since loading.
    bool Changed() const { return changed_; }
    size_t Size() const { return entries_.size(); }

    // A length function for the builder: answers from the cache and measures (and remembers)
    // the rest. Lengths of 0 (unreadable files) are not remembered. The cache must outlive it.
    MeasureFunction Measuring(MeasureFunction measure, StampFunction stamp = StampOf);

private:
    struct Entry {
        FileStamp Stamp;
        int64_t Ms = 0;
        uint64_t Order = 0;       // when it was remembered: the older, the smaller
        bool Remembered = false;  // since loading
    };
    std::unordered_map<std::string, Entry> entries_;
    uint64_t nextOrder_ = 0;
    bool changed_ = false;
};
