#include "scan/FolderReadAhead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <thread>

#include "scan/FileSystemTypes.h"

namespace {

// Whether a folder is worth reading ahead: not on one of the kernel's views, which the walk
// never enters, nor in memory, which no disk holds up.
bool FromDisk(int handle) {
    struct statfs fileSystem {};
    if (fstatfs(handle, &fileSystem) != 0)
        return true;
    const auto type = static_cast<std::uint64_t>(fileSystem.f_type);
    return !IsMemoryFileSystem(type) && !IsKernelViewFileSystem(type, nullptr);
}

// The subfolders of folder (each ending in a separator); none when it cannot be read.
std::vector<std::string> ReadOneFolder(const std::string& folder, std::vector<char>& buffer) {
    std::vector<std::string> below;
    const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return below;
    if (!FromDisk(handle)) {
        close(handle);
        return below;
    }
    for (;;) {
        const ssize_t length = getdents64(handle, buffer.data(), buffer.size());
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            if (entry->d_type == DT_DIR && entry->d_name[0] != '.')
                below.push_back(folder + entry->d_name + '/');
        }
    }
    close(handle);
    return below;
}

}  // namespace

FolderReadAhead::FolderReadAhead(const std::string& root) : shared_(std::make_shared<Shared>()) {
    shared_->Pending.push_back(root);
    for (unsigned i = 0; i < kThreads; ++i)
        std::thread([shared = shared_] { Work(shared); }).detach();
}

FolderReadAhead::~FolderReadAhead() {
    {
        std::lock_guard lock(shared_->Mutex);
        shared_->Stop = true;
    }
    shared_->Wake.notify_all();
}

void FolderReadAhead::FolderWalked() {
    bool wake = false;
    {
        std::lock_guard lock(shared_->Mutex);
        ++shared_->Walked;
        wake = shared_->Read - shared_->Walked == kLead - 1 && !shared_->Pending.empty();
    }
    if (wake)
        shared_->Wake.notify_all();
}

void FolderReadAhead::Work(const std::shared_ptr<Shared>& shared) {
    std::vector<char> buffer(32 * 1024);
    std::unique_lock lock(shared->Mutex);
    for (;;) {
        shared->Wake.wait(lock, [&] {
            return shared->Stop ||
                   (!shared->Pending.empty() && shared->Read - shared->Walked < kLead);
        });
        if (shared->Stop)
            return;
        const std::string folder = std::move(shared->Pending.back());
        shared->Pending.pop_back();
        ++shared->Read;
        lock.unlock();
        std::vector<std::string> below = ReadOneFolder(folder, buffer);
        lock.lock();
        // In reverse, so that the first subfolder is read first.
        for (auto it = below.rbegin(); it != below.rend() && shared->Pending.size() < kMostPending;
             ++it)
            shared->Pending.push_back(std::move(*it));
        if (!below.empty())
            shared->Wake.notify_all();
    }
}
