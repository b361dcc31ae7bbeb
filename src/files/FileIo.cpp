#include "files/FileIo.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#endif

namespace {

FileFaults& Faults() {
    static FileFaults faults;
    return faults;
}

int ReadFault(const std::string& path) {
    return Faults().OpenForReading ? Faults().OpenForReading(path) : 0;
}

int CreateFault(const std::string& folder) {
    return Faults().CreateInFolder ? Faults().CreateInFolder(folder) : 0;
}

// Appends what the stream gives after the bytes already in data; stops one byte past maxSize.
template <typename ReadFunction>
ReadStatus ReadRest(ReadFunction readSome, std::string& data, size_t maxSize) {
    char buffer[1 << 16];
    while (data.size() <= maxSize) {
        long count = readSome(buffer, sizeof buffer);
        if (count < 0)
            return ReadStatus::Failed;
        if (count == 0)
            return ReadStatus::Ok;
        data.append(buffer, size_t(count));
    }
    data.resize(maxSize);
    return ReadStatus::TooLarge;
}

}  // namespace

void SetFileFaultsForTesting(FileFaults faults) {
    Faults() = std::move(faults);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    FileContents contents = ReadRegularFile(path);
    if (contents.Status != ReadStatus::Ok)
        return std::nullopt;
    return std::move(contents.Data);
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FolderOf(const std::string& path) {
    size_t last = path.find_last_of(kPathSeparator == '/' ? "/" : "\\/");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

#ifndef _WIN32
namespace {

// Temporary files are named ".korvalen-<process id>-<six characters>", so that the next write
// in the folder can tell those of a process that is gone.
constexpr std::string_view kTempPrefix = ".korvalen-";

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Beyond the file size limit the system sends SIGXFSZ, which ends the program; ignored, the
// write fails with EFBIG like any other. A handler of the program's own stays.
void IgnoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGXFSZ, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
            current.sa_handler != SIG_DFL)
            return;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, nullptr);
    });
}

// The path with every link at its end followed: the file a write has to replace. A link that
// leads nowhere gives the path it names; a loop gives nothing.
std::optional<std::string> ResolveLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || size_t(length) == sizeof target)
            return std::nullopt;
        path = target[0] == '/' ? std::string(target, size_t(length))
                                : FolderOf(path) + std::string(target, size_t(length));
    }
    return std::nullopt;
}

std::string TempName(const std::string& folder) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 engine{std::random_device{}()};
    std::string name = folder + std::string(kTempPrefix) + std::to_string(getpid()) + "-";
    for (int i = 0; i < 6; ++i)
        name += kLetters[engine() % (sizeof kLetters - 1)];
    return name;
}

// A temporary file of this program that nothing will finish: its process is gone, or it has
// the name of an older version and is older than ten minutes.
bool IsStaleTemporary(const std::string& path, std::string_view name) {
    std::string_view rest = name.substr(kTempPrefix.size());
    size_t dash = rest.find('-');
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (dash == std::string_view::npos)
        return rest.size() == 6 && std::time(nullptr) - info.st_mtime > 600;
    if (dash == 0 || rest.size() != dash + 7 ||
        rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    pid_t pid = pid_t(std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10));
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, kTempPrefix.size()) != kTempPrefix)
            continue;
        std::string path = folder + std::string(name);
        if (IsStaleTemporary(path, name))
            ::unlink(path.c_str());
    }
    closedir(dir);
}

// An unnamed file in the folder where the system has them (nothing is left when the program
// is killed), otherwise a named one. name is empty for an unnamed file.
int OpenTemporary(const std::string& folder, bool unnamed, std::string& name) {
    if (int fault = CreateFault(folder)) {
        errno = fault;
        return -1;
    }
    name.clear();
#ifdef O_TMPFILE
    if (unnamed) {
        int fd =
            ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TempName(folder);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives an unnamed temporary file a name in the folder, so that it can be renamed over the
// target (a link cannot replace a file).
bool NameTemporary(int fd, const std::string& folder, std::string& name) {
    std::string source = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TempName(folder);
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return false;
}

mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteInPlace(const std::string& file, std::string_view data) {
    int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
#ifdef FALLOC_FL_KEEP_SIZE
    // The space is taken first, so that a full disk fails the write before a byte changes.
    if (ok && !data.empty() && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(data.size())) != 0)
        ok = errno == EOPNOTSUPP || errno == ENOSYS;
#endif
    // Written before it is cut, so that the file is never shorter than needed on the way.
    ok = ok && WriteAll(fd, data) && ftruncate(fd, off_t(data.size())) == 0 && fsync(fd) == 0;
    return (::close(fd) == 0) && ok;
}

enum class Outcome { Done, Failed, WriteInPlace, TryNamed };

// One attempt at the replacement; old is the file replaced (nullptr for a new file).
Outcome Replace(const std::string& file, std::string_view data, const struct stat* old,
                bool unnamed) {
    std::string folder = FolderOf(file);
    std::string name;
    int fd = OpenTemporary(folder, unnamed, name);
    // Only a folder that refuses new files (not a full disk) is a reason to write in place.
    if (fd < 0)
        return old && (errno == EACCES || errno == EPERM) ? Outcome::WriteInPlace : Outcome::Failed;
    bool ok = WriteAll(fd, data);
    if (ok && old && (old->st_uid != geteuid() || old->st_gid != getegid()) &&
        fchown(fd, old->st_uid, old->st_gid) != 0 &&
        faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0) {
        // Only the owner's own file keeps its owner: write into it.
        ::close(fd);
        if (!name.empty())
            ::unlink(name.c_str());
        return Outcome::WriteInPlace;
    }
    ok = ok && fchmod(fd, old ? old->st_mode & 07777 : NewFileMode()) == 0 && fsync(fd) == 0;
    if (ok && name.empty() && !NameTemporary(fd, folder, name)) {
        ::close(fd);
        return unnamed ? Outcome::TryNamed : Outcome::Failed;
    }
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(name.c_str(), file.c_str()) == 0;
    if (!ok) {
        if (!name.empty())
            ::unlink(name.c_str());
        return Outcome::Failed;
    }
    // The new name itself lasts only once the folder is on disk.
    int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
    return Outcome::Done;
}

}  // namespace

FileContents ReadRegularFile(const std::string& path, size_t maxSize) {
    FileContents result;
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        bool missing = path.empty() || errno == ENOENT || errno == ENOTDIR;
        result.Status = missing ? ReadStatus::Missing : ReadStatus::Failed;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.Status = ReadStatus::NotRegular;
        return result;
    }
    if (int fault = ReadFault(path)) {
        errno = fault;
        result.Status = ReadStatus::Failed;
        return result;
    }
    // Opened without waiting, and checked again: the name may have changed in between.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.Status = ReadStatus::Failed;
        return result;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.Status = ReadStatus::NotRegular;
        return result;
    }
    result.Data.reserve(std::min<size_t>(size_t(info.st_size), maxSize) + 1);
    result.Status = ReadRest(
        [fd](char* buffer, size_t size) -> long {
            ssize_t count;
            do
                count = ::read(fd, buffer, size);
            while (count < 0 && errno == EINTR);
            return long(count);
        },
        result.Data, maxSize);
    ::close(fd);
    if (result.Status == ReadStatus::Failed)
        result.Data.clear();
    return result;
}

bool WriteFileAtomically(const std::string& path, std::string_view data) {
    struct stat old {};
    if (stat(path.c_str(), &old) == 0 && !S_ISREG(old.st_mode))
        return false;
    std::optional<std::string> file = ResolveLinks(path);
    if (!file || file->empty())
        return false;
    bool replacing = stat(file->c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        return false;
    IgnoreFileSizeSignal();
    RemoveStaleTemporaries(FolderOf(*file));
    Outcome outcome = Replace(*file, data, replacing ? &old : nullptr, true);
    if (outcome == Outcome::TryNamed)
        outcome = Replace(*file, data, replacing ? &old : nullptr, false);
    if (outcome == Outcome::WriteInPlace)
        return WriteInPlace(*file, data);
    return outcome == Outcome::Done;
}

bool WriteOutputFile(const std::string& path, std::string_view data) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))
        return WriteFileAtomically(path, data);
    IgnoreFileSizeSignal();
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, data);
    return (::close(fd) == 0) && ok;
}
#else
FileContents ReadRegularFile(const std::string& path, size_t maxSize) {
    FileContents result;
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return result;
    if ((info.st_mode & S_IFMT) != S_IFREG) {
        result.Status = ReadStatus::NotRegular;
        return result;
    }
    std::FILE* file = ReadFault(path) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file) {
        result.Status = ReadStatus::Failed;
        return result;
    }
    result.Status = ReadRest(
        [file](char* buffer, size_t size) -> long {
            size_t count = std::fread(buffer, 1, size, file);
            return count == 0 && std::ferror(file) ? -1 : long(count);
        },
        result.Data, maxSize);
    std::fclose(file);
    return result;
}

bool WriteFileAtomically(const std::string& path, std::string_view data) {
    std::string temp = path + ".korvalen-tmp";
    std::FILE* file = CreateFault(FolderOf(path)) ? nullptr : std::fopen(temp.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // On the disk before it takes the old file's place, as fsync does elsewhere.
    ok = ok && std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    ok = (std::fclose(file) == 0) && ok;
    // MoveFileEx with MOVEFILE_REPLACE_EXISTING replaces atomically on NTFS.
    ok = ok && MoveFileExA(temp.c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

bool WriteOutputFile(const std::string& path, std::string_view data) {
    return WriteFileAtomically(path, data);
}
#endif
