/*
 * Sorts file systems into kernel views, memory file systems and FAT kinds. ParseMountInfo turns
 * the text of the mount table into entries, which MountTypeOf searches by device number and
 * FuseFatKind takes one at a time. Kernel views are recognised either by their mount name or by
 * their statfs number, both from one table. For a FUSE mount the evidence is tried in turn: the
 * type name, udev's data and last the device's first sector.
 */
#include "scan/FileSystemTypes.h"

#include <algorithm>
#include <array>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

// One row serves both lookups: IsKernelViewType compares Name, IsKernelViewFileSystem compares
// Type.
struct KernelView {
    std::string_view Name;  // in the mount table
    std::uint64_t Type;     // from statfs
};

// The kernel's views of itself: processes, devices, control groups, tracing, security modules,
// firmware variables, namespaces, and the automounter's trigger folders.
constexpr std::array<KernelView, 22> kKernelViews{{
    {"proc", 0x9fa0},        {"sysfs", 0x62656572},      {"devpts", 0x1cd1},
    {"cgroup", 0x27e0eb},    {"cgroup2", 0x63677270},    {"tracefs", 0x74726163},
    {"debugfs", 0x64626720}, {"securityfs", 0x73636673}, {"pstore", 0x6165676c},
    {"bpf", 0xcafe4a11},     {"configfs", 0x62656570},   {"fusectl", 0x65735543},
    {"mqueue", 0x19800202},  {"hugetlbfs", 0x958458f6},  {"binfmt_misc", 0x42494e4d},
    {"autofs", 0x0187},      {"efivarfs", 0xde5e81e4},   {"rpc_pipefs", 0x67596969},
    {"nsfs", 0x6e736673},    {"selinuxfs", 0xf97cff8c},  {"smackfs", 0x43415d53},
    {"nfsd", 0x6e667364},
}};

constexpr std::uint64_t kTmpfs = 0x01021994;
constexpr std::uint64_t kRamfs = 0x858458f6;

// The numbers have 32 bits; where statfs gives them in a 32-bit signed field, the larger ones
// come sign-extended.
std::uint64_t TypeNumber(std::uint64_t type) {
    // A sign-extended 0xfffffffff97cff8c becomes 0xf97cff8c again and matches its row in the
    // table.
    return type & 0xffffffffu;
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// The mount table writes blanks, tabs, line breaks and backslashes in paths as \ooo.
std::string UnescapeOctal(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape counts only if all three octal digits are there; any other backslash is copied
        // as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) &&
            IsOctal(text[i + 2]) && IsOctal(text[i + 3])) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            plain += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                       (text[i + 3] - '0'));
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

}  // namespace

// Keeps the order of the table and leaves out lines that it cannot read, without reporting them.
std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> table;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional fields] - type source super
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options, field;
        fields >> id >> parent >> device >> root >> mountPoint >> options;
        // The number of optional fields varies, so they are skipped up to the lone dash. Without a
        // dash the stream runs out, Type stays empty and the line is dropped below.
        while (fields >> field && field != "-") {
        }
        MountEntry entry;
        fields >> entry.Type >> entry.Source >> entry.SuperOptions;
        const size_t colon = device.find(':');
        if (entry.Type.empty() || colon == std::string::npos)
            continue;
        // std::stoul throws on text that is no number or is too large; such a line is skipped and
        // the rest still read.
        try {
            entry.Major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
            entry.Minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
        } catch (const std::exception&) {
            continue;
        }
        // Paths are unescaped only now, after the split at blanks; a blank restored earlier would
        // have cut a path in two.
        entry.Root = UnescapeOctal(root);
        entry.MountPoint = UnescapeOctal(mountPoint);
        entry.Source = UnescapeOctal(entry.Source);
        table.push_back(std::move(entry));
    }
    return table;
}

// The first entry with the device number decides; a device that is not in the table gives an empty
// string.
std::string MountTypeOf(const std::vector<MountEntry>& table, unsigned major, unsigned minor) {
    for (const MountEntry& mount : table)
        if (mount.Major == major && mount.Minor == minor)
            return mount.Type;
    return {};
}

bool IsKernelViewType(std::string_view mountType) {
    if (mountType == "devtmpfs")
        return true;
    return std::any_of(kKernelViews.begin(), kKernelViews.end(),
                       [&](const KernelView& view) { return view.Name == mountType; });
}

bool IsMemoryFileSystem(std::uint64_t type) {
    return TypeNumber(type) == kTmpfs || TypeNumber(type) == kRamfs;
}

bool IsKernelViewFileSystem(std::uint64_t type, const std::function<std::string()>& mountType) {
    // devtmpfs reports the number of tmpfs or ramfs, so only its mount name tells it apart.
    // mountType is called in this case alone, and an empty function counts as "not devtmpfs".
    if (IsMemoryFileSystem(type))
        return mountType && mountType() == "devtmpfs";
    return std::any_of(kKernelViews.begin(), kKernelViews.end(),
                       [&](const KernelView& view) { return view.Type == TypeNumber(type); });
}

// Names must match exactly, in lower case; any other name gives None.
FatKind FatKindNamed(std::string_view type) {
    static const std::pair<std::string_view, FatKind> kNames[] = {
        {"vfat", FatKind::Fat},         {"msdos", FatKind::Fat},   {"fat", FatKind::Fat},
        {"fat12", FatKind::Fat},        {"fat16", FatKind::Fat},   {"fat32", FatKind::Fat},
        {"fusefat", FatKind::Fat},      {"exfat", FatKind::ExFat}, {"exfat-fuse", FatKind::ExFat},
        {"fuse-exfat", FatKind::ExFat},
    };
    for (const auto& [name, kind] : kNames)
        if (type == name)
            return kind;
    return FatKind::None;
}

FatKind BootSectorKind(std::string_view sector) {
    // Guards the fixed offsets below, which reach up to byte 511.
    if (sector.size() < 512)
        return FatKind::None;
    // The exFAT name fills eight bytes with three blanks and is enough by itself, while FAT also
    // needs the two closing bytes.
    if (sector.substr(3, 8) == "EXFAT   ")
        return FatKind::ExFat;
    // The casts matter where char is signed: 0xAA would be negative there and never equal.
    const bool signed55AA =
        (unsigned char)sector[510] == 0x55 && (unsigned char)sector[511] == 0xAA;
    // FAT12 and FAT16 name themselves at 54, FAT32 at 82.
    if (signed55AA && (sector.substr(54, 3) == "FAT" || sector.substr(82, 5) == "FAT32"))
        return FatKind::Fat;
    return FatKind::None;
}

namespace {

// ID_FS_TYPE of a device in udev's data, "" when udev keeps none.
std::string UdevFileSystemType(const std::string& udevData, unsigned major, unsigned minor) {
    // Block device 8:17 is looked up as "b8:17". A file that cannot be opened yields no lines and
    // so an empty type.
    std::ifstream data(udevData + "/b" + std::to_string(major) + ":" + std::to_string(minor));
    std::string line;
    while (std::getline(data, line))
        if (line.rfind("E:ID_FS_TYPE=", 0) == 0)
            return line.substr(13);
    return {};
}

}  // namespace

FatKind FuseFatKind(const MountEntry& mount, const VolumeProbe& probe) {
    const std::string_view type = mount.Type;
    if (type.rfind("fuse", 0) != 0)
        return FatKind::None;
    const size_t dot = type.find('.');
    // A subtype settles it: "fuse.exfat" gives ExFat, and an unknown one gives None without a look
    // at the device.
    if (dot != std::string_view::npos)
        return FatKindNamed(type.substr(dot + 1));
    if (type != "fuseblk")
        return FatKind::None;  // a FUSE file system without a device says nothing more
    const FatKind byUdev =
        FatKindNamed(UdevFileSystemType(probe.UdevData, mount.Major, mount.Minor));
    // The sector is read only if udev named no FAT kind, a reader was given and the source is an
    // absolute path.
    if (byUdev != FatKind::None || !probe.FirstSector || mount.Source.empty() ||
        mount.Source.front() != '/')
        return byUdev;
    return BootSectorKind(probe.FirstSector(mount.Source));
}
