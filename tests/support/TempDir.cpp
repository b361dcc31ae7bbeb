#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "files/FileIo.h"

#ifdef _WIN32
#include <windows.h>
#endif

TempDir::TempDir() {
#ifdef _WIN32
    // A native path: drive letter and backslashes.
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    for (unsigned attempt = 0; path_.empty(); ++attempt) {
        std::string path = std::string(base, length) + "korvalen-test-" +
                           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        if (CreateDirectoryA(path.c_str(), nullptr))
            path_ = path + "\\";
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot make a temporary folder");
    }
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvalen-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern + "/";
#endif
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests make folders read-only; give the owner its rights back so that all can go.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view name) const {
    return path_ + Native(std::string(name));
}

std::string Native(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = kPathSeparator;
    return path;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write test file " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::string ReadBytes(const std::string& path) {
    std::optional<std::string> data = ReadWholeFile(path);
    if (!data)
        throw std::runtime_error("cannot read test file " + path);
    return *data;
}
