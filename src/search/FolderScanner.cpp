#include "search/FolderScanner.h"

#include <cerrno>
#include <cstring>

#include "files/FileIo.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The extension compared case-blind with a lower-case one, without building a string:
// the walk calls this for every file it meets.
bool ExtensionIs(std::string_view extension, std::string_view lower) {
    if (extension.size() != lower.size())
        return false;
    for (size_t i = 0; i < lower.size(); ++i)
        if (LowerAscii(extension[i]) != lower[i])
            return false;
    return true;
}

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

bool SearchKinds::Matches(std::string_view fileName) const {
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string_view extension = fileName.substr(dot);
    // The kinds are compared in this order: CDA, WAV, WMA, MID, MPEG.
    if (Has(SearchKind::Cda) && ExtensionIs(extension, ".cda"))
        return true;
    if (Has(SearchKind::Wav) && ExtensionIs(extension, ".wav"))
        return true;
    if (Has(SearchKind::Wma) && ExtensionIs(extension, ".wma"))
        return true;
    if (Has(SearchKind::Mid) && ExtensionIs(extension, ".mid"))
        return true;
    if (Has(SearchKind::Mpeg)) {
        for (std::string_view mpeg : {".mp3", ".mp2", ".mp1"})
            if (ExtensionIs(extension, mpeg))
                return true;
    }
    return false;
}

std::string LowerExtension(std::string_view fileName) {
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string extension(fileName.substr(dot));
    for (char& c : extension)
        c = LowerAscii(c);
    return extension;
}

std::string TrimRoot(std::string_view root) {
    while (!root.empty() && IsBlankOrControl(root.front()))
        root.remove_prefix(1);
    while (!root.empty() && IsBlankOrControl(root.back()))
        root.remove_suffix(1);
    return std::string(root);
}

FolderScanner::FolderScanner(SearchKinds kinds, Events events, const std::atomic<bool>* stop)
    : kinds_(kinds), events_(std::move(events)), stop_(stop) {}

void FolderScanner::ScanRoots(const std::vector<std::string>& roots) {
    for (const std::string& root : roots)
        ScanRoot(root);
}

void FolderScanner::ScanRoot(std::string_view root) {
    // After a stop each remaining root would end at its first entry without reporting
    // anything, so it is not opened at all.
    if (StopRequested())
        return;
    std::string path = TrimRoot(root);
    if (path.empty())
        return;
    if (path.back() != kPathSeparator)
        path.push_back(kPathSeparator);
    path.reserve(4096);
    ScanFolder(path);
}

void FolderScanner::Visit(std::string& path, const char* name, bool isFolder, bool isLink) {
    if (++entriesSinceProgress_ >= kProgressInterval) {
        entriesSinceProgress_ = 0;
        if (events_.Progress)
            events_.Progress();
    }
    if (isFolder) {
        if (events_.FolderEntered)
            events_.FolderEntered(path);
        path.push_back(kPathSeparator);
        ScanFolder(path);
        return;
    }
    if (!kinds_.Matches(name))
        return;
    if (isLink && DirectoryExists(path))
        return;  // a link to a folder named like a track
    ++foundCount_;
    if (events_.FileFound)
        events_.FileFound(path);
}

#ifdef _WIN32

namespace {

// Track lists and play lists hold one path per line, so a name with a line break in it could
// only come back as two broken lines.
bool HasLineBreak(const wchar_t* name) {
    return wcspbrk(name, L"\r\n") != nullptr;
}

// Paths are bytes in the system's ANSI code page, as elsewhere in the program.
std::wstring Widen(const std::string& text) {
    int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Empty when the code page cannot spell the name: a path with a stand-in character such as "?"
// would name no file at all.
std::string Narrow(const wchar_t* text) {
    BOOL lost = FALSE;
    int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &lost);
    if (length <= 1 || lost)
        return {};
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, narrow.data(), length, nullptr,
                        nullptr);
    narrow.pop_back();  // the terminating NUL
    return narrow;
}

}  // namespace

void FolderScanner::ScanFolder(std::string& path) {
    const size_t base = path.size();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(Widen(path + "*.*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (data.cFileName[0] == L'.' || HasLineBreak(data.cFileName))
            continue;
        if (StopRequested())
            break;
        const DWORD attributes = data.dwFileAttributes;
        const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                            (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                             data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
        if (isFolder && isLink)
            continue;  // symbolic links and junctions are not followed
        std::string name = Narrow(data.cFileName);
        if (name.empty())
            continue;  // not to be reached through the code page
        path.append(name);
        Visit(path, name.c_str(), isFolder, false);
        path.resize(base);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

void LowerCurrentThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

#else

namespace {

// For file systems that do not give the entry's type with its name.
unsigned char EntryType(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(info.st_mode))
        return DT_DIR;
    if (S_ISLNK(info.st_mode))
        return DT_LNK;
    return DT_REG;
}

}  // namespace

void FolderScanner::ScanFolder(std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    const size_t base = path.size();
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // A name with a line break could only come back from a track list as two broken lines.
        if (name[0] == '.' || std::strpbrk(name, "\n\r"))
            continue;
        if (StopRequested())
            break;
        path.append(name);
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN)
            type = EntryType(path);
        Visit(path, name, type == DT_DIR, type == DT_LNK);
        path.resize(base);
    }
    closedir(dir);
}

void LowerCurrentThreadPriority() {
#ifdef __linux__
    // On Linux a thread has a nice value of its own. Five steps lower leaves the walk about a
    // third of the share of a normal thread when the processor is busy.
    constexpr int kLowerBy = 5;
    const id_t thread = static_cast<id_t>(gettid());
    errno = 0;
    int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, current + kLowerBy);
#endif
}

#endif
