#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What tells one state of a file from another, for what is remembered about a file (its
// length, its tags) while it stays as it was.
struct FileStamp {
    int64_t Size = 0;
    int64_t Modified = 0;  // the file system's time of last change, in its own units
    bool operator==(const FileStamp&) const = default;
};

// The stamp of an existing regular file (or what a link leads to); nothing for anything else.
std::optional<FileStamp> StampOf(const std::string& path);
