#include "draw/CopyOut.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "draw/SizeTarget.h"
#include "files/Ascii.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "tracks/TrackLength.h"

namespace {

// Held by the copy into a folder, in that folder (see FileLock).
constexpr const char* kCopyLockName = ".korvalen-copy.lock";
// Room kept beside the tracks for the play list: per track, and at least.
constexpr int64_t kPlayListBytesPerTrack = 512;
constexpr int64_t kPlayListLeast = 64 * 1024;

bool IsSeparator(char c) {
    return c == '/' || (kPathSeparator == '\\' && c == '\\');
}

// The names of a path below its root.
std::vector<std::string> NamesOf(const std::string& path) {
    std::vector<std::string> names;
    std::string name;
    for (char c : path) {
        if (IsSeparator(c)) {
            if (!name.empty())
                names.push_back(std::move(name));
            name.clear();
        } else {
            name += c;
        }
    }
    if (!name.empty())
        names.push_back(std::move(name));
    return names;
}

// The length of a valid UTF-8 sequence starting at text[i], 0 when there is none.
size_t Utf8Length(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return (unsigned char)text[k]; };
    const unsigned char lead = byte(i);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || (length == 2 && lead < 0xC2) || i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    if (length == 3) {
        const unsigned code = ((lead & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6);
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
    }
    if (length == 4) {
        const unsigned code = ((lead & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12);
        if (code < 0x10000 || code > 0x10FFFF)
            return 0;
    }
    return length;
}

bool IsDeviceName(const std::string& name) {
    std::string stem = ToLowerAscii(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
    for (const char* device : kDevices)
        if (stem == device)
            return true;
    return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// "a.mp3" -> "a (n).mp3"
std::string Numbered(const std::string& name, int n) {
    const size_t dot = name.rfind('.');
    const size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, split) + " (" + std::to_string(n) + ")" + name.substr(split);
}

std::string Join(const std::string& folder, const std::string& relative) {
    std::string path = folder;
    if (!path.empty() && !IsSeparator(path.back()))
        path += kPathSeparator;
    for (char c : relative)
        path += c == '/' ? kPathSeparator : c;
    return path;
}

std::string FolderPart(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string FileNamePart(const std::string& path) {
    const std::vector<std::string> names = NamesOf(path);
    return names.empty() ? std::string() : names.back();
}

// A name as it goes on the drive: mended where the drive needs it, and never one that names
// the folder itself or the one above it.
std::string PlacedName(const std::string& name, bool mend) {
    std::string placed = mend ? MendFatName(name) : name;
    return placed.empty() || placed == "." || placed == ".." ? "_" : placed;
}

// Chooses the track's name: the first of name, name (2), ... that no other track took and
// that is free in the folder or holds the same bytes already.
void Place(CopyItem& item, const std::string& folder, const std::string& wanted,
           std::unordered_set<std::string>& taken) {
    const std::string parent = FolderPart(wanted);
    const std::string name = wanted.substr(parent.empty() ? 0 : parent.size() + 1);
    for (int n = 1;; ++n) {
        const std::string candidate =
            (parent.empty() ? "" : parent + "/") + (n == 1 ? name : Numbered(name, n));
        if (!taken.insert(ToLowerAscii(candidate)).second)
            continue;
        const std::string path = Join(folder, candidate);
        if (RegularFileSize(path) == item.Size && SameContents(item.Source, path)) {
            item.Keep = true;
        } else {
            std::error_code error;
            const auto status = std::filesystem::symlink_status(path, error);
            if (status.type() != std::filesystem::file_type::not_found)
                continue;  // a different file, a folder, a link: never written over
        }
        item.Target = candidate;
        item.Renamed = n > 1;
        return;
    }
}

// Chooses the play list's name: the first of name, name (2), ... that no track of the copy
// takes, and where the folder holds nothing or a file that is no track (an older play list,
// which is replaced).
std::string PlacePlayList(const std::string& folder, const std::string& name,
                          const std::unordered_set<std::string>& taken) {
    for (int n = 1;; ++n) {
        const std::string candidate = n == 1 ? name : Numbered(name, n);
        if (taken.count(ToLowerAscii(candidate)))
            continue;
        const std::string path = Join(folder, candidate);
        std::error_code error;
        const auto type = std::filesystem::symlink_status(path, error).type();
        if (type == std::filesystem::file_type::not_found ||
            (type == std::filesystem::file_type::regular && GetTrackLength(path) <= 0))
            return candidate;
    }
}

}  // namespace

std::string CommonRoot(const std::vector<std::string>& paths) {
    if (paths.empty())
        return {};
    std::string root = FolderOf(paths.front());
    for (const std::string& path : paths) {
        size_t same = 0;
        while (same < root.size() && same < path.size() && root[same] == path[same])
            ++same;
        root.resize(same);
    }
    while (!root.empty() && !IsSeparator(root.back()))
        root.pop_back();
    return root;
}

std::string MendFatName(const std::string& name) {
    std::string mended;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = (unsigned char)name[i];
        const size_t length = Utf8Length(name, i);
        if (length == 0 || c < 0x20 || c == 0x7F || std::strchr("\"*/:<>?\\|", c) != nullptr) {
            mended += '_';
            i += length ? length : 1;
        } else {
            mended.append(name, i, length);
            i += length;
        }
    }
    while (!mended.empty() && (mended.back() == '.' || mended.back() == ' '))
        mended.pop_back();
    if (mended.empty())
        return "_";
    if (IsDeviceName(mended)) {
        const size_t dot = std::min(mended.find('.'), mended.size());
        mended = mended.substr(0, dot) + '_' + mended.substr(dot);
    }
    return mended;
}

bool MendsNames(const VolumeInfo& volume) {
#ifdef _WIN32
    (void)volume;
    return true;
#else
    return volume.Kind != VolumeKind::Other;
#endif
}

int64_t SpaceTaken(int64_t size, const VolumeInfo& volume) {
    if (size < 0 || (volume.Kind == VolumeKind::Fat && size > kFatLargestFile))
        return 0;
    const int64_t block = std::max<int64_t>(1, volume.BlockSize);
    return (size + block - 1) / block * block;
}

int64_t SpaceForTracks(const VolumeInfo& volume) {
    // The play list and new folders take little, but a few blocks each; half a percent with
    // at least a megabyte and 64 blocks covers a stick of albums.
    const int64_t reserve =
        std::max<int64_t>(1 << 20, 64 * volume.BlockSize) + volume.FreeBytes / 200;
    return std::max<int64_t>(0, volume.FreeBytes - reserve);
}

std::optional<VolumeInfo> VolumeOf(const CopyRequest& request) {
    return request.Volume ? request.Volume(request.Folder) : QueryVolume(request.Folder);
}

CopyPlan PlanCopy(const std::vector<std::string>& tracks, const CopyRequest& request,
                  const VolumeInfo& volume, const std::string& playListName) {
    CopyPlan plan;
    // The names below the root come from each path as the system opens it, made absolute and
    // normal: no "." or ".." part is left to lead out of the folder.
    std::vector<std::string> placed;
    placed.reserve(tracks.size());
    for (const std::string& track : tracks)
        placed.push_back(MakeAbsolute(track));
    const std::string root = request.Flat ? std::string() : CommonRoot(placed);
    const bool mend = MendsNames(volume);
    std::unordered_set<std::string> taken, newFolders;
    for (size_t i = 0; i < tracks.size(); ++i) {
        CopyItem item;
        item.Source = tracks[i];
        item.Size = RegularFileSize(tracks[i]);
        if (item.Size <= 0) {
            ++plan.LeftOut;
            continue;
        }
        if (volume.Kind == VolumeKind::Fat && item.Size > kFatLargestFile) {
            ++plan.TooLarge;
            continue;
        }
        const std::string& path = placed[i];
        std::vector<std::string> names =
            request.Flat ? std::vector<std::string>{FileNamePart(path)}
                         : NamesOf(path.substr(std::min(root.size(), path.size())));
        std::string wanted;
        for (const std::string& name : names) {
            if (!wanted.empty())
                wanted += '/';
            wanted += PlacedName(name, mend);
        }
        Place(item, request.Folder, wanted, taken);
        if (!item.Keep) {
            plan.BytesToCopy += item.Size;
            plan.SpaceNeeded += SpaceTaken(item.Size, volume);
            for (std::string folder = FolderPart(item.Target); !folder.empty();
                 folder = FolderPart(folder))
                if (!DirectoryExists(Join(request.Folder, folder)) &&
                    newFolders.insert(ToLowerAscii(folder)).second)
                    plan.SpaceNeeded += volume.BlockSize;
        }
        plan.Items.push_back(std::move(item));
    }
    plan.PlayList =
        PlacePlayList(request.Folder, PlacedName(FileNamePart(playListName), mend), taken);
    plan.SpaceNeeded += SpaceTaken(
        std::max(kPlayListLeast, kPlayListBytesPerTrack * int64_t(plan.Items.size())), volume);
    return plan;
}

namespace {

[[noreturn]] void CannotCopy(FileMessageId message, const std::string& path, int error,
                             const std::string& folder) {
    if (error == ENOSPC)
        throw FileError(FileMessageId::NotEnoughSpace, folder);
    throw FileError(message, path, error);
}

// The folders of a copy as the system names them, each made and rid of what copies killed
// before left there the first time a track goes into it.
class CopyFolders {
public:
    explicit CopyFolders(std::string root) : root_(std::move(root)) {}

    // The folder of a track (its place relative to the root), ending in a separator; throws
    // when it cannot be made or lies behind a link another user made.
    const std::string& Ready(const std::string& relative) {
        auto known = ready_.find(relative);
        if (known != ready_.end())
            return known->second;
        const std::string wanted = relative.empty() ? root_ : Join(root_, relative);
        const std::optional<std::string> folder = FollowLinksSafely(wanted);
        if (!folder)
            CannotCopy(FileMessageId::CannotCreateFolder, wanted, EACCES, root_);
        if (!MakeFolders(*folder))
            CannotCopy(FileMessageId::CannotCreateFolder, wanted, errno, root_);
        std::string ready = *folder;
        if (!IsSeparator(ready.back()))
            ready += kPathSeparator;
        RemoveStaleTemporaries(ready);
        return ready_.emplace(relative, std::move(ready)).first->second;
    }

private:
    std::string root_;
    std::unordered_map<std::string, std::string> ready_;
};

// Copies one file of the plan; false when stopped.
bool CopyItemOut(const CopyItem& item, CopyFolders& folders, const std::string& root,
                 CopyProgress& progress, const std::atomic<bool>& stop) {
    const std::string target = folders.Ready(FolderPart(item.Target)) + FileNamePart(item.Target);
    const ChunkCopyResult copied =
        CopyFileInChunks(item.Source, target, [&progress, &stop](int64_t bytes) {
            progress.BytesDone += bytes;
            return !stop;
        });
    if (copied.End == ChunkCopyEnd::Stopped)
        return false;
    if (copied.End == ChunkCopyEnd::Failed) {
        if (copied.ReadFailed)
            CannotCopy(FileMessageId::CannotReadFile, item.Source, copied.Error, root);
        CannotCopy(FileMessageId::CannotCreateFile, Join(root, item.Target), copied.Error, root);
    }
    return true;
}

// Holds the folder for this copy: a second copy into it waits for the first, up to
// kUpdateLockWait, and is then refused. Nothing when stopped meanwhile. A folder where no
// lock can be made (one that takes no new file) is written without one: the copy then says
// why it cannot write.
std::unique_ptr<FileLock> LockFolder(const std::string& folder, const std::atomic<bool>& stop) {
    const auto deadline = std::chrono::steady_clock::now() + kUpdateLockWait;
    for (;;) {
        auto lock =
            std::make_unique<FileLock>(Join(folder, kCopyLockName), std::chrono::milliseconds(50));
        if (lock->Held() || !lock->Busy())
            return lock;
        if (stop)
            return nullptr;
        if (std::chrono::steady_clock::now() >= deadline)
            throw FileError(FileMessageId::CopyUnderWay, folder);
    }
}

}  // namespace

CopyOutResult CopyOut(const CopyRequest& given, std::vector<PlayListTrack>& tracks,
                      const std::string& playListName, CopyProgress& progress,
                      const std::atomic<bool>& stop) {
    CopyOutResult result;
    // Absolute, so that the play list's entries count from the folder wherever it is opened.
    CopyRequest request = given;
    request.Folder = MakeAbsolute(given.Folder);
    CopyFolders folders(request.Folder);
    const std::string& root = folders.Ready("");
    result.FolderLock = LockFolder(root, stop);
    if (!result.FolderLock) {
        result.Stopped = true;
        return result;
    }
    const std::optional<VolumeInfo> volume = VolumeOf(request);
    if (!volume)
        throw FileError(FileMessageId::CannotReadFreeSpace, request.Folder);
    std::vector<std::string> paths;
    for (const PlayListTrack& track : tracks)
        paths.push_back(track.Path);
    const CopyPlan plan = PlanCopy(paths, request, *volume, playListName);
    if (plan.SpaceNeeded > volume->FreeBytes)
        throw FileError(FileMessage{
            FileMessageId::NotEnoughSpaceFor,
            {request.Folder, FormatSize(plan.SpaceNeeded), FormatSize(volume->FreeBytes)}});
    progress.BytesTotal = plan.BytesToCopy;
    progress.TracksTotal = int64_t(plan.Items.size());
    progress.Copying = true;
    result.Summary.TooLarge = plan.TooLarge;
    result.Summary.LeftOut = plan.LeftOut;
    for (const CopyItem& item : plan.Items) {
        if (stop) {
            result.Stopped = true;
            return result;
        }
        if (item.Keep) {
            folders.Ready(FolderPart(item.Target));  // rid of what a killed copy left
            ++result.Summary.Kept;
        } else {
            if (!CopyItemOut(item, folders, request.Folder, progress, stop)) {
                result.Stopped = true;
                return result;
            }
            ++result.Summary.Copied;
            result.Summary.Renamed += item.Renamed;
            result.Summary.Bytes += item.Size;
        }
        ++progress.TracksDone;
    }
    // The play list names the copies; the tracks left out leave it.
    std::vector<PlayListTrack> copies;
    size_t next = 0;
    for (PlayListTrack& track : tracks) {
        if (next < plan.Items.size() && plan.Items[next].Source == track.Path) {
            track.Path = Join(request.Folder, plan.Items[next++].Target);
            copies.push_back(std::move(track));
        }
    }
    tracks = std::move(copies);
    result.PlayListFile = Join(request.Folder, plan.PlayList);
    return result;
}

std::function<int64_t(const std::string& path)> TrackSizeMeasure(
    const std::optional<VolumeInfo>& volume) {
    return [volume](const std::string& path) -> int64_t {
        const int64_t size = RegularFileSize(path);
        if (size <= 0)
            return 0;
        return volume ? SpaceTaken(size, *volume) : size;
    };
}
