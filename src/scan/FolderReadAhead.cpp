/*
 * Lists folders from detached threads so that their contents are in the system's cache before the
 * walk asks for them. Work takes the first folder of one shared ordered map, lists it with
 * ReadOneFolder and sorts its subfolders with SortAsTheWalk, both outside the lock, then puts them
 * in the map under places that extend their parent's. The walk's thread calls FolderWalked, which
 * moves the limit on the lead, and Refill once that returns true. Shared's fields are used under
 * Mutex, except while the constructor seeds the map before a thread exists.
 */
#include "scan/FolderReadAhead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <thread>
#include <utility>

#include "scan/FileSystemTypes.h"

namespace {

// Whether a folder is worth reading ahead: not on one of the kernel's views, which the walk
// never enters, nor in memory, which no disk holds up.
bool FromDisk(int handle) {
    struct statfs fileSystem {};
    if (fstatfs(handle, &fileSystem) != 0)
        return true;
    const auto type = static_cast<std::uint64_t>(fileSystem.f_type);
    // The memory check must come first: it settles the type numbers for which
    // IsKernelViewFileSystem would call mountType, which is null here.
    return !IsMemoryFileSystem(type) && !IsKernelViewFileSystem(type, nullptr);
}

// The names of the subfolders of folder; none when it cannot be read.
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
            // Leaves out ".", ".." and hidden folders, which the walk passes over too, as well as
            // links and entries of unknown type.
            if (entry->d_type == DT_DIR && entry->d_name[0] != '.')
                below.emplace_back(entry->d_name);
        }
    }
    close(handle);
    return below;
}

// The names in the walk's order, each key made once (as the walk sorts).
void SortAsTheWalk(std::vector<std::string>& names, const NameOrder& order) {
    if (names.size() < 2)
        return;
    if (!order.UsesKeys()) {
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return CompareNames(a, b) < 0;
        });
        return;
    }
    // Quick keys for all names or for none, as in the walk's own sort; otherwise the places would
    // not follow its order.
    const bool quick = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        return order.HasQuickKey(name);
    });
    std::vector<std::pair<std::string, std::string>> keyed;  // key, name
    keyed.reserve(names.size());
    for (std::string& name : names) {
        std::string key;
        order.AppendKey(name, key, quick);
        keyed.emplace_back(std::move(key), std::move(name));
    }
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[i].second);
}

}  // namespace

FolderReadAhead::FolderReadAhead(const std::vector<std::string>& pending, const NameOrder& order,
                                 unsigned threads)
    : shared_(std::make_shared<Shared>()) {
    Seed(pending);
    // Each thread sorts with an order of its own.
    for (unsigned i = 0; i < threads; ++i)
        std::thread([shared = shared_, order] { Work(shared, order); }).detach();
}

FolderReadAhead::~FolderReadAhead() {
    {
        // Set under the mutex, so that a thread between testing Stop and falling asleep cannot
        // miss the wake-up.
        std::lock_guard lock(shared_->Mutex);
        shared_->Stop = true;
    }
    shared_->Wake.notify_all();
}

void FolderReadAhead::Seed(const std::vector<std::string>& pending) {
    shared_->Pending.clear();
    for (uint32_t i = 0; i < pending.size() && i < kMostPending; ++i)
        shared_->Pending.emplace(Place{i}, pending[i]);
}

bool FolderReadAhead::FolderWalked() {
    bool wake = false;
    bool dry = false;
    {
        std::lock_guard lock(shared_->Mutex);
        ++shared_->Walked;
        // True just as the lead falls from 16384 to 16383, when waiting threads may go on; other
        // calls need not wake them.
        wake = shared_->Read - shared_->Walked == kLead - 1 && !shared_->Pending.empty();
        // A thread still reading may yet add subfolders, so an empty map alone does not mean dry.
        dry = shared_->Pending.empty() && shared_->Reading == 0 &&
              shared_->Read - shared_->Walked < kRefillWithin;
    }
    if (wake)
        shared_->Wake.notify_all();
    return dry;
}

void FolderReadAhead::Refill(const std::vector<std::string>& pending) {
    {
        std::lock_guard lock(shared_->Mutex);
        Seed(pending);
        // Starts the lead again from zero; with Read at 200 and Walked at 1000, the threads could
        // otherwise run 800 folders past kLead.
        shared_->Read = shared_->Walked;
    }
    shared_->Wake.notify_all();
}

void FolderReadAhead::Work(const std::shared_ptr<Shared>& shared, const NameOrder& order) {
    std::vector<char> buffer(32 * 1024);
    std::unique_lock lock(shared->Mutex);
    for (;;) {
        shared->Wake.wait(lock, [&] {
            return shared->Stop ||
                   (!shared->Pending.empty() && shared->Read - shared->Walked < kLead);
        });
        if (shared->Stop)
            return;
        auto first = shared->Pending.begin();
        Place place = first->first;
        const std::string folder = std::move(first->second);
        shared->Pending.erase(first);
        ++shared->Read;
        ++shared->Reading;
        lock.unlock();
        std::vector<std::string> below = ReadOneFolder(folder, buffer);
        SortAsTheWalk(below, order);
        lock.lock();
        --shared->Reading;
        // Subfolders of {2} get {2, 0}, {2, 1} and so on, which sort after {2} but before {3}:
        // depth first.
        place.push_back(0);
        for (uint32_t i = 0; i < below.size(); ++i) {
            place.back() = i;
            if (shared->Pending.size() >= kMostPending) {
                // Full: what the walk comes to last makes room, unless it is this.
                auto last = std::prev(shared->Pending.end());
                // Later siblings have greater places still, so none of them would fit either.
                if (!(place < last->first))
                    break;
                shared->Pending.erase(last);
            }
            shared->Pending.emplace(place, folder + below[i] + '/');
        }
        if (!below.empty())
            shared->Wake.notify_all();
    }
}
