#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What copying music out to another drive asks of the file system: the drive's free space,
// allocation unit and kind, and a copy in chunks that can be stopped.

// The file systems whose limits a copy must keep to: FAT (FAT12/16/32, files below 4 GB, no
// " * / : < > ? \ | in names) and exFAT (the same characters).
enum class VolumeKind { Other, Fat, ExFat };

struct VolumeInfo {
    int64_t FreeBytes = 0;     // what an ordinary user may still write
    int64_t BlockSize = 4096;  // the allocation unit (a cluster on FAT): every file takes a
                               // whole number of them
    VolumeKind Kind = VolumeKind::Other;
    // A FUSE mount, whose kind statfs does not tell: its device number, for the caller to
    // look it up in the mount table. 0 for any other.
    uint64_t FuseDevice = 0;
};

// The drive holding path, or the nearest existing folder above it; nothing when none can be
// asked.
std::optional<VolumeInfo> QueryVolume(const std::string& path);

// The size of a regular file (or of one a link names), -1 for anything else.
int64_t RegularFileSize(const std::string& path);

// Makes the folder and those above it that are missing; false (errno set) when it cannot.
bool MakeFolders(const std::string& path);

// Whether two regular files hold the same bytes.
bool SameContents(const std::string& first, const std::string& second);

enum class ChunkCopyEnd { Done, Stopped, Failed };
struct ChunkCopyResult {
    ChunkCopyEnd End = ChunkCopyEnd::Done;
    int Error = 0;            // errno of a failure
    bool ReadFailed = false;  // the failure was in reading source
};
// Copies the regular file source to target, a name in an existing folder where nothing is yet.
// The source is opened as the track readers open files (never a device or a FIFO, never
// waiting), and the bytes it holds when opened go to a temporary file in target's folder
// (CreateTemporaryFile), which takes target's name once it is whole on the drive. After each
// chunk written, chunkDone gets its size and returns false to stop. A copy that stops or fails
// leaves no file behind.
ChunkCopyResult CopyFileInChunks(const std::string& source, const std::string& target,
                                 const std::function<bool(int64_t bytes)>& chunkDone);

// The same in two steps, so that a copier can copy the next file while the drive still writes
// the last one: CopyToTemporary copies into the temporary file and leaves it open, whole, its
// writing to the drive begun, in whole; NameWholeCopy then makes it durable and gives it
// target's name (or removes it on failure). The bytes go in the kernel where the system can
// copy them so (copy_file_range), else through the program.
struct WholeCopy {
    int Fd = -1;
    std::string Temporary;
    std::string Target;
};
ChunkCopyResult CopyToTemporary(const std::string& source, const std::string& target,
                                const std::function<bool(int64_t bytes)>& chunkDone,
                                WholeCopy& whole);
ChunkCopyResult NameWholeCopy(WholeCopy& whole);
// Closes and removes a whole copy that is not to be named (nothing for one already named).
void DropWholeCopy(WholeCopy& whole);
