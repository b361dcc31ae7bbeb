#pragma once

// The mounted file systems of a Linux machine and the kind of drive behind each: read from the
// kernel's mount table (/proc/self/mountinfo), its block devices (/sys) and the volume labels
// that udev keeps (/dev/disk/by-label). Standard C++ only; the folders are passed in, so that a
// recorded tree can stand for a machine.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scan/FileSystemTypes.h"

enum class MountKind { Other, Fixed, Removable, CdRom, Network };

// Where the kernel's views are found.
struct SystemFolders {
    std::string Sys = "/sys";
    std::string Dev = "/dev";
};

struct MountedDrive {
    std::string MountPoint;
    MountKind Kind = MountKind::Other;
    // The kernel's name of the block device that holds the file system ("sda1", "dm-0",
    // "nvme0n1p2"); empty when there is none.
    std::string Device;
};

// The mounted file systems that can hold the user's files, "/" first and then in the table's
// order. The kernel's own views (IsKernelViewType), memory and images are left out, and so is
// a second mount of the same folder of the same file system, and a mount point that a search's
// drive text could not carry (one with a ";" or with blanks or control characters at its ends).
// The kind comes from the physical disk behind the mount: partitions lead to their disk,
// device-mapper (LVM, encryption) and software RAID to the disks below them, and file systems
// without a device number of their own to the device named as their source (btrfs), or for an
// overlay to the file system that holds its upper folder.
std::vector<MountedDrive> ListMountedDrives(std::string_view mountinfo,
                                            const SystemFolders& folders);

// The volume labels by the kernel's device name.
std::map<std::string, std::string> ReadVolumeLabels(const SystemFolders& folders);
