#include "draw/CopyOut.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "draw/SizeTarget.h"
#include "files/CodePages.h"
#include "files/Ascii.h"
#include "files/FileError.h"
#include "files/FileIo.h"

namespace {

// A leftover of a copy that was cut off (a pulled drive) carries this name; the next copy
// into that folder removes it.
constexpr const char* kCopyTempName = ".korvalen-copy.tmp";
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
            const auto status = std::filesystem::symlink_status(FileSystemPath(path), error);
            if (status.type() != std::filesystem::file_type::not_found)
                continue;  // a different file, a folder, a link: never written over
        }
        item.Target = candidate;
        item.Renamed = n > 1;
        return;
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
                  const VolumeInfo& volume) {
    CopyPlan plan;
    const std::string root = request.Flat ? std::string() : CommonRoot(tracks);
    const bool mend = MendsNames(volume);
    std::unordered_set<std::string> taken, newFolders;
    for (const std::string& track : tracks) {
        CopyItem item;
        item.Source = track;
        item.Size = std::max<int64_t>(0, RegularFileSize(track));
        if (volume.Kind == VolumeKind::Fat && item.Size > kFatLargestFile) {
            ++plan.TooLarge;
            continue;
        }
        std::vector<std::string> names =
            request.Flat ? std::vector<std::string>{FileNamePart(track)}
                         : NamesOf(track.substr(std::min(root.size(), track.size())));
        std::string wanted;
        for (std::string& name : names) {
            if (!wanted.empty())
                wanted += '/';
            wanted += mend ? MendFatName(name) : name;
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
    plan.SpaceNeeded += SpaceTaken(
        std::max(kPlayListLeast, kPlayListBytesPerTrack * int64_t(plan.Items.size())), volume);
    return plan;
}

namespace {

[[noreturn]] void CannotCopy(const std::string& path, int error, const std::string& folder) {
    if (error == ENOSPC)
        throw FileError(FormatFileMessage("Not enough space in %s", folder));
    throw FileError(FormatFileMessage("Cannot create file %s", path) + ": " + std::strerror(error));
}

// Copies one file of the plan; false when stopped.
bool CopyItemOut(const CopyItem& item, const std::string& folder, CopyProgress& progress,
                 const std::atomic<bool>& stop) {
    const std::string target = Join(folder, item.Target);
    const std::string parent = FolderOf(target);
    if (!MakeFolders(parent))
        CannotCopy(target, errno ? errno : EACCES, folder);
    const std::string temporary = parent + kCopyTempName;
    std::remove(temporary.c_str());  // a copy cut off before
    const ChunkCopyResult copied =
        CopyFileInChunks(item.Source, temporary, [&progress, &stop](int64_t bytes) {
            progress.BytesDone += bytes;
            return !stop;
        });
    if (copied.End == ChunkCopyEnd::Stopped)
        return false;
    if (copied.End == ChunkCopyEnd::Failed)
        CannotCopy(copied.Error == ENOENT && !FileExists(item.Source) ? item.Source : target,
                   copied.Error, folder);
    if (!RenameFile(temporary, target)) {
        const int error = errno;
        std::remove(temporary.c_str());
        CannotCopy(target, error, folder);
    }
    return true;
}

}  // namespace

CopyOutResult CopyOut(const CopyRequest& request, std::vector<PlayListTrack>& tracks,
                      const std::string& playListName, CopyProgress& progress,
                      const std::atomic<bool>& stop) {
    CopyOutResult result;
    if (!MakeFolders(request.Folder))
        throw FileError(FormatFileMessage("Cannot create folder %s", request.Folder));
    const std::optional<VolumeInfo> volume = VolumeOf(request);
    if (!volume)
        throw FileError(FormatFileMessage("Cannot read the free space of %s", request.Folder));
    std::vector<std::string> paths;
    for (const PlayListTrack& track : tracks)
        paths.push_back(track.Path);
    const CopyPlan plan = PlanCopy(paths, request, *volume);
    if (plan.SpaceNeeded > volume->FreeBytes)
        throw FileError(FormatFileMessage("Not enough space in %s", request.Folder) + ": " +
                        FormatSize(plan.SpaceNeeded) + " needed, " + FormatSize(volume->FreeBytes) +
                        " free");
    progress.BytesTotal = plan.BytesToCopy;
    progress.TracksTotal = int64_t(plan.Items.size());
    progress.Copying = true;
    result.Summary.TooLarge = plan.TooLarge;
    for (const CopyItem& item : plan.Items) {
        if (stop) {
            result.Stopped = true;
            return result;
        }
        if (item.Keep) {
            ++result.Summary.Kept;
        } else {
            if (!CopyItemOut(item, request.Folder, progress, stop)) {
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
    result.PlayListFile = Join(request.Folder, FileNamePart(playListName));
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
