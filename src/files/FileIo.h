#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whole-file reads and atomic replacements. Paths are bytes, exactly as the file system
// names them.

// The file's bytes, or nothing when it cannot be opened or read (a folder included).
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes data to a temporary file in the same folder and renames it over path, so that a
// failed or interrupted write leaves the old file whole. A new file gets the usual
// permissions; a replaced one keeps its own. Returns false (and leaves no temporary file
// behind) when any step fails.
bool WriteFileAtomically(const std::string& path, std::string_view data);

// True only for an existing regular file (or a link to one); a folder or "" gives false.
bool FileExists(const std::string& path);

// True for an existing folder.
bool DirectoryExists(const std::string& path);

// The folder part of a path, up to and including its last separator ("" when there is none).
std::string FolderOf(const std::string& path);

// The system's folder separator.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif
