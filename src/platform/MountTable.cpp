#include "platform/MountTable.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Links and layers are followed at most this deep, so a table or a sysfs tree that leads in a
// circle cannot make the reader endless.
constexpr int kMostSteps = 8;

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Names in /dev/disk/by-label write unusual bytes (a "/" or a blank among them) as \xHH.
std::string UnescapeHex(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            HexValue(text[i + 2]) >= 0 && HexValue(text[i + 3]) >= 0) {
            plain += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// File systems that hold no files of the user's: the kernel's views, memory, images, and the
// desktop's helpers that show files kept elsewhere.
bool IsPseudo(const std::string& type) {
    static const std::set<std::string> kOthers = {
        "tmpfs",           "ramfs",         "squashfs",   "fuse.portal",
        "fuse.gvfsd-fuse", "fuse.snapfuse", "fuse.lxcfs", "devfs"};
    return IsKernelViewType(type) || kOthers.count(type) != 0;
}

bool IsNetwork(const std::string& type) {
    static const std::set<std::string> kNetwork = {
        "nfs", "nfs4", "cifs",      "smb3",  "smbfs",       "fuse.sshfs", "9p",
        "afs", "ceph", "glusterfs", "davfs", "fuse.davfs2", "fuse.rclone"};
    return kNetwork.count(type) != 0;
}

bool IsOptical(const std::string& type) {
    return type == "iso9660" || type == "udf";
}

// A mount point that the search's drive text could not carry: the text separates roots with
// ";" and the search trims blanks and control characters from each root.
bool FitsDriveText(const std::string& mountPoint) {
    if (mountPoint.empty() || mountPoint.find(';') != std::string::npos)
        return false;
    for (char c : {mountPoint.front(), mountPoint.back()})
        if (static_cast<unsigned char>(c) <= 32)
            return false;
    return mountPoint.find_first_of("\r\n") == std::string::npos;
}

// The first line of a small sysfs file, without the line break; empty when there is none.
std::string ReadLine(const fs::path& file) {
    std::ifstream stream(file);
    std::string line;
    std::getline(stream, line);
    return line;
}

// The value of key in a comma-separated option list ("a,key=value,b").
std::string OptionValue(std::string_view options, std::string_view key) {
    std::istringstream fields{std::string(options)};
    std::string field;
    while (std::getline(fields, field, ','))
        if (field.size() > key.size() && StartsWith(field, key) && field[key.size()] == '=')
            return field.substr(key.size() + 1);
    return {};
}

// True when folder is path or a folder above it.
bool Contains(std::string_view folder, std::string_view path) {
    if (!StartsWith(path, folder))
        return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// The names of a folder's entries; none when it cannot be read. Nothing here throws: the drive
// window asks from its event handlers.
std::vector<fs::path> EntriesOf(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    return entries;
}

MountKind Combine(MountKind a, MountKind b) {
    for (MountKind kind : {MountKind::Fixed, MountKind::Removable, MountKind::CdRom})
        if (a == kind || b == kind)
            return kind;
    return a;
}

// Answers what lies behind the mounts of one table.
class DeviceReader {
public:
    DeviceReader(const std::vector<MountEntry>& table, const SystemFolders& folders)
        : table_(table), sys_(folders.Sys), dev_(folders.Dev) {
        std::error_code error;
        sysReal_ = fs::canonical(sys_, error).string();
    }

    MountKind KindOf(const MountEntry& mount) const {
        if (IsOptical(mount.Type))
            return MountKind::CdRom;
        if (IsNetwork(mount.Type))
            return MountKind::Network;
        const std::string device = DeviceOf(mount, 0);
        if (!device.empty())
            return KindOfDevice(device, 0);
        // A ZFS pool names no device in the table; its disks are nearly always built in. An
        // overlay whose layers lie out of sight is a container's root, kept on the host's disk.
        if (mount.Type == "zfs" || (mount.Type == "overlay" && !LayerHolder(mount)))
            return MountKind::Fixed;
        return MountKind::Other;
    }

    std::string DeviceOf(const MountEntry& mount, int step) const {
        if (step > kMostSteps)
            return {};
        if (mount.Major != 0) {
            std::string name = NameOfNumber(mount.Major, mount.Minor);
            if (!name.empty())
                return name;
        }
        if (std::string name = NameOfSource(mount.Source); !name.empty())
            return name;
        if (const MountEntry* holder = LayerHolder(mount))
            return DeviceOf(*holder, step + 1);
        return {};
    }

private:
    // The device that the kernel numbers major:minor.
    std::string NameOfNumber(unsigned major, unsigned minor) const {
        std::error_code error;
        fs::path target = fs::read_symlink(
            fs::path(sys_) / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor)),
            error);
        return error ? std::string() : target.filename().string();
    }

    // The device that a source such as /dev/nvme0n1p2, /dev/mapper/vg-root or
    // /dev/disk/by-uuid/... names, through its links.
    std::string NameOfSource(const std::string& source) const {
        if (!StartsWith(source, "/dev/"))
            return {};
        fs::path path = fs::path(dev_) / source.substr(5);
        std::error_code error;
        for (int step = 0; step < kMostSteps && fs::is_symlink(path, error); ++step) {
            fs::path target = fs::read_symlink(path, error);
            if (error || target.is_absolute())
                break;
            path = (path.parent_path() / target).lexically_normal();
        }
        std::string name = path.filename().string();
        if (fs::exists(fs::path(sys_) / "class/block" / name, error))
            return name;
        if (StartsWith(source, "/dev/mapper/"))
            return MapperDevice(source.substr(12));
        return {};
    }

    std::string MapperDevice(const std::string& mapperName) const {
        for (const fs::path& entry : EntriesOf(fs::path(sys_) / "block"))
            if (ReadLine(entry / "dm/name") == mapperName)
                return entry.filename().string();
        return {};
    }

    // For an overlay, the mount that holds its upper layer (or for a read-only one its first
    // lower layer): the one with the longest mount point above it, other than the overlay.
    const MountEntry* LayerHolder(const MountEntry& overlay) const {
        if (overlay.Type != "overlay")
            return nullptr;
        std::string path = OptionValue(overlay.SuperOptions, "upperdir");
        if (path.empty()) {
            const std::string lower = OptionValue(overlay.SuperOptions, "lowerdir");
            path = lower.substr(0, lower.find(':'));
        }
        const MountEntry* holder = nullptr;
        for (const MountEntry& mount : table_) {
            if (&mount == &overlay || path.empty() || !Contains(mount.MountPoint, path))
                continue;
            if (!holder || mount.MountPoint.size() >= holder->MountPoint.size())
                holder = &mount;
        }
        return holder;
    }

    MountKind KindOfDevice(const std::string& name, int step) const {
        std::error_code error;
        fs::path folder = fs::canonical(fs::path(sys_) / "class/block" / name, error);
        if (error || step > kMostSteps)
            return MountKind::Other;
        if (fs::exists(folder / "partition", error))
            folder = folder.parent_path();
        // Device-mapper and software RAID devices rest on the devices in "slaves".
        std::optional<MountKind> below;
        for (const fs::path& slave : EntriesOf(folder / "slaves")) {
            MountKind kind = KindOfDevice(slave.filename().string(), step + 1);
            below = below ? Combine(*below, kind) : kind;
        }
        if (below)
            return *below;
        return KindOfDisk(folder);
    }

    MountKind KindOfDisk(const fs::path& folder) const {
        const std::string disk = folder.filename().string();
        const std::string deviceType = ReadLine(folder / "device/type");
        if (StartsWith(disk, "sr") || deviceType == "5")  // SCSI type 5: an optical drive
            return MountKind::CdRom;
        if (StartsWith(disk, "loop") || StartsWith(disk, "ram") || StartsWith(disk, "zram") ||
            StartsWith(disk, "dm-") || StartsWith(disk, "md"))
            return MountKind::Other;  // an image, memory, or a mapping without disks below
        if (ReadLine(folder / "removable") == "1")
            return MountKind::Removable;
        // Many USB sticks and card readers do not call their medium removable; the bus tells.
        const std::string where =
            folder.string().substr(std::min(sysReal_.size(), folder.string().size()));
        if (where.find("/usb") != std::string::npos || where.find("/ieee1394") != std::string::npos)
            return MountKind::Removable;
        if (StartsWith(disk, "mmcblk") && deviceType == "SD")  // a card, not built-in eMMC
            return MountKind::Removable;
        return MountKind::Fixed;
    }

    const std::vector<MountEntry>& table_;
    std::string sys_, dev_, sysReal_;
};

}  // namespace

std::vector<MountedDrive> ListMountedDrives(std::string_view mountinfo,
                                            const SystemFolders& folders) {
    const std::vector<MountEntry> table = ParseMountInfo(mountinfo);
    const DeviceReader reader(table, folders);
    std::vector<MountedDrive> drives;
    std::set<std::pair<std::string, std::string> > seen;  // device and folder within it
    for (const MountEntry& mount : table) {
        if (IsPseudo(mount.Type) || !FitsDriveText(mount.MountPoint))
            continue;
        const std::string number = std::to_string(mount.Major) + ":" + std::to_string(mount.Minor);
        if (!seen.insert({number, mount.Root}).second)
            continue;  // the same files mounted again
        MountedDrive drive{mount.MountPoint, reader.KindOf(mount), reader.DeviceOf(mount, 0)};
        if (drive.MountPoint == "/")
            drives.insert(drives.begin(), std::move(drive));
        else
            drives.push_back(std::move(drive));
    }
    return drives;
}

std::map<std::string, std::string> ReadVolumeLabels(const SystemFolders& folders) {
    std::map<std::string, std::string> labels;
    for (const fs::path& entry : EntriesOf(fs::path(folders.Dev) / "disk/by-label")) {
        std::error_code error;
        fs::path target = fs::read_symlink(entry, error);
        if (!error)
            labels[target.filename().string()] = UnescapeHex(entry.filename().string());
    }
    return labels;
}
