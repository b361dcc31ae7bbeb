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

// Whether a place given to search can be searched, judged on the folder the walk takes for it
// (SearchRoot), so that the check and the walk never disagree: Missing when the place is blank,
// when nothing of that name exists or when it is no folder; Unreadable when it exists but
// cannot be listed or lies in one of the kernel's views (OnKernelView), which no search
// enters. The search window and korvalen-cli scan both ask it of the places a user names.
enum class FolderAccess { Readable, Missing, Unreadable };
FolderAccess CheckSearchPlace(std::string_view place);
