/*
 * Takes size and last write time through the error_code overloads, so a file that vanishes between
 * the three queries gives no stamp instead of an exception.
 */
#include "files/FileStamp.h"

#include <filesystem>
#include <system_error>

#include "files/CodePages.h"

std::optional<FileStamp> StampOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = FileSystemPath(path);
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    auto size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    auto modified = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return FileStamp{int64_t(size), int64_t(modified.time_since_epoch().count())};
}
