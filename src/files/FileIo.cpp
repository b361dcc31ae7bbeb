#include "files/FileIo.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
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
    return CanNameFile(path) && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return CanNameFile(path) && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FolderOf(const std::string& path) {
    size_t last = path.find_last_of(kPathSeparator == '/' ? "/" : "\\/");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

#ifdef _WIN32

namespace {

// The length of a full path's root with its separator: a drive's top (C:, then \) or a
// share's (two separators, the server, the share, then one more).
size_t RootLength(const std::string& full) {
    if (full.size() >= 2 && full[1] == ':')
        return std::min<size_t>(3, full.size());
    size_t end = 2;  // past the two separators, then past the server's name and the share's
    for (int part = 0; part < 2 && end < full.size(); ++part)
        end = std::min(full.find_first_of("\\/", end), full.size()) + 1;
    return std::min(end, full.size());
}

}  // namespace

std::string MakeAbsolute(std::string_view path) {
    std::string given(path);
    if (given.size() == 2 && given[1] == ':')
        given.push_back('\\');
    const DWORD length = GetFullPathNameA(given.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return given;
    std::string full(length, '\0');
    const DWORD written = GetFullPathNameA(given.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return given;
    full.resize(written);
    // "music\" names the folder "music", as on Linux; only a root keeps its separator.
    while (full.size() > RootLength(full) && (full.back() == '\\' || full.back() == '/'))
        full.pop_back();
    return full;
}

#else

std::string MakeAbsolute(std::string_view path) {
    std::string full;
    if (path.empty() || path.front() != '/') {
        char* current = getcwd(nullptr, 0);
        if (!current)
            return std::string(path);
        full = current;
        std::free(current);
        full.push_back('/');
    }
    full.append(path);
    std::vector<std::string_view> parts;
    for (size_t start = 0; start < full.size();) {
        size_t end = std::min(full.find('/', start), full.size());
        const std::string_view part = std::string_view(full).substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normal;
    for (std::string_view part : parts) {
        normal.push_back('/');
        normal.append(part);
    }
    return normal.empty() ? std::string("/") : normal;
}

#endif

bool WriteToStandardOutput(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
}

bool WriteToDescriptor(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
#ifdef _WIN32
        const int count =
            _write(fd, bytes.data(), unsigned(std::min<size_t>(bytes.size(), INT_MAX)));
#else
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
#endif
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(size_t(count));
    }
    return true;
}

int64_t OpenFileSize(std::FILE* file) {
#ifdef _WIN32
    const int64_t at = _ftelli64(file);
    const int64_t size = _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
    return at >= 0 && _fseeki64(file, at, SEEK_SET) == 0 ? size : -1;
#else
    struct stat info {};
    return fstat(fileno(file), &info) == 0 ? int64_t(info.st_size) : -1;
#endif
}

size_t ReadFileAt(std::FILE* file, int64_t offset, void* into, size_t count, bool& error) {
    char* at = static_cast<char*>(into);
    size_t done = 0;
    while (done < count) {
        // A read of at most 1 GiB at a time, which every system takes whole.
        const size_t step = std::min(count - done, size_t(1) << 30);
#ifdef _WIN32
        OVERLAPPED where{};
        const uint64_t position = uint64_t(offset) + done;
        where.Offset = DWORD(position);
        where.OffsetHigh = DWORD(position >> 32);
        DWORD got = 0;
        if (!ReadFile(HANDLE(_get_osfhandle(_fileno(file))), at + done, DWORD(step), &got,
                      &where)) {
            error = GetLastError() != ERROR_HANDLE_EOF;
            break;
        }
#else
        const ssize_t got = pread(fileno(file), at + done, step, off_t(offset + int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = true;
            break;
        }
#endif
        if (got == 0)
            break;
        done += size_t(got);
    }
    return done;
}

bool SeekFile(std::FILE* file, int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
#endif
}

namespace {

// Temporary files are named ".korvalen-<process id>-<six letters or digits>.tmp", so that the
// next write in the folder can tell those of a process that is gone, and no name a person
// gives a file of their own is taken for one.
constexpr std::string_view kTempPrefix = ".korvalen-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kTempLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTempRandomLength = 6;

// A decimal number as the system writes one: digits only, no leading zero.
std::optional<int> DecimalNumber(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

int ProcessId() {
#ifdef _WIN32
    return int(GetCurrentProcessId());
#else
    return int(getpid());
#endif
}

std::string TempName(const std::string& folder) {
    thread_local std::mt19937 engine{std::random_device{}()};
    std::string name = folder + std::string(kTempPrefix) + std::to_string(ProcessId()) + "-";
    for (size_t i = 0; i < kTempRandomLength; ++i)
        name += kTempLetters[engine() % kTempLetters.size()];
    return name + std::string(kTempSuffix);
}

// The process that made a file named exactly as TempName names them; nothing for any other
// name.
std::optional<int> TemporaryOwner(std::string_view name) {
    if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix))
        return std::nullopt;
    std::string_view rest =
        name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
    size_t dash = rest.find('-');
    if (dash == std::string_view::npos || rest.size() != dash + 1 + kTempRandomLength ||
        rest.substr(dash + 1).find_first_not_of(kTempLetters) != std::string_view::npos)
        return std::nullopt;
    std::optional<int> pid = DecimalNumber(rest.substr(0, dash));
    if (!pid || *pid == 0)
        return std::nullopt;
    return pid;
}

}  // namespace

#ifndef _WIN32
namespace {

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

// Whether folder holds the open descriptors of a process (/proc/<pid>/fd, its threads' fd
// folders, /proc/self/fd): true for this process's own, false for another's, nothing for any
// other folder. Their entries stand for open files and pipes; the text a link there reads
// names no file to replace.
std::optional<bool> IsOwnDescriptorFolder(std::string_view folder) {
    if (!folder.starts_with("/proc/") || !folder.ends_with("/fd"))
        return std::nullopt;
    std::string_view owner = folder.substr(6, folder.size() - 9);
    if (owner == "self" || owner == "thread-self")
        return true;
    size_t slash = owner.find('/');
    std::optional<int> pid = DecimalNumber(owner.substr(0, slash));
    if (!pid)
        return std::nullopt;
    if (slash != std::string_view::npos &&
        (owner.substr(slash, 6) != "/task/" || !DecimalNumber(owner.substr(slash + 6))))
        return std::nullopt;
    return *pid == getpid();
}

// The kernel's protected_symlinks rule: a link in a folder that everyone may write to and that
// has the sticky bit is followed only when it belongs to the caller or to the folder's owner.
bool MayFollowLink(const std::string& folder, const struct stat& link) {
    if (link.st_uid == geteuid())
        return true;
    struct stat info {};
    if (stat(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (info.st_mode & shared) != shared || info.st_uid == link.st_uid;
}

// Puts the parts of path on the stack, its first part last ("" and "." left out).
void PushParts(std::vector<std::string>& stack, std::string_view path) {
    size_t end = path.size();
    while (end > 0) {
        size_t slash = path.rfind('/', end - 1);
        size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            stack.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        end = slash;
    }
}

// The folder above done, a path without links ("" is the current folder).
std::string ParentOf(const std::string& done) {
    if (done.empty() || done == ".." || done.ends_with("/.."))
        return done.empty() ? ".." : done + "/..";
    size_t slash = done.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : done.substr(0, slash);
}

// Where a path leads: a path with no link left in it (its last part need not exist), or one
// of this process's open descriptors; neither for a link the rule forbids, a loop, or another
// process's descriptor.
struct LinkEnd {
    std::optional<std::string> Path;
    std::optional<int> Descriptor;
};

// Follows every link in path, as the system does when it opens the path, but only where
// MayFollowLink allows it.
LinkEnd FollowLinks(const std::string& path) {
    LinkEnd end;
    if (path.empty())
        return end;
    std::vector<std::string> rest;
    PushParts(rest, path);
    std::string done = path[0] == '/' ? "/" : "";
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.back());
        rest.pop_back();
        if (part == "..") {
            done = ParentOf(done);
            continue;
        }
        if (std::optional<bool> own = IsOwnDescriptorFolder(done)) {
            std::optional<int> fd = DecimalNumber(part);
            if (*own && fd && rest.empty())
                end.Descriptor = fd;
            return end;
        }
        std::string next = done.empty()          ? part
                           : done.ends_with('/') ? done + part
                                                 : done + '/' + part;
        struct stat info {};
        // /proc/self is kept as it is written: its link names the process as the folder's
        // own view of processes sees it, which need not be how this process sees itself.
        if ((done == "/proc" && (part == "self" || part == "thread-self")) ||
            lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            done = std::move(next);
            continue;
        }
        if (++links > 40 || !MayFollowLink(done, info))
            return end;
        char target[PATH_MAX];
        ssize_t length = readlink(next.c_str(), target, sizeof target);
        if (length <= 0 || size_t(length) == sizeof target)
            return end;
        if (target[0] == '/')
            done = "/";
        PushParts(rest, std::string_view(target, size_t(length)));
    }
    end.Path = done.empty() ? "." : done;
    return end;
}

// A temporary file of this program that nothing will finish: named exactly as TempName names
// them, a regular file of the caller's, and its process is gone.
bool IsStaleTemporary(const std::string& path, std::string_view name) {
    std::optional<int> pid = TemporaryOwner(name);
    struct stat info {};
    if (!pid || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid())
        return false;
    return kill(pid_t(*pid), 0) != 0 && errno == ESRCH;
}

// An unnamed file in the folder where the system has them (nothing is left when the program
// is killed), otherwise a named one with the permissions mode (under the umask). name is
// empty for an unnamed file.
int OpenTemporary(const std::string& folder, bool unnamed, std::string& name, mode_t mode = 0600) {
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
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
    // The links on the way were followed by the rule already; a link now is not ours.
    int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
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
    ok = ok && WriteToDescriptor(fd, data) && ftruncate(fd, off_t(data.size())) == 0 &&
         fsync(fd) == 0;
    return (::close(fd) == 0) && ok;
}

// Gives the file its permissions; a file system that keeps none (FAT through a FUSE driver,
// which has no chmod at all, or vfat refusing modes it cannot hold) keeps its own.
bool SetMode(int fd, mode_t mode) {
    return fchmod(fd, mode) == 0 || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM;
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
    bool ok = WriteToDescriptor(fd, data);
    if (ok && old && (old->st_uid != geteuid() || old->st_gid != getegid()) &&
        fchown(fd, old->st_uid, old->st_gid) != 0 &&
        faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0) {
        // Only the owner's own file keeps its owner: write into it.
        ::close(fd);
        if (!name.empty())
            ::unlink(name.c_str());
        return Outcome::WriteInPlace;
    }
    ok = ok && SetMode(fd, old ? old->st_mode & 07777 : NewFileMode()) && fsync(fd) == 0;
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

void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        std::string path = folder + std::string(name);
        if (IsStaleTemporary(path, name))
            ::unlink(path.c_str());
    }
    closedir(dir);
}

int CreateTemporaryFile(const std::string& folder, std::string& name) {
    IgnoreFileSizeSignal();
    // Named: a file without a name costs a copy of many files a quarter more time on ext4,
    // and the drives copied to most (FAT, exFAT) have no such files anyway.
    int fd = OpenTemporary(folder, false, name, 0666);
    if (fd < 0)
        name.clear();
    return fd;
}

bool NameTemporaryFile(int fd, const std::string& name, const std::string& target) {
    return ::close(fd) == 0 && std::rename(name.c_str(), target.c_str()) == 0;
}

std::optional<std::string> FollowLinksSafely(const std::string& path) {
    return FollowLinks(path).Path;
}

FileContents ReadRegularFile(const std::string& path, size_t maxSize) {
    FileContents result;
    struct stat info {};
    if (!CanNameFile(path) || stat(path.c_str(), &info) != 0) {
        bool missing = !CanNameFile(path) || errno == ENOENT || errno == ENOTDIR;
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
    // Read straight into the result at the size the file has (a big track list is not copied
    // through a small buffer); what a file that grew meanwhile has more is read after it. The
    // block takes the system's ordinary pages: a process reading its first big list gets fresh
    // memory, and fresh huge pages can cost several times their small ones (a virtual machine
    // whose host takes back the memory its guest left free hands out each 2 MiB anew).
    const size_t expected = std::min<size_t>(size_t(info.st_size), maxSize);
    result.Data.resize(expected);
    size_t got = 0;
    while (got < expected) {
        const ssize_t count = ::read(fd, result.Data.data() + got, expected - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            result.Status = count < 0 ? ReadStatus::Failed : ReadStatus::Ok;
            break;
        }
        got += size_t(count);
    }
    result.Data.resize(got);
    if (got < expected) {
        ::close(fd);
        if (result.Status == ReadStatus::Failed)
            result.Data.clear();
        return result;
    }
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
    std::optional<std::string> file = FollowLinks(path).Path;
    if (!file)
        return false;
    struct stat old {};
    bool replacing = lstat(file->c_str(), &old) == 0;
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
    LinkEnd end = FollowLinks(path);
    int fd = -1;
    if (end.Descriptor) {
        // Written where the descriptor stands, as "-" writes to standard output.
        struct stat info {};
        if (fstat(*end.Descriptor, &info) != 0)
            return false;
        fd = *end.Descriptor;
    } else {
        struct stat info {};
        if (!end.Path || lstat(end.Path->c_str(), &info) != 0 ||
            !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))
            return WriteFileAtomically(path, data);
        fd = ::open(end.Path->c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return false;
    }
    IgnoreFileSizeSignal();
    bool ok = WriteToDescriptor(fd, data);
    return (end.Descriptor || ::close(fd) == 0) && ok;
}

std::optional<int> OutputDescriptor(const std::string& path) {
    return FollowLinks(path).Descriptor;
}

int OpenRegularFileDescriptor(const std::string& path, ReadStatus* why, int64_t* size) {
    ReadStatus ignored;
    ReadStatus& status = why ? *why : ignored;
    if (size)
        *size = -1;
    // A device is not even opened: opening some of them does something.
    struct stat info {};
    if (!CanNameFile(path) || stat(path.c_str(), &info) != 0) {
        const bool missing = !CanNameFile(path) || errno == ENOENT || errno == ENOTDIR;
        status = missing ? ReadStatus::Missing : ReadStatus::Failed;
        return -1;
    }
    status = ReadStatus::NotRegular;
    if (!S_ISREG(info.st_mode))
        return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    status = fd >= 0 ? ReadStatus::Ok : ReadStatus::Failed;
    if (fd >= 0 && size)
        *size = int64_t(info.st_size);
    return fd;
}

std::FILE* OpenRegularFile(const std::string& path, ReadStatus* why, int64_t* size) {
    int fd = OpenRegularFileDescriptor(path, why, size);
    std::FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !file)
        ::close(fd);
    return file;
}

FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait) {
    fd_ = ::open(lockPath.c_str(),
                 O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat info {};
    if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            busy_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);  // which lets the lock go
}
#else
namespace {

// MoveFileEx with MOVEFILE_REPLACE_EXISTING replaces atomically on NTFS. While another program
// (another copy of this one) has the old file open for reading, Windows refuses to replace it;
// such a read ends within moments, so the rename is tried again for a while.
bool ReplaceByRenaming(const std::string& temp, const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(temp.c_str(), path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 100)
            return false;
        Sleep(10);
    }
}

// A file opened as a stream, its handle kept from the programs this one starts (as O_CLOEXEC
// does elsewhere): a child that inherited it would hold the file open for its whole life, and
// Windows then refuses to replace the file.
std::FILE* OpenStream(const std::string& path, int flags, const char* mode) {
    const int fd = _open(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    std::FILE* file = fd >= 0 ? _fdopen(fd, mode) : nullptr;
    if (fd >= 0 && !file)
        _close(fd);
    return file;
}

// A file opened for reading as POSIX systems open it: its handle kept from the programs this
// one starts, and shared for deleting too, so that a writer replacing the file meanwhile (another
// copy of this program, korvalen-cli) neither keeps this open from succeeding nor is kept from
// its rename. A sharing violation, while another program replaces the file, is waited out for
// a while.
int OpenForReading(const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const int fd = _open_osfhandle(intptr_t(handle), _O_RDONLY | _O_BINARY);
            if (fd < 0)
                CloseHandle(handle);
            return fd;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION || attempt == 100)
            return -1;
        Sleep(10);
    }
}

}  // namespace

FileContents ReadRegularFile(const std::string& path, size_t maxSize) {
    FileContents result;
    struct stat info {};
    if (!CanNameFile(path) || stat(path.c_str(), &info) != 0)
        return result;
    if ((info.st_mode & S_IFMT) != S_IFREG) {
        result.Status = ReadStatus::NotRegular;
        return result;
    }
    const int fd = ReadFault(path) ? -1 : OpenForReading(path);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !file)
        _close(fd);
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
    std::FILE* file = CreateFault(FolderOf(path))
                          ? nullptr
                          : OpenStream(temp, _O_WRONLY | _O_CREAT | _O_TRUNC, "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // On the disk before it takes the old file's place, as fsync does elsewhere.
    ok = ok && std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    ok = (std::fclose(file) == 0) && ok;
    ok = ok && ReplaceByRenaming(temp, path);
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

bool WriteOutputFile(const std::string& path, std::string_view data) {
    return WriteFileAtomically(path, data);
}

std::optional<int> OutputDescriptor(const std::string&) {
    return std::nullopt;
}

int OpenRegularFileDescriptor(const std::string& path, ReadStatus* why, int64_t* size) {
    ReadStatus ignored;
    ReadStatus& status = why ? *why : ignored;
    if (size)
        *size = -1;
    struct stat info {};
    if (!CanNameFile(path) || stat(path.c_str(), &info) != 0) {
        status = ReadStatus::Missing;
        return -1;
    }
    status = ReadStatus::NotRegular;
    if ((info.st_mode & S_IFMT) != S_IFREG)
        return -1;
    const int fd = OpenForReading(path);
    status = fd >= 0 ? ReadStatus::Ok : ReadStatus::Failed;
    return fd;
}

std::FILE* OpenRegularFile(const std::string& path, ReadStatus* why, int64_t* size) {
    int fd = OpenRegularFileDescriptor(path, why, size);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !file)
        _close(fd);
    return file;
}

namespace {

// Whether the process is gone; a process that cannot be asked (another user's) still runs.
bool ProcessGone(int pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool gone = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return gone;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::optional<int> pid = TemporaryOwner(found.cFileName);
        if (pid && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ProcessGone(*pid))
            DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

int CreateTemporaryFile(const std::string& folder, std::string& name) {
    if (int fault = CreateFault(folder)) {
        errno = fault;
        name.clear();
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TempName(folder);
        int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                       _S_IREAD | _S_IWRITE);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return -1;
}

bool NameTemporaryFile(int fd, const std::string& name, const std::string& target) {
    if (_close(fd) != 0)
        return false;
    if (MoveFileExA(name.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST
            : error == ERROR_DISK_FULL                                  ? ENOSPC
                                                                        : EACCES;
    return false;
}

std::optional<std::string> FollowLinksSafely(const std::string& path) {
    return path;
}

FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait) {
    HANDLE handle = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    handle_ = handle;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        OVERLAPPED start{};
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &start)) {
            held_ = true;
            return;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION)
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            busy_ = true;
            return;
        }
        Sleep(5);
    }
}

FileLock::~FileLock() {
    if (!handle_)
        return;
    if (held_) {
        OVERLAPPED start{};
        UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &start);
    }
    CloseHandle(static_cast<HANDLE>(handle_));
}
#endif
