#include "files/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "files/CodePages.h"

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
    // Closes now; false when the close reports a failed write.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

#ifdef _WIN32
constexpr int kReadFlags = O_RDONLY | O_BINARY;
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
#else
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#endif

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
    const std::filesystem::path folders = FileSystemPath(path);
    std::filesystem::create_directories(folders, error);
    return std::filesystem::is_directory(folders, error);
}

bool SameContents(const std::string& first, const std::string& second) {
    const int64_t size = RegularFileSize(first);
    if (size < 0 || size != RegularFileSize(second))
        return false;
    Descriptor a(::open(first.c_str(), kReadFlags));
    Descriptor b(::open(second.c_str(), kReadFlags));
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
    ChunkCopyResult result;
    Descriptor in(::open(source.c_str(), kReadFlags));
    if (in.Get() < 0)
        return {ChunkCopyEnd::Failed, errno};
    Descriptor out(::open(target.c_str(), kCreateFlags, 0666));
    if (out.Get() < 0)
        return {ChunkCopyEnd::Failed, errno};
    auto giveUp = [&](ChunkCopyEnd end, int error) {
        out.Close();
        std::remove(target.c_str());
        return ChunkCopyResult{end, error};
    };
    std::vector<char> buffer(kChunkSize);
    while (true) {
        const long count = ReadSome(in.Get(), buffer.data(), buffer.size());
        if (count < 0)
            return giveUp(ChunkCopyEnd::Failed, errno);
        if (count == 0)
            break;
        if (!WriteAll(out.Get(), buffer.data(), size_t(count)))
            return giveUp(ChunkCopyEnd::Failed, errno);
        if (chunkDone && !chunkDone(count))
            return giveUp(ChunkCopyEnd::Stopped, 0);
    }
#ifndef _WIN32
    // A drive pulled after the rename must find the whole file.
    if (::fsync(out.Get()) != 0)
        return giveUp(ChunkCopyEnd::Failed, errno);
#endif
    if (!out.Close()) {
        const int error = errno;
        std::remove(target.c_str());
        return {ChunkCopyEnd::Failed, error};
    }
    return result;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}
