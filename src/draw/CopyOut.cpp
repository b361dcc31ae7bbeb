#include "draw/CopyOut.h"

#ifdef __linux__
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "draw/PlayListBuilder.h"
#include "draw/SizeTarget.h"
#include "files/Ascii.h"
#include "files/CodePages.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "formats/PlayListEntries.h"
#include "scan/FileSystemTypes.h"
#include "tracks/TrackLength.h"

namespace {

// Held by the copy into a folder, in that folder (see FileLock).
constexpr const char* kCopyLockName = ".korvalen-copy.lock";
// Room kept beside the tracks for the play list: per track, and at least.
constexpr int64_t kPlayListBytesPerTrack = 512;
// The floor holds up to 128 tracks (128 * 512 is 64 KiB); from 129 on the figure per track is the
// larger.
constexpr int64_t kPlayListLeast = 64 * 1024;

// Where the platform's separator is '/', a backslash is an ordinary character of a name, so "a\b"
// stays one name.
bool IsSeparator(char c) {
    return c == '/' || (kPathSeparator == '\\' && c == '\\');
}

// The names of a path below its root.
std::vector<std::string> NamesOf(const std::string& path) {
    std::vector<std::string> names;
    std::string name;
    for (char c : path) {
        if (IsSeparator(c)) {
            // Empty names are skipped, so a leading, doubled or trailing separator adds nothing:
            // "/a//b/" gives "a" and "b".
            if (!name.empty())
                names.push_back(std::move(name));
            // A string that was moved from holds an unspecified value; clearing it makes it usable
            // for the next name.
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
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
    // byte (0x80 to 0xBF) matches no case and gives 0.
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    // Leads 0xC0 and 0xC1 could only spell ASCII the long way round. The check against the size
    // comes before the loop, which reads the bytes that follow.
    if (length == 0 || (length == 2 && lead < 0xC2) || i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    if (length == 3) {
        // The last six bits are left at zero, as the bounds below do not depend on them. E0 9F xx
        // gives 0x7C0, an overlong form, and ED A0 xx gives 0xD800, a surrogate; both are refused.
        const unsigned code = ((lead & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6);
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
    }
    if (length == 4) {
        // Two bytes are enough here as well: F4 90 gives 0x110000, just past the last code point.
        const unsigned code = ((lead & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12);
        if (code < 0x10000 || code > 0x10FFFF)
            return 0;
    }
    return length;
}

// Looks only at the part before the first dot, without trailing blanks and in any letter case, so
// "NUL.tar.gz" and "con .txt" both count. COM and LPT need one digit from 1 to 9.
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
    // A dot in first place does not start an extension: ".cover" becomes ".cover (2)", while
    // "a.tar.gz" becomes "a.tar (2).gz".
    const size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, split) + " (" + std::to_string(n) + ")" + name.substr(split);
}

// "a/b/c.mp3" gives "a/b" and then "a"; a name without a slash gives "", which ends the climb in
// PlanCopy.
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
// that is free in the folder (or holds an earlier copy that goes), or holds the same bytes
// already. Returns the place of an earlier copy it keeps so, or "".
std::string Place(CopyItem& item, const std::string& folder, const std::string& wanted,
                  std::unordered_set<std::string>& taken,
                  const std::unordered_set<std::string>& freed) {
    const std::string parent = FolderPart(wanted);
    const std::string name = wanted.substr(parent.empty() ? 0 : parent.size() + 1);
    for (int n = 1;; ++n) {
        const std::string candidate =
            (parent.empty() ? "" : parent + "/") + (n == 1 ? name : Numbered(name, n));
        if (!taken.insert(ToLowerAscii(candidate)).second)
            continue;
        const std::string path = PlaceIn(folder, candidate);
        const bool goes = freed.count(ToLowerAscii(candidate)) > 0;
        if (RegularFileSize(path) == item.Size && SameContents(item.Source, path)) {
            item.Keep = true;
        } else if (!goes) {
            std::error_code error;
            const auto status = std::filesystem::symlink_status(FileSystemPath(path), error);
            if (status.type() != std::filesystem::file_type::not_found)
                continue;  // a different file, a folder, a link: never written over
        }
        item.Target = candidate;
        item.Renamed = n > 1;
        return item.Keep && goes ? candidate : std::string();
    }
}

// Chooses the play list's name: the first of name, name (2), ... that no track of the copy
// takes, and where the folder holds nothing or a file that is no track (an earlier fill's play
// list, or another play list, which is replaced). Tells whether that is a file the program
// did not write.
std::string PlacePlayList(const std::string& folder, const std::string& name,
                          const std::unordered_set<std::string>& taken,
                          const std::optional<CopiedFile>& earlier, bool& othersFile) {
    for (int n = 1;; ++n) {
        const std::string candidate = n == 1 ? name : Numbered(name, n);
        if (taken.count(ToLowerAscii(candidate)))
            continue;
        const std::string path = PlaceIn(folder, candidate);
        std::error_code error;
        const auto type = std::filesystem::symlink_status(path, error).type();
        if (type == std::filesystem::file_type::not_found)
            return candidate;
        if (type == std::filesystem::file_type::regular && GetTrackLength(path) <= 0) {
            othersFile = !earlier || !EqualsIgnoringAsciiCase(earlier->Place, candidate);
            return candidate;
        }
    }
}

// The places of the tracks below root: each name mended where the drive needs it.
std::string WantedPlace(const std::string& path, const std::string& root, bool flat, bool mend) {
    const std::vector<std::string> names =
        flat ? std::vector<std::string>{FileNamePart(path)}
             : NamesOf(path.substr(std::min(root.size(), path.size())));
    std::string wanted;
    for (const std::string& name : names) {
        if (!wanted.empty())
            wanted += '/';
        wanted += PlacedName(name, mend);
    }
    return wanted;
}

}  // namespace

// Starts from the first path's folder and shortens it to what each path shares, byte for byte and
// with letter case counting.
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
    // The shared part may end inside a name: "/m/ab/" and "/m/ac/x.mp3" share "/m/a", which is cut
    // back to "/m/".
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
            // A broken sequence costs one byte only, so a good character right after it survives:
            // 0xC3 followed by "a" becomes "_a".
            i += length ? length : 1;
        } else {
            mended.append(name, i, length);
            i += length;
        }
    }
    // Trimming comes before the two tests below because it can bring about either case: ". ." is
    // left empty and becomes "_", and "con. " becomes the device name "con".
    while (!mended.empty() && (mended.back() == '.' || mended.back() == ' '))
        mended.pop_back();
    if (mended.empty())
        return "_";
    if (IsDeviceName(mended)) {
        // The "_" goes before the first dot, as that is the part that makes a device name:
        // "nul.txt" becomes "nul_.txt". Without a dot, min turns npos into the end of the name.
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
    // At least 1, so that a block size of 0 cannot divide by zero. With blocks of 4096, a file of
    // 5000 bytes takes 8192 and an empty one takes 0.
    const int64_t block = std::max<int64_t>(1, volume.BlockSize);
    return (size + block - 1) / block * block;
}

int64_t SpaceForTracks(const VolumeInfo& volume) {
    // The play list and new folders take little, but a few blocks each; half a percent with
    // at least a megabyte and 64 blocks covers a stick of albums.
    const int64_t reserve =
        std::max<int64_t>(1 << 20, 64 * volume.BlockSize) + volume.FreeBytes / 200;
    // With 8,000,000,000 bytes free and blocks of 32768, the reserve is 2,097,152 + 40,000,000 and
    // 7,957,902,848 remain. A drive with less free than the reserve gives 0, not a negative
    // target.
    return std::max<int64_t>(0, volume.FreeBytes - reserve);
}

CopyRecord EarlierCopies(const CopyRequest& request) {
    return CheckedCopyRecord(MakeAbsolute(request.Folder));
}

namespace {

#ifdef __linux__
std::string FirstSectorOf(const std::string& device) {
    std::string sector(512, '\0');
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t count = ::pread(fd, sector.data(), sector.size(), 0);
    ::close(fd);
    return count == ssize_t(sector.size()) ? sector : std::string();
}
#endif

// The drive of the request's folder as it is; a FUSE mount's kind from the mount table.
std::optional<VolumeInfo> DriveOf(const CopyRequest& request) {
    if (request.Volume)
        return request.Volume(request.Folder);
    std::optional<VolumeInfo> volume = QueryVolume(request.Folder);
#ifdef __linux__
    if (volume && volume->FuseDevice) {
        const VolumeProbe probe{"/run/udev/data", FirstSectorOf};
        for (const MountEntry& mount :
             ParseMountInfo(ReadWholeFile("/proc/self/mountinfo").value_or(std::string())))
            if (makedev(mount.Major, mount.Minor) == volume->FuseDevice) {
                const FatKind kind = FuseFatKind(mount, probe);
                volume->Kind = kind == FatKind::Fat     ? VolumeKind::Fat
                               : kind == FatKind::ExFat ? VolumeKind::ExFat
                                                        : VolumeKind::Other;
                break;
            }
    }
#endif
    return volume;
}

}  // namespace

std::optional<VolumeInfo> VolumeOf(const CopyRequest& request) {
    std::optional<VolumeInfo> volume = DriveOf(request);
    if (volume && !request.Add)
        for (const CopiedFile& file : EarlierCopies(request).Files)
            volume->FreeBytes += SpaceTaken(file.Size, *volume);
    return volume;
}

void LeaveOutEarlierCopies(PlayListBuilder& builder, const CopyRequest& request) {
    if (request.Folder.empty() || !request.Add)
        return;
    std::unordered_set<std::string> copied;
    for (const CopiedFile& file : EarlierCopies(request).Files)
        copied.insert(file.Source);
    if (copied.empty())
        return;
    // Called from several threads at once by a count build: reads only.
    builder.FileExists = [copied = std::move(copied),
                          exists = builder.FileExists](const std::string& path) {
        return !copied.count(MakeAbsolute(path)) && exists(path);
    };
}

namespace {

// The tracks an earlier fill copied that this plan keeps, by their absolute paths, with their
// entries of the record; those it does not keep go to plan.Remove.
std::unordered_map<std::string, const CopiedFile*> KeptEarlier(
    const std::vector<std::string>& placed, const CopyRecord& earlier, bool add, CopyPlan& plan,
    const VolumeInfo& volume) {
    std::unordered_set<std::string> drawn(placed.begin(), placed.end());
    std::unordered_map<std::string, const CopiedFile*> kept;
    for (const CopiedFile& file : earlier.Files) {
        if (add || drawn.count(file.Source)) {
            kept.emplace(file.Source, &file);
        } else {
            plan.Remove.push_back(file);
            plan.SpaceFreed += SpaceTaken(file.Size, volume);
        }
    }
    return kept;
}

CopyItem EarlierItem(const CopiedFile& file) {
    CopyItem item;
    item.Source = file.Source;
    item.Target = file.Place;
    item.Size = file.Size;
    item.Keep = item.Earlier = true;
    item.Time = file.Time;
    return item;
}

// Gives back to the plan an earlier copy that a new track found at its place with its bytes:
// the item keeps it, as the earlier fill's copy it is.
void KeepInstead(CopyPlan& plan, CopyItem& item, const VolumeInfo& volume) {
    auto found = std::find_if(plan.Remove.begin(), plan.Remove.end(), [&](const CopiedFile& file) {
        return EqualsIgnoringAsciiCase(file.Place, item.Target);
    });
    if (found == plan.Remove.end())
        return;
    item.Earlier = true;
    item.Time = found->Time;
    plan.SpaceFreed -= SpaceTaken(found->Size, volume);
    plan.Remove.erase(found);
}

}  // namespace

CopyPlan PlanCopy(const std::vector<std::string>& tracks, const CopyRequest& request,
                  const VolumeInfo& volume, const std::string& playListName,
                  const CopyRecord& earlier) {
    CopyPlan plan;
    // The names below the root come from each path as the system opens it, made absolute and
    // normal: no "." or ".." part is left to lead out of the folder.
    std::vector<std::string> placed;
    placed.reserve(tracks.size());
    for (const std::string& track : tracks)
        placed.push_back(MakeAbsolute(track));
    const auto kept = KeptEarlier(placed, earlier, request.Add, plan, volume);
    plan.OldPlayList = earlier.PlayList;
    // New tracks that lie below the folder the earlier fills placed theirs below are placed
    // below it too, so that a stick keeps one layout from fill to fill.
    std::vector<std::string> fresh;
    for (const std::string& path : placed)
        if (!kept.count(path))
            fresh.push_back(path);
    const bool belowEarlier =
        !earlier.Root.empty() && std::all_of(fresh.begin(), fresh.end(), [&](const auto& path) {
            return path.starts_with(earlier.Root);
        });
    plan.Root = request.Flat                    ? std::string()
                : fresh.empty() || belowEarlier ? earlier.Root
                                                : CommonRoot(fresh);
    const bool mend = MendsNames(volume);
    std::unordered_set<std::string> taken, newFolders, freed;
    for (const CopiedFile& file : plan.Remove)
        freed.insert(ToLowerAscii(file.Place));
    // An adding fill keeps every earlier copy, first; any fill keeps the places of the earlier
    // copies it keeps.
    for (const CopiedFile& file : earlier.Files) {
        if (!kept.count(file.Source))
            continue;
        taken.insert(ToLowerAscii(file.Place));
        if (request.Add)
            plan.Items.push_back(EarlierItem(file));
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (auto known = kept.find(placed[i]); known != kept.end()) {
            if (!request.Add) {
                plan.Items.push_back(EarlierItem(*known->second));
                plan.Items.back().Source = tracks[i];
            }
            continue;
        }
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
        const std::string wanted = WantedPlace(placed[i], plan.Root, request.Flat, mend);
        if (!Place(item, request.Folder, wanted, taken, freed).empty())
            KeepInstead(plan, item, volume);
        if (!item.Keep) {
            plan.BytesToCopy += item.Size;
            plan.SpaceNeeded += SpaceTaken(item.Size, volume);
            for (std::string folder = FolderPart(item.Target); !folder.empty();
                 folder = FolderPart(folder))
                if (!DirectoryExists(PlaceIn(request.Folder, folder)) &&
                    newFolders.insert(ToLowerAscii(folder)).second)
                    plan.SpaceNeeded += volume.BlockSize;
        }
        plan.Items.push_back(std::move(item));
    }
    plan.PlayList = PlacePlayList(request.Folder, PlacedName(FileNamePart(playListName), mend),
                                  taken, plan.OldPlayList, plan.ReplacesOthersFile);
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
        const std::string wanted = relative.empty() ? root_ : PlaceIn(root_, relative);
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

[[noreturn]] void CopyFailed(const ChunkCopyResult& copied, const CopyItem& item,
                             const std::string& root) {
    if (copied.ReadFailed)
        CannotCopy(FileMessageId::CannotReadFile, item.Source, copied.Error, root);
    CannotCopy(FileMessageId::CannotCreateFile, PlaceIn(root, item.Target), copied.Error, root);
}

// Copies one file of the plan into a temporary file, whole; false when stopped.
bool CopyItemOut(const CopyItem& item, CopyFolders& folders, const std::string& root,
                 CopyProgress& progress, const std::atomic<bool>& stop, WholeCopy& whole) {
    const std::string target = folders.Ready(FolderPart(item.Target)) + FileNamePart(item.Target);
    const ChunkCopyResult copied = CopyToTemporary(
        item.Source, target,
        [&progress, &stop](int64_t bytes) {
            progress.BytesDone += bytes;
            return !stop;
        },
        whole);
    if (copied.End == ChunkCopyEnd::Stopped)
        return false;
    if (copied.End == ChunkCopyEnd::Failed)
        CopyFailed(copied, item, root);
    return true;
}

// Holds the folder for this copy: a second copy into it waits for the first, up to
// kUpdateLockWait, and is then refused. Nothing when stopped meanwhile. A folder where no
// lock can be made (one that takes no new file) is written without one: the copy then says
// why it cannot write.
std::unique_ptr<FileLock> LockFolder(const std::string& folder, const std::atomic<bool>& stop) {
    const auto deadline = std::chrono::steady_clock::now() + kUpdateLockWait;
    for (;;) {
        auto lock = std::make_unique<FileLock>(PlaceIn(folder, kCopyLockName),
                                               std::chrono::milliseconds(50));
        if (lock->Held() || !lock->Busy())
            return lock;
        if (stop)
            return nullptr;
        if (std::chrono::steady_clock::now() >= deadline)
            throw FileError(FileMessageId::CopyUnderWay, folder);
    }
}

}  // namespace

namespace {

// The record entry of a planned copy; its time once it is whole.
CopiedFile EntryOf(const CopyItem& item) {
    return {item.Target, item.Size, item.Time, MakeAbsolute(item.Source)};
}

// Removes an earlier copy and the folders it leaves empty, up to the copy folder.
void RemoveEarlier(const std::string& folder, const CopiedFile& file) {
    if (!LiesInFolder(folder, file.Place))
        return;
    std::remove(PlaceIn(folder, file.Place).c_str());
    std::error_code error;
    for (std::string part = FolderPart(file.Place); !part.empty(); part = FolderPart(part))
        if (!std::filesystem::remove(std::filesystem::path(PlaceIn(folder, part)), error))
            break;  // not empty, or not ours to remove
}

// The record while the copy goes on: everything that may be in the folder, the copies to be
// made with no time yet, so that a kill or a pulled drive leaves no file of ours unnamed.
CopyRecord PlannedRecord(const CopyPlan& plan) {
    CopyRecord record;
    record.Root = plan.Root;
    record.PlayList = plan.OldPlayList;
    for (const CopyItem& item : plan.Items)
        if (item.Earlier || !item.Keep)
            record.Files.push_back(EntryOf(item));
    record.Files.insert(record.Files.end(), plan.Remove.begin(), plan.Remove.end());
    return record;
}

// Writes the planned record before anything changes. The folder of the first copy is made
// first, and a folder that takes no file is told by the first track it refuses, as the user
// knows the folder by the tracks.
void WritePlannedRecord(const CopyPlan& plan, CopyFolders& folders, const std::string& root) {
    auto first = std::find_if(plan.Items.begin(), plan.Items.end(),
                              [](const CopyItem& item) { return !item.Keep; });
    if (first != plan.Items.end())
        folders.Ready(FolderPart(first->Target));
    if (!WriteCopyRecord(root, PlannedRecord(plan)))
        CannotCopy(FileMessageId::CannotCreateFile,
                   PlaceIn(root, first != plan.Items.end() ? first->Target : kCopyRecordName),
                   errno, root);
}

// The earlier play list at path without the copies the plan removes; nothing when it cannot
// be read as the program wrote it. The paths go by the folder as the request names it, as the
// play list was written so: through a link to the stick, the full paths that M3U8 writes as
// URIs differ from those of the folder the link leads to.
std::optional<TrimmedPlayList> EarlierPlayListTrimmed(const CopyPlan& plan,
                                                      const std::string& folder,
                                                      const std::string& path) {
    std::vector<std::string> gone;
    for (const CopiedFile& file : plan.Remove)
        gone.push_back(PlaceIn(folder, file.Place));
    const FileContents contents = ReadRegularFile(path, size_t(plan.OldPlayList->Size));
    if (contents.Status != ReadStatus::Ok)
        return std::nullopt;
    return PlayListWithout(path, contents.Data, gone, true);
}

// Before the earlier copies that the plan does not keep go, the earlier play list stops
// naming them (its other entries keep their bytes and order), and the record learns of it at
// once. A play list that would name nothing then, or that cannot be written anew (a full
// stick), goes instead; one that cannot go either stops the copy, before anything changed.
void TrimEarlierPlayList(CopyPlan& plan, const std::string& folder, const std::string& root,
                         CopySummary& summary) {
    if (!plan.OldPlayList)
        return;
    const std::string path = PlaceIn(folder, plan.OldPlayList->Place);
    summary.List = StickList::AsItWas;
    summary.ListFile = path;
    if (plan.Remove.empty())
        return;
    const std::optional<TrimmedPlayList> trimmed = EarlierPlayListTrimmed(plan, folder, path);
    if (trimmed && trimmed->Dropped == 0)
        return;
    std::optional<CopyStamp> stamp;
    if (trimmed && trimmed->Kept > 0 && WriteFileAtomically(path, trimmed->Bytes))
        stamp = CopyStampOf(path);
    if (stamp) {
        plan.OldPlayList->Size = stamp->Size;
        plan.OldPlayList->Time = stamp->Time;
        summary.List = StickList::Trimmed;
        summary.Listed = int64_t(trimmed->Kept);
    } else {
        if (std::remove(path.c_str()) != 0 && FileExists(path))
            CannotCopy(FileMessageId::UnableToWrite, path, errno, root);
        plan.OldPlayList.reset();
        summary.List = StickList::None;
        summary.ListFile.clear();
    }
    if (!WriteCopyRecord(root, PlannedRecord(plan)))
        CannotCopy(FileMessageId::CannotCreateFile, PlaceIn(root, kCopyRecordName), errno, root);
}

// Makes whole copies durable and names them, in order, on a thread of its own while the next
// files are copied. The flush before each name waits for the drive (and, on most file systems,
// for a commit of the journal), as one sync after all of them would wait once; here those waits
// go on beside the copying. At most kPendingCopies wait, so that a slow stick holds the copy up
// rather than gather unnamed files that a pulled stick would lose.
class CopyNamer {
public:
    static constexpr size_t kPendingCopies = 4;

    CopyNamer(const CopyPlan& plan, const std::string& root, CopyProgress& progress)
        : plan_(plan), root_(root), progress_(progress), thread_([this] { Run(); }) {}
    ~CopyNamer() { Finish(); }
    CopyNamer(const CopyNamer&) = delete;
    CopyNamer& operator=(const CopyNamer&) = delete;

    // Hands a whole copy of the plan's item index over; false once a naming failed (the copy
    // then goes no further).
    bool Add(WholeCopy file, size_t index) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.size() < kPendingCopies; });
        waiting_.push_back({std::move(file), index});
        changed_.notify_all();
        return !failure_;
    }

    // Waits until every copy handed over is named (or failed).
    void Finish() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
    }

    const std::vector<size_t>& Named() const { return named_; }
    const std::optional<FileError>& Failure() const { return failure_; }

private:
    struct Waiting {
        WholeCopy File;
        size_t Index = 0;
    };

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
            if (waiting_.empty())
                return;
            Waiting next = std::move(waiting_.front());
            lock.unlock();
            const ChunkCopyResult named = NameWholeCopy(next.File);
            lock.lock();
            waiting_.pop_front();
            changed_.notify_all();
            if (named.End == ChunkCopyEnd::Done) {
                named_.push_back(next.Index);
                ++progress_.TracksDone;
            } else if (!failure_) {
                try {
                    CopyFailed(named, plan_.Items[next.Index], root_);
                } catch (const FileError& error) {
                    failure_ = error;
                }
            }
        }
    }

    const CopyPlan& plan_;
    const std::string& root_;
    CopyProgress& progress_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Waiting> waiting_;  // the front one while it is being named too
    bool closing_ = false;
    std::vector<size_t> named_;
    std::optional<FileError> failure_;
    std::thread thread_;  // last: it starts once everything above is made
};

void TakeFailure(CopyOutResult& result, const FileError& error) {
    if (result.Failed)
        return;
    result.Failed = true;
    result.Error = error.what();
    result.ErrorMessage = error.Message();
}

// Copies the plan's files in order; the items whole in the folder come back with their times:
// after a stop or a failure (result says which) the copies made and every file kept.
std::vector<CopyItem> CopyItems(const CopyPlan& plan, CopyFolders& folders, const std::string& root,
                                CopyProgress& progress, const std::atomic<bool>& stop,
                                CopyOutResult& result) {
    std::vector<std::optional<CopyItem>> whole(plan.Items.size());
    CopyNamer namer(plan, root, progress);
    for (size_t i = 0; i < plan.Items.size(); ++i) {
        const CopyItem& item = plan.Items[i];
        if (item.Keep) {
            if (!result.Stopped && !result.Failed)
                folders.Ready(FolderPart(item.Target));  // rid of what a killed copy left
            ++result.Summary.Kept;
            whole[i] = item;
            continue;
        }
        if (result.Stopped || result.Failed)
            continue;
        WholeCopy file;
        try {
            if (stop || !CopyItemOut(item, folders, root, progress, stop, file))
                result.Stopped = true;  // the ones before are whole: named all the same
            else if (!namer.Add(std::exchange(file, WholeCopy{}), i))
                result.Failed = true;  // told below
        } catch (const FileError& error) {
            TakeFailure(result, error);
            DropWholeCopy(file);
        }
    }
    namer.Finish();
    if (namer.Failure()) {
        result.Failed = false;  // the naming's failure came first
        TakeFailure(result, *namer.Failure());
    }
    for (size_t index : namer.Named()) {
        const CopyItem& item = plan.Items[index];
        ++result.Summary.Copied;
        result.Summary.Renamed += item.Renamed;
        result.Summary.Bytes += item.Size;
        whole[index] = item;
    }
    std::vector<CopyItem> done;
    for (size_t i = 0; i < plan.Items.size(); ++i) {
        if (!whole[i]) {
            ++result.Summary.NotCopied;
            continue;
        }
        done.push_back(std::move(*whole[i]));
        if (!done.back().Keep || !done.back().Time)
            if (const std::optional<CopyStamp> stamp =
                    CopyStampOf(PlaceIn(root, done.back().Target)))
                done.back().Time = stamp->Time;
    }
    return done;
}

// The tracks of the play list: the copies whole in the folder, in the plan's order, with what
// the build knew of each (its length).
std::vector<PlayListTrack> CopiedTracks(const std::vector<CopyItem>& whole,
                                        std::vector<PlayListTrack>& drawn,
                                        const std::string& folder) {
    std::unordered_map<std::string, PlayListTrack*> bySource;
    for (PlayListTrack& track : drawn)
        bySource.emplace(track.Path, &track);
    std::vector<PlayListTrack> copies;
    for (const CopyItem& item : whole) {
        auto found = bySource.find(item.Source);
        copies.push_back(found != bySource.end() ? std::move(*found->second) : PlayListTrack{});
        copies.back().Path = PlaceIn(folder, item.Target);
    }
    return copies;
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
    result.Folder = root;
    result.FolderLock = LockFolder(root, stop);
    if (!result.FolderLock) {
        result.Stopped = true;
        return result;
    }
    const std::optional<VolumeInfo> volume = DriveOf(request);
    if (!volume)
        throw FileError(FileMessageId::CannotReadFreeSpace, request.Folder);
    std::vector<std::string> paths;
    for (const PlayListTrack& track : tracks)
        paths.push_back(track.Path);
    CopyPlan plan = PlanCopy(paths, request, *volume, playListName, CheckedCopyRecord(root));
    if (plan.SpaceNeeded > volume->FreeBytes + plan.SpaceFreed)
        throw FileError(FileMessage{FileMessageId::NotEnoughSpaceFor,
                                    {request.Folder, FormatSize(plan.SpaceNeeded),
                                     FormatSize(volume->FreeBytes + plan.SpaceFreed)}});
    result.PlayListFile = PlaceIn(request.Folder, plan.PlayList);
    result.PlayListPlace = plan.PlayList;
    if (plan.ReplacesOthersFile && request.AskFirst) {
        result.AskToReplace = true;
        return result;
    }
    result.Summary.TooLarge = plan.TooLarge;
    result.Summary.LeftOut = plan.LeftOut;
    if (stop) {
        result.Stopped = true;
        return result;
    }
    TrimEarlierPlayList(plan, request.Folder, root, result.Summary);
    // The earlier copies go first, and the folders they leave empty, before the folders of
    // the new copies are made.
    result.Changed = true;
    for (const CopiedFile& file : plan.Remove)
        RemoveEarlier(root, file);
    result.Summary.Removed = int64_t(plan.Remove.size());
    WritePlannedRecord(plan, folders, root);
    progress.BytesTotal = plan.BytesToCopy;
    progress.TracksTotal = int64_t(
        std::count_if(plan.Items.begin(), plan.Items.end(), [](auto& item) { return !item.Keep; }));
    progress.Copying = true;
    const std::vector<CopyItem> whole = CopyItems(plan, folders, root, progress, stop, result);
    result.Record.Root = plan.Root;
    result.OldPlayList = plan.OldPlayList;
    // A file found at its place with the track's bytes was not put there by this copy: it
    // stays the user's.
    for (const CopyItem& item : whole)
        if (item.Earlier || !item.Keep)
            result.Record.Files.push_back(EntryOf(item));
    tracks = CopiedTracks(whole, tracks, request.Folder);
    result.Summary.OnStick = int64_t(tracks.size());
    return result;
}

bool FinishCopy(CopyOutResult& result, bool playListWritten) {
    const std::string& folder = result.Folder;
    const std::optional<CopiedFile>& old = result.OldPlayList;
    std::optional<CopyStamp> stamp;
    if (playListWritten)
        stamp = CopyStampOf(PlaceIn(folder, result.PlayListPlace));
    if (stamp)
        result.Record.PlayList = CopiedFile{result.PlayListPlace, stamp->Size, stamp->Time, {}};
    // An earlier play list goes once the new one names the tracks under another name, or when
    // no track is left for it to name; else it stays, the program's own.
    const bool replaced = stamp && old && EqualsIgnoringAsciiCase(old->Place, result.PlayListPlace);
    const bool goes = old && !replaced && (stamp || result.Record.Files.empty());
    if (goes && LiesInFolder(folder, old->Place) &&
        IsUnchangedCopy(PlaceIn(folder, old->Place), *old))
        std::remove(PlaceIn(folder, old->Place).c_str());
    if (!stamp && old && !goes)
        result.Record.PlayList = old;
    if (stamp || goes) {
        result.Summary.List = stamp ? StickList::Written : StickList::None;
        result.Summary.ListFile = stamp ? result.PlayListFile : std::string();
    }
    return WriteCopyRecord(folder, result.Record);
}

std::optional<int64_t> CopySecondsLeft(int64_t bytesDone, int64_t bytesTotal, double secondsGone) {
    // Too early, the pace says nothing yet: the first chunks land in the system's cache.
    constexpr double kLeastSeconds = 2.0;
    if (bytesDone <= 0 || secondsGone < kLeastSeconds || bytesTotal <= bytesDone)
        return bytesTotal > 0 && bytesDone >= bytesTotal ? std::optional<int64_t>(0) : std::nullopt;
    const double rate = double(bytesDone) / secondsGone;
    return int64_t(double(bytesTotal - bytesDone) / rate + 0.5);
}

std::function<int64_t(const std::string& path)> TrackSizeMeasure(
    const std::optional<VolumeInfo>& volume) {
    // Holds its own copy of the volume, so the function may outlive the argument.
    return [volume](const std::string& path) -> int64_t {
        const int64_t size = RegularFileSize(path);
        if (size <= 0)
            return 0;
        // With blocks of 32768, a track of 5,000,000 bytes counts as 153 blocks, or 5,013,504
        // bytes.
        return volume ? SpaceTaken(size, *volume) : size;
    };
}
