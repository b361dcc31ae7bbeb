#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The small record a copy out keeps in its folder of the files it put there, so that the next
// fill of the same stick can tell its own files from the user's: it removes or keeps only files
// the record names and that are still as the copy left them, and never touches any other.
//
// The record is a text file, .korvalen-copied in the folder, written atomically: a first line
// that names it, then one line a file, fields separated by tabs, with "%", tabs and line
// breaks written as %XX:
//   root  <folder of the tracks the places were taken below>
//   list  <play list> <size> <time>
//   file  <place> <size> <time> <track it is a copy of>
// Places are relative to the folder with "/" between names; sizes in bytes; times the time of
// last change in nanoseconds since 1970, or "-" for a copy that was planned but not yet known
// to be whole when the record was written (a copy that was stopped by a kill or a pulled
// stick): the next fill counts such a file as its own only when it holds the track's bytes.
// A line that cannot be read is passed over: what it named counts as the user's.

inline constexpr const char* kCopyRecordName = ".korvalen-copied";

struct CopiedFile {
    std::string Place;  // relative to the folder, '/' between names
    int64_t Size = 0;
    std::optional<int64_t> Time;  // nanoseconds; nothing while the copy was not yet whole
    std::string Source;           // the track (absolute); empty for the play list
    bool operator==(const CopiedFile&) const = default;
};

struct CopyRecord {
    std::string Root;
    std::optional<CopiedFile> PlayList;
    std::vector<CopiedFile> Files;  // in the play list's order
    bool operator==(const CopyRecord&) const = default;
};

std::string CopyRecordText(const CopyRecord& record);
CopyRecord ParseCopyRecord(const std::string& text);

// The record of folder (ending in a separator) as it is read; empty when there is none or it
// cannot be read.
CopyRecord ReadCopyRecord(const std::string& folder);
// Replaces the record atomically (an empty one removes it); false when it cannot be written.
bool WriteCopyRecord(const std::string& folder, const CopyRecord& record);

// The path of a place (relative, '/' between names) in folder.
std::string PlaceIn(const std::string& folder, const std::string& place);

// The time of last change of a regular file, in nanoseconds since 1970; nothing for anything
// else.
struct CopyStamp {
    int64_t Size = 0;
    int64_t Time = 0;
};
std::optional<CopyStamp> CopyStampOf(const std::string& path);

// Whether the folders on the way to a place are folders of folder itself, not links that lead
// elsewhere: a record comes from the stick and is not trusted to say where a removal goes.
bool LiesInFolder(const std::string& folder, const std::string& place);

// Whether the file at path is still the copy the record names: the same size and time (within
// the two seconds FAT keeps times to), or, for a copy not known to be whole, the bytes of its
// track.
bool IsUnchangedCopy(const std::string& path, const CopiedFile& file);

// The record of folder with only the files still there unchanged (the play list too), each
// lying in the folder itself.
CopyRecord CheckedCopyRecord(const std::string& folder);
