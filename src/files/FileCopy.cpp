#include "files/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "files/CodePages.h"
#include "files/FileIo.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/vfs.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t kChunkSize = size_t(1) << 20;

#ifndef _WIN32
constexpr long kFatMagic = 0x4d44;        // MSDOS_SUPER_MAGIC: msdos and vfat
constexpr long kExFatMagic = 0x2011BAB0;  // EXFAT_SUPER_MAGIC
constexpr long kFuseMagic = 0x65735546;   // FUSE_SUPER_MAGIC: fuse and fuseblk
#endif

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor over: no longer closed here.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; false when the close reports a failed write.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

[[maybe_unused]] bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        auto written = ::write(fd, data, static_cast<unsigned>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// The size of an open file, -1 when it cannot be told.
[[maybe_unused]] int64_t DescriptorSize(int fd) {
#ifdef _WIN32
    struct _stati64 info {};
    return _fstati64(fd, &info) == 0 ? int64_t(info.st_size) : -1;
#else
    struct stat info {};
    return fstat(fd, &info) == 0 ? int64_t(info.st_size) : -1;
#endif
}

long ReadSome(int fd, char* buffer, size_t size) {
    while (true) {
        auto count = ::read(fd, buffer, static_cast<unsigned>(size));
        if (count >= 0 || errno != EINTR)
            return long(count);
    }
}

}  // namespace

std::optional<VolumeInfo> QueryVolume(const std::string& path) {
    std::error_code error;
    std::filesystem::path place = FileSystemPath(path.empty() ? std::string(".") : path);
    while (!std::filesystem::exists(place, error) && place.has_parent_path() &&
           place.parent_path() != place)
        place = place.parent_path();
    if (!std::filesystem::exists(place, error))
        place = ".";  // a relative path whose first folder is still to be made
    VolumeInfo info;
#ifdef _WIN32
    const std::filesystem::space_info space = std::filesystem::space(place, error);
    if (error)
        return std::nullopt;
    info.FreeBytes = int64_t(space.available);
    // The volume's own type and cluster size, from the folder of its root.
    char root[MAX_PATH + 1] = {};
    if (GetVolumePathNameA(place.string().c_str(), root, sizeof root)) {
        char system[MAX_PATH + 1] = {};
        if (GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, system,
                                  sizeof system)) {
            const std::string name = system;
            if (name == "FAT" || name == "FAT32")
                info.Kind = VolumeKind::Fat;
            else if (name == "exFAT")
                info.Kind = VolumeKind::ExFat;
        }
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
        if (GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                              &clusters) &&
            sectorsPerCluster * bytesPerSector > 0)
            info.BlockSize = int64_t(sectorsPerCluster) * int64_t(bytesPerSector);
    }
#else
    struct statfs system {};
    if (::statfs(place.c_str(), &system) != 0)
        return std::nullopt;
    info.FreeBytes = int64_t(system.f_bavail) * int64_t(system.f_bsize);
    info.BlockSize = system.f_bsize > 0 ? int64_t(system.f_bsize) : 4096;
    if (long(system.f_type) == kFatMagic)
        info.Kind = VolumeKind::Fat;
    else if (long(system.f_type) == kExFatMagic)
        info.Kind = VolumeKind::ExFat;
    struct stat folder {};
    if (long(system.f_type) == kFuseMagic && ::stat(place.c_str(), &folder) == 0)
        info.FuseDevice = uint64_t(folder.st_dev);
#endif
    return info;
}

int64_t RegularFileSize(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return int64_t(info.st_size);
}

bool MakeFolders(const std::string& path) {
    std::error_code error;
    const std::filesystem::path folders = FileSystemPath(path);
    std::filesystem::create_directories(folders, error);
    if (!error && std::filesystem::is_directory(folders, error))
        return true;
    errno = error ? error.default_error_condition().value() : ENOTDIR;
    return false;
}

bool SameContents(const std::string& first, const std::string& second) {
    const int64_t size = RegularFileSize(first);
    if (size < 0 || size != RegularFileSize(second))
        return false;
    Descriptor a(OpenRegularFileDescriptor(first));
    Descriptor b(OpenRegularFileDescriptor(second));
    if (a.Get() < 0 || b.Get() < 0)
        return false;
    std::vector<char> left(kChunkSize), right(kChunkSize);
    while (true) {
        const long count = ReadSome(a.Get(), left.data(), left.size());
        if (count < 0)
            return false;
        long got = 0;
        while (got < count) {
            const long more = ReadSome(b.Get(), right.data() + got, size_t(count - got));
            if (more <= 0)
                return false;
            got += more;
        }
        if (count == 0)
            return ReadSome(b.Get(), right.data(), 1) == 0;
        if (std::memcmp(left.data(), right.data(), size_t(count)) != 0)
            return false;
    }
}

#ifdef _WIN32
namespace {

struct CopyProgressState {
    const std::function<bool(int64_t bytes)>* ChunkDone;
    int64_t Told = 0;
};

DWORD CALLBACK TellProgress(LARGE_INTEGER, LARGE_INTEGER done, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                            DWORD, HANDLE, HANDLE, LPVOID data) {
    auto* state = static_cast<CopyProgressState*>(data);
    const int64_t bytes = int64_t(done.QuadPart) - state->Told;
    state->Told = int64_t(done.QuadPart);
    if (bytes > 0 && *state->ChunkDone && !(*state->ChunkDone)(bytes))
        return PROGRESS_CANCEL;
    return PROGRESS_CONTINUE;
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        default:
            return EIO;
    }
}

}  // namespace

// The system's own copy (CopyFileEx) into the temporary file, which it replaces; the file is
// then opened again to be flushed and named.
ChunkCopyResult CopyToTemporary(const std::string& source, const std::string& target,
                                const std::function<bool(int64_t bytes)>& chunkDone,
                                WholeCopy& whole) {
    errno = 0;
    {
        Descriptor in(OpenRegularFileDescriptor(source));  // only what the readers open
        if (in.Get() < 0)
            return {ChunkCopyEnd::Failed, errno ? errno : EINVAL, true};
    }
    std::string temporary;
    const int made = CreateTemporaryFile(FolderOf(target), temporary);
    if (made < 0)
        return {ChunkCopyEnd::Failed, errno};
    ::close(made);
    CopyProgressState state{&chunkDone};
    BOOL cancel = FALSE;
    if (!CopyFileExA(source.c_str(), temporary.c_str(), TellProgress, &state, &cancel, 0)) {
        const DWORD error = GetLastError();
        std::remove(temporary.c_str());
        if (error == ERROR_REQUEST_ABORTED)
            return {ChunkCopyEnd::Stopped, 0};
        const bool reading = error == ERROR_FILE_NOT_FOUND || error == ERROR_SHARING_VIOLATION;
        return {ChunkCopyEnd::Failed, ErrnoOf(error), reading};
    }
    const int fd = _open(temporary.c_str(), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        return {ChunkCopyEnd::Failed, error};
    }
    whole = {fd, std::move(temporary), target};
    return {};
}
#else
namespace {

#ifdef __linux__
// The kernel copies in steps of this size, between which the caller may stop the copy.
constexpr size_t kRangeSize = size_t(8) << 20;

// Copies up to left bytes in the kernel, where both files allow it: the bytes do not pass
// through the program, and a drive that can copy by itself (a network share) does so. Gives the
// bytes copied, 0 at the source's end, -1 with errno set; -2 when this pair of files cannot be
// copied so (another file system, an old kernel), before any byte was copied.
long CopyRange(int in, int out, int64_t left, bool first) {
    while (true) {
        const ssize_t count = ::copy_file_range(
            in, nullptr, out, nullptr, size_t(std::min<int64_t>(left, int64_t(kRangeSize))), 0);
        if (count < 0 && errno == EINTR)
            continue;
        // Some file systems answer 0 for files whose size they do not know: read those.
        if (first && (count == 0 ||
                      (count < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                                     errno == EOPNOTSUPP || errno == EBADF || errno == EPERM))))
            return -2;
        return long(count);
    }
}
#endif

// Copies the bytes of in to out as they come: in the kernel where it can, else in chunks
// through a buffer. Tells chunkDone of each step.
ChunkCopyEnd CopyBytes(int in, int out, int64_t left,
                       const std::function<bool(int64_t bytes)>& chunkDone, int& error,
                       bool& reading) {
    bool inKernel = true;
    bool first = true;
    int64_t written = 0;
    std::vector<char> buffer;
    while (left > 0) {
        long count = -2;
#ifdef __linux__
        if (inKernel)
            count = CopyRange(in, out, left, first);
#endif
        if (count == -2) {
            inKernel = false;
            if (buffer.empty())
                buffer.resize(kChunkSize);
            count =
                ReadSome(in, buffer.data(), size_t(std::min<int64_t>(left, int64_t(kChunkSize))));
            if (count < 0) {
                error = errno;
                reading = true;
                return ChunkCopyEnd::Failed;
            }
            if (count > 0 && !WriteAll(out, buffer.data(), size_t(count))) {
                error = errno;
                return ChunkCopyEnd::Failed;
            }
        } else if (count < 0) {
            // The kernel does not say which side failed; the write side is the likely one (a
            // full or pulled drive), a read error shows again when the source is read.
            error = errno;
            reading = error == EIO && DescriptorSize(in) < 0;
            return ChunkCopyEnd::Failed;
        }
        first = false;
        if (count == 0)
            break;  // cut short meanwhile: what the file holds now is copied
#ifdef __linux__
        // The drive starts writing what it got while the next step is copied, so that the
        // flush at the end waits for little (as a sync after many files would).
        ::sync_file_range(out, written, count, SYNC_FILE_RANGE_WRITE);
#endif
        written += count;
        left -= count;
        if (chunkDone && !chunkDone(count))
            return ChunkCopyEnd::Stopped;
    }
    return ChunkCopyEnd::Done;
}

}  // namespace

ChunkCopyResult CopyToTemporary(const std::string& source, const std::string& target,
                                const std::function<bool(int64_t bytes)>& chunkDone,
                                WholeCopy& whole) {
    errno = 0;
    Descriptor in(OpenRegularFileDescriptor(source));
    if (in.Get() < 0)
        return {ChunkCopyEnd::Failed, errno ? errno : EINVAL, true};
    const int64_t size = DescriptorSize(in.Get());
    if (size < 0)
        return {ChunkCopyEnd::Failed, errno, true};
    std::string temporary;
    Descriptor out(CreateTemporaryFile(FolderOf(target), temporary));
    if (out.Get() < 0)
        return {ChunkCopyEnd::Failed, errno};
    int error = 0;
    bool reading = false;
    const ChunkCopyEnd end = CopyBytes(in.Get(), out.Get(), size, chunkDone, error, reading);
    if (end != ChunkCopyEnd::Done) {
        out.Close();
        std::remove(temporary.c_str());
        return {end, error, reading};
    }
    whole = {out.Release(), std::move(temporary), target};
    return {};
}

#endif

ChunkCopyResult NameWholeCopy(WholeCopy& whole) {
    const int fd = std::exchange(whole.Fd, -1);
    // A drive pulled after the rename must find the whole file.
#ifdef _WIN32
    if (_commit(fd) != 0) {
#else
    if (::fsync(fd) != 0) {
#endif
        const int error = errno;
        ::close(fd);
        std::remove(whole.Temporary.c_str());
        return {ChunkCopyEnd::Failed, error};
    }
    if (!NameTemporaryFile(fd, whole.Temporary, whole.Target)) {
        const int error = errno;
        std::remove(whole.Temporary.c_str());
        return {ChunkCopyEnd::Failed, error};
    }
    return {};
}

void DropWholeCopy(WholeCopy& whole) {
    if (whole.Fd < 0)
        return;
    ::close(std::exchange(whole.Fd, -1));
    std::remove(whole.Temporary.c_str());
}

ChunkCopyResult CopyFileInChunks(const std::string& source, const std::string& target,
                                 const std::function<bool(int64_t bytes)>& chunkDone) {
    WholeCopy whole;
    const ChunkCopyResult copied = CopyToTemporary(source, target, chunkDone, whole);
    return copied.End == ChunkCopyEnd::Done ? NameWholeCopy(whole) : copied;
}
