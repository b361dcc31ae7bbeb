#include "files/ProgramLocations.h"

#include <cerrno>
#include <cstdlib>

#include "files/FileIo.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The data folder of the install prefix, relative to it; the executable is in a folder one
// level below the prefix (bin).
#ifndef KORVALEN_INSTALL_DATADIR
#define KORVALEN_INSTALL_DATADIR "share"
#endif

namespace {

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != kPathSeparator && folder.back() != '/')
        folder.push_back(kPathSeparator);
    return folder;
}

// The text with each "/" turned into the system's separator.
std::string NativeSeparators(std::string text) {
    for (char& c : text)
        if (c == '/')
            c = kPathSeparator;
    return text;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

#ifdef _WIN32

// Access rights decide on Windows, which a mode check cannot show: a file is made and removed.
bool CanWriteFolder(const std::string& folder) {
    std::string probe = (folder.empty() ? std::string(".\\") : folder) + "korvalen-" +
                        std::to_string(GetCurrentProcessId()) + ".tmp";
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

bool MakeOneFolder(const std::string& folder) {
    return CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

#else

bool CanWriteFolder(const std::string& folder) {
    return access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

bool MakeOneFolder(const std::string& folder) {
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty())
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback in home.
std::string BaseFolder(const char* variable, const char* fallbackInHome) {
    std::string folder = Environment(variable);
    if (IsAbsolute(folder))
        return WithSeparator(folder);
    return WithSeparator(HomeFolder()) + fallbackInHome;
}

#endif

}  // namespace

std::string InstalledDataDir(const std::string& appDir) {
    std::string folder = appDir;
    while (!folder.empty() && (folder.back() == kPathSeparator || folder.back() == '/'))
        folder.pop_back();
    std::string prefix = FolderOf(folder);
    if (prefix.empty())
        return std::string();
    return prefix + NativeSeparators(KORVALEN_INSTALL_DATADIR "/korvalen/");
}

bool IsPortableFolder(const std::string& appDir) {
    if (FileExists(appDir + kSettingsFileName))
        return true;
    std::string installed = InstalledDataDir(appDir);
    if (!installed.empty() && DirectoryExists(installed))
        return false;
    return CanWriteFolder(appDir);
}

UserFolders UserFoldersFromEnvironment() {
#ifdef _WIN32
    std::string folder = WithSeparator(Environment("APPDATA")) + "Korvalen\\";
    return {folder, folder};
#else
    return {BaseFolder("XDG_CONFIG_HOME", ".config/") + "korvalen/",
            BaseFolder("XDG_DATA_HOME", ".local/share/") + "korvalen/"};
#endif
}

ProgramLocations ResolveProgramLocations(const std::string& executablePath, bool portable,
                                         const UserFolders& user) {
    ProgramLocations locations;
    locations.AppDir = FolderOf(executablePath);
    locations.Portable = portable;
    locations.SettingsDir = portable ? locations.AppDir : user.ConfigDir;
    locations.DataDir = portable ? locations.AppDir : user.DataDir;
    locations.LanguageDir = locations.AppDir + "Language" + kPathSeparator;
    std::string installed = InstalledDataDir(locations.AppDir);
    if (!DirectoryExists(locations.LanguageDir) && !installed.empty() &&
        DirectoryExists(installed + "Language"))
        locations.LanguageDir = installed + "Language" + kPathSeparator;
    return locations;
}

std::string ExecutablePath() {
#ifdef _WIN32
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return std::string();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // cut short: a longer name than the buffer
    }
#else
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length <= 0)
            return std::string();
        if (size_t(length) < path.size()) {
            path.resize(size_t(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
#endif
}

ProgramLocations ProgramLocationsFor(const std::string& executablePath) {
    return ResolveProgramLocations(executablePath, IsPortableFolder(FolderOf(executablePath)),
                                   UserFoldersFromEnvironment());
}

bool MakeUserFolder(const std::string& folder) {
    if (folder.empty())
        return false;
    // Each folder on the way down, from the first separator after the root on.
    for (size_t at = folder.find_first_of("/\\", 1); at != std::string::npos;
         at = folder.find_first_of("/\\", at + 1)) {
        if (at > 0 && folder[at - 1] == ':')
            continue;  // a drive's root
        MakeOneFolder(folder.substr(0, at));
    }
    MakeOneFolder(folder);
    return DirectoryExists(folder);
}
