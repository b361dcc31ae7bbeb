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
#include <vector>

#include "files/FileIo.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/vfs.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t kChunkSize = size_t(1) << 20;

#ifndef _WIN32
constexpr long kFatMagic = 0x4d44;        // MSDOS_SUPER_MAGIC: msdos and vfat
constexpr long kExFatMagic = 0x2011BAB0;  // EXFAT_SUPER_MAGIC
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

bool WriteAll(int fd, const char* data, size_t size) {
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
int64_t DescriptorSize(int fd) {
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
    std::filesystem::path place(path.empty() ? std::string(".") : path);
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
    std::filesystem::create_directories(std::filesystem::path(path), error);
    if (!error && std::filesystem::is_directory(std::filesystem::path(path), error))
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

ChunkCopyResult CopyFileInChunks(const std::string& source, const std::string& target,
                                 const std::function<bool(int64_t bytes)>& chunkDone) {
    errno = 0;
    Descriptor in(OpenRegularFileDescriptor(source));
    if (in.Get() < 0)
        return {ChunkCopyEnd::Failed, errno ? errno : EINVAL, true};
    int64_t left = DescriptorSize(in.Get());
    if (left < 0)
        return {ChunkCopyEnd::Failed, errno, true};
    std::string temporary;
    Descriptor out(CreateTemporaryFile(FolderOf(target), temporary));
    if (out.Get() < 0)
        return {ChunkCopyEnd::Failed, errno};
    auto giveUp = [&](ChunkCopyEnd end, int error, bool reading) {
        out.Close();
        std::remove(temporary.c_str());
        return ChunkCopyResult{end, error, reading};
    };
    std::vector<char> buffer(kChunkSize);
    while (left > 0) {
        const long count =
            ReadSome(in.Get(), buffer.data(), size_t(std::min<int64_t>(left, int64_t(kChunkSize))));
        if (count < 0)
            return giveUp(ChunkCopyEnd::Failed, errno, true);
        if (count == 0)
            break;  // cut short meanwhile: what the file holds now is copied
        if (!WriteAll(out.Get(), buffer.data(), size_t(count)))
            return giveUp(ChunkCopyEnd::Failed, errno, false);
        left -= count;
        if (chunkDone && !chunkDone(count))
            return giveUp(ChunkCopyEnd::Stopped, 0, false);
    }
#ifndef _WIN32
    // A drive pulled after the rename must find the whole file.
    if (::fsync(out.Get()) != 0)
        return giveUp(ChunkCopyEnd::Failed, errno, false);
#endif
    if (!NameTemporaryFile(out.Release(), temporary, target)) {
        const int error = errno;
        std::remove(temporary.c_str());
        return {ChunkCopyEnd::Failed, error};
    }
    return {};
}
