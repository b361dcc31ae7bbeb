#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/FileIo.h"
#include "files/FileStamp.h"

// Remembered track lengths, kept in a file beside the track list, so that a time build does
// not measure the same file twice. A length is remembered with the file's size and time of
// last change and is used only while both still match; a changed file is measured again.
//
// The file: a line "KorvalenLengths 1", then one line per track, "MS SIZE MODIFIED PATH" (three
// decimal numbers and the path's bytes up to the line's end; a path holds no CR or LF), then
// "end COUNT". Lines end with LF. A file that breaks any of this is damaged: it is ignored as
// a whole, and the next save writes a sound one. So is a length of 0, a negative number, a
// length past kLongestTrackMs, and a file longer than kMaxLengthCacheFileSize, which a save
// never writes: the entries looked at longest ago (remembered, or found to exist) give way
// first. Lines go in that order, the one looked at longest ago first.

inline constexpr const char* kLengthCacheFileName = "LengthCache.dat";
// About a million tracks with paths of usual length.
inline constexpr size_t kMaxLengthCacheFileSize = size_t(128) << 20;
// How many entries an update looks up on the disk, so that the files that are gone leave the
// cache: a few milliseconds however large the cache (all of it would take seconds at a
// million tracks, with the lock held).
inline constexpr size_t kCacheChecksPerUpdate = 2000;

class LengthCache {
public:
    using MeasureFunction = std::function<int64_t(const std::string& path)>;
    using StampFunction = std::function<std::optional<FileStamp>(const std::string& path)>;

    using ExistsFunction = std::function<bool(const std::string& path)>;

    // The cache in the file at path; empty when the file is missing or damaged. Never throws.
    static LengthCache Load(const std::string& path);
    // Replaces the file atomically; false when it cannot be written.
    bool Save(const std::string& path) const;
    // Writes what this cache learnt since it was loaded into the file at path: the file is
    // read anew, the lengths remembered since added, the files found gone since dropped, and
    // the file written, all under a lock (FileLock on path + ".lock"), so that builds that end
    // at the same moment in two copies of the program each keep what they measured. Of the
    // other entries, the kCacheChecksPerUpdate looked at longest ago are looked up on the disk
    // as well: those whose file no longer exists are dropped, so that in time every file that
    // is gone leaves the cache, even one no track list names any more. False when the file
    // cannot be written.
    bool Update(const std::string& path, const ExistsFunction& exists = FileExists) const;

    // The file's text and back; nothing for a damaged text. The text is never longer than
    // maxSize: the entries looked at longest ago give way first.
    std::string Format(size_t maxSize = kMaxLengthCacheFileSize) const;
    static std::optional<LengthCache> Parse(std::string_view text);

    // The remembered length of the file at path if its stamp still matches.
    std::optional<int64_t> Find(const std::string& path, const FileStamp& stamp) const;
    void Remember(const std::string& path, const FileStamp& stamp, int64_t ms);
    // Every length remembered, in no particular order.
    void ForEach(const std::function<void(const std::string& path, const FileStamp& stamp,
                                          int64_t ms)>& visit) const {
        for (const auto& [path, entry] : entries_)
            visit(path, entry.Stamp, entry.Ms);
    }
    // Whether anything was remembered or found gone since loading.
    bool Changed() const { return changed_; }
    size_t Size() const { return entries_.size(); }

    // A length function for the builder: answers from the cache and measures (and remembers)
    // the rest. Lengths of 0 (unreadable files) are not remembered; a remembered file that is
    // gone is forgotten. The cache must outlive it.
    MeasureFunction Measuring(MeasureFunction measure, StampFunction stamp = StampOf);

private:
    struct Entry {
        FileStamp Stamp;
        int64_t Ms = 0;
        uint64_t Order = 0;       // when it was last looked at: the longer ago, the smaller
        bool Remembered = false;  // since loading
    };
    // Looks up the files of the entries looked at longest ago: drops those that are gone, and
    // puts the others last.
    void CheckOldest(size_t count, const ExistsFunction& exists);

    std::unordered_map<std::string, Entry> entries_;
    std::vector<std::string> gone_;  // remembered files found gone since loading
    uint64_t nextOrder_ = 0;
    bool changed_ = false;
};
