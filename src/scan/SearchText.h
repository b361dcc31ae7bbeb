#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/FileIo.h"

// Field number index (from 0) of text split at separator. Fields are taken as they stand
// (not trimmed); every field past the last one is empty.
std::string GetToken(std::string_view text, char separator, int index);

// The roots of a drive text such as "C:\; D:\; ": the fields before the first empty one,
// leaving out fields that are exactly "drive". Fields are not trimmed here (the scanner
// trims each root).
std::vector<std::string> DriveRoots(std::string_view driveText);

// The width in pixels of a text as it would be shown.
using TextWidth = std::function<int(std::string_view)>;

// A folder path made to fit limit pixels: whole when it fits, otherwise its part up to the
// second separator, then "..." and a separator, then as many whole trailing folder names as
// fit. When nothing fits, the head followed by "..." and a separator is given anyway.
std::string ShortenPath(const std::string& path, int limit, const TextWidth& width,
                        char separator = kPathSeparator);

// Whether a folder given as a place to search can be read: Missing when nothing of that
// name exists or it is no folder, Unreadable when it exists but cannot be listed or lies in
// one of the kernel's views (OnKernelView), which no search enters.
enum class FolderAccess { Readable, Missing, Unreadable };
FolderAccess CheckFolder(const std::string& path);
