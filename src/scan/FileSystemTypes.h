#pragma once

// What kind of file system a folder lies on, as far as a search cares: one that holds files,
// or one of the views the kernel gives of itself (its processes, devices, settings), which hold
// no music and whose links lead back into the real trees under names that die with a process.
// Also the kernel's mount table (/proc/self/mountinfo), which names each file system's type.
// Standard C++ only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One line of the mount table.
struct MountEntry {
    unsigned Major = 0;      // device number of the file system; 0 for one without a block device
    unsigned Minor = 0;      // of its own (btrfs, ZFS, overlay, network and memory file systems)
    std::string Root;        // the folder of the file system that is mounted
    std::string MountPoint;  // where, with the table's escapes undone
    std::string Type;
    std::string Source;
    std::string SuperOptions;
};

// The lines of a mountinfo text; lines that are not whole are left out.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The type the table gives the file system numbered major:minor; empty when no line has it.
std::string MountTypeOf(const std::vector<MountEntry>& table, unsigned major, unsigned minor);

// True for a type name of the mount table that is one of the kernel's views ("proc", "sysfs",
// "devtmpfs", "cgroup2", ...).
bool IsKernelViewType(std::string_view mountType);

// The same by the type number that statfs gives (f_type). The kernel's device tree (devtmpfs)
// reports itself as a memory file system, as /tmp or /dev/shm do, so for those numbers
// mountType, asked only then, decides by the mount table's name; it may give "" when that
// cannot be told, and the file system then counts as one that holds files.
bool IsKernelViewFileSystem(std::uint64_t type, const std::function<std::string()>& mountType);

// Which of the FAT file systems a FUSE mount is (fusefat, exfat-fuse and the like report only
// "fuse" to statfs), told by the volume's own type: the subtype of the mount table's type
// ("fuse.fusefat", "fuseblk.exfat"); for a block device mounted without one (exfat-fuse
// mounts as plain "fuseblk") the type udev found on the device (ID_FS_TYPE in
// udevData/b<major>:<minor>), else the device's first sector as FAT and exFAT write it, when
// it can be read. Nothing for any other file system.
enum class FatKind { None, Fat, ExFat };
struct VolumeProbe {
    std::string UdevData = "/run/udev/data";
    // The first 512 bytes of a device or image, "" when they cannot be read.
    std::function<std::string(const std::string& device)> FirstSector;
};
FatKind FuseFatKind(const MountEntry& mount, const VolumeProbe& probe);
// The same from a boot sector's bytes.
FatKind BootSectorKind(std::string_view sector);
// The same from a file system type's name ("vfat", "msdos", "fat", "exfat", ...).
FatKind FatKindNamed(std::string_view type);

// True for the type numbers of memory file systems (tmpfs, ramfs): files that were never read
// from a disk.
bool IsMemoryFileSystem(std::uint64_t type);
