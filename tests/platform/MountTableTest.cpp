#include "platform/MountTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <utility>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A machine's /sys and /dev as the kernel and udev lay them out, in a temporary folder: each
// block device has its folder under sys/devices, reached through sys/dev/block/MAJ:MIN,
// sys/class/block/NAME and, for a whole disk, sys/block/NAME.
class RecordedSystem {
public:
    SystemFolders Folders() const { return {dir_ / "sys", dir_ / "dev"}; }

    // A whole disk at path (below sys/devices) with its sysfs attributes.
    void Disk(const std::string& path, const std::string& number,
              std::initializer_list<std::pair<std::string, std::string>> attributes = {}) {
        Device(path, number);
        for (const auto& [file, value] : attributes)
            Write(dir_ / "sys/devices/" + path + "/" + file, value + "\n");
        Link("../devices/" + path, dir_ / "sys/block/" + Name(path));
    }
    void Partition(const std::string& diskPath, const std::string& name,
                   const std::string& number) {
        Device(diskPath + "/" + name, number);
        Write(dir_ / "sys/devices/" + diskPath + "/" + name + "/partition", "1\n");
    }
    // A device-mapper or RAID device resting on slaves; mapperName is its /dev/mapper name.
    void Virtual(const std::string& name, const std::string& number, const std::string& mapperName,
                 std::initializer_list<std::string> slaves) {
        const std::string path = "virtual/block/" + name;
        Disk(path, number, {{"removable", "0"}});
        fs::create_directories(dir_ / "sys/devices/" + path + "/slaves");
        for (const std::string& slave : slaves)
            Link("../../../../../class/block/" + slave,
                 dir_ / "sys/devices/" + path + "/slaves/" + slave);
        if (!mapperName.empty()) {
            Write(dir_ / "sys/devices/" + path + "/dm/name", mapperName + "\n");
            Link("../" + name, dir_ / "dev/mapper/" + mapperName);
        }
    }
    // A link in dev/disk/KIND, such as a label, to a device.
    void DiskLink(const std::string& kind, const std::string& name, const std::string& device) {
        Link("../../" + device, dir_ / "dev/disk/" + kind + "/" + name);
    }

private:
    static std::string Name(const std::string& path) { return fs::path(path).filename().string(); }

    void Device(const std::string& path, const std::string& number) {
        fs::create_directories(dir_ / "sys/devices/" + path);
        Write(dir_ / "sys/devices/" + path + "/dev", number + "\n");
        Link("../../devices/" + path, dir_ / "sys/dev/block/" + number);
        Link("../../devices/" + path, dir_ / "sys/class/block/" + Name(path));
    }
    static void Write(const std::string& file, const std::string& text) {
        fs::create_directories(fs::path(file).parent_path());
        WriteBytes(file, text);
    }
    static void Link(const std::string& target, const std::string& link) {
        fs::create_directories(fs::path(link).parent_path());
        fs::create_symlink(target, link);
    }

    TempDir dir_;
};

const std::string kSata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
const std::string kNvme = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1";
const std::string kUsbStick =
    "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
const std::string kUsbDisk =
    "pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc";
const std::string kOptical = "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0";
const std::string kSdCard = "platform/fe320000.mmc/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0";
const std::string kEmmc = "platform/fe330000.mmc/mmc_host/mmc1/mmc1:0001/block/mmcblk1";
const std::string kRaidA = "pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sdd";
const std::string kRaidB = "pci0000:00/0000:00:17.0/ata4/host3/target3:0:0/3:0:0:0/block/sde";

// One machine with every kind of disk the samples below mount.
void RecordMachine(RecordedSystem& system) {
    system.Disk(kSata, "8:0", {{"removable", "0"}, {"device/type", "0"}});
    system.Partition(kSata, "sda1", "8:1");
    system.Partition(kSata, "sda5", "8:5");
    // LVM on an encrypted partition: root and home rest on the mapping of sda5.
    system.Virtual("dm-1", "253:1", "sda5_crypt", {"sda5"});
    system.Virtual("dm-0", "253:0", "debian--vg-root", {"dm-1"});
    system.Virtual("dm-2", "253:2", "debian--vg-home", {"dm-1"});
    system.Disk(kNvme, "259:0", {{"removable", "0"}});
    system.Partition(kNvme, "nvme0n1p1", "259:1");
    system.Partition(kNvme, "nvme0n1p2", "259:2");
    system.Partition(kNvme, "nvme0n1p3", "259:3");
    system.Disk(kUsbStick, "8:16", {{"removable", "1"}, {"device/type", "0"}});
    system.Partition(kUsbStick, "sdb1", "8:17");
    // A USB hard disk says its medium is fixed; it is still a drive that comes and goes.
    system.Disk(kUsbDisk, "8:32", {{"removable", "0"}, {"device/type", "0"}});
    system.Partition(kUsbDisk, "sdc1", "8:33");
    system.Disk(kOptical, "11:0", {{"removable", "1"}, {"device/type", "5"}});
    system.Disk(kSdCard, "179:0", {{"removable", "0"}, {"device/type", "SD"}});
    system.Partition(kSdCard, "mmcblk0p1", "179:1");
    system.Disk(kEmmc, "179:32", {{"removable", "0"}, {"device/type", "MMC"}});
    system.Partition(kEmmc, "mmcblk1p2", "179:34");
    system.Disk(kRaidA, "8:48", {{"removable", "0"}, {"device/type", "0"}});
    system.Partition(kRaidA, "sdd1", "8:49");
    system.Disk(kRaidB, "8:64", {{"removable", "0"}, {"device/type", "0"}});
    system.Partition(kRaidB, "sde1", "8:65");
    system.Virtual("md0", "9:0", "", {"sdd1", "sde1"});
    system.Disk("virtual/block/loop0", "7:0", {{"removable", "0"}});
    system.DiskLink("by-uuid", "4f1c-22aa", "nvme0n1p3");
    system.DiskLink("by-label", "MUSIC\\x20STICK", "sdb1");
    system.DiskLink("by-label", "root", "dm-0");
    system.DiskLink("by-label", "fedora", "nvme0n1p3");
}

struct Expected {
    std::string mountPoint;
    MountKind kind;
    std::string device;
};

void ExpectDrives(const std::vector<MountedDrive>& drives, const std::vector<Expected>& expected,
                  const std::string& sample) {
    ASSERT_EQ(drives.size(), expected.size()) << sample;
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].MountPoint, expected[i].mountPoint) << sample;
        EXPECT_EQ(drives[i].Kind, expected[i].kind) << sample << " " << drives[i].MountPoint;
        EXPECT_EQ(drives[i].Device, expected[i].device) << sample << " " << drives[i].MountPoint;
    }
}

TEST(MountTable, KindsComeFromTheDiskBehindEachMount) {
    RecordedSystem system;
    RecordMachine(system);
    using K = MountKind;
    const struct {
        const char* name;
        std::string mountinfo;
        std::vector<Expected> drives;
    } samples[] = {
        {"Debian, LVM on LUKS on SATA, with a stick, a USB disk, a CD and network shares",
         "26 29 0:24 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
         "27 29 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8063112k\n"
         "21 29 0:20 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
         "28 27 0:25 / /dev/pts rw,nosuid,noexec,relatime shared:3 - devpts devpts rw\n"
         "31 21 0:27 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 "
         "cgroup2 rw\n"
         "40 26 0:35 / /proc/sys/fs/binfmt_misc rw,relatime shared:24 - autofs systemd-1 "
         "rw,fd=30,pgrp=1,timeout=0\n"
         "41 27 0:20 / /dev/mqueue rw,nosuid,nodev,noexec,relatime shared:25 - mqueue mqueue rw\n"
         "42 21 0:12 / /sys/kernel/tracing rw,nosuid,nodev,noexec,relatime shared:26 - tracefs "
         "tracefs rw\n"
         "30 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/debian--vg-root "
         "rw,errors=remount-ro\n"
         "60 30 8:1 / /boot rw,relatime shared:31 - ext2 /dev/sda1 rw\n"
         "62 30 253:2 / /home rw,relatime shared:33 - ext4 /dev/mapper/debian--vg-home rw\n"
         "70 30 0:61 / /run/user/1000 rw,nosuid,nodev,relatime shared:380 - tmpfs tmpfs rw\n"
         "71 30 8:17 / /media/user/MUSIC\\040STICK rw,nosuid,nodev,relatime shared:390 - "
         "vfat /dev/sdb1 rw,uid=1000,gid=1000\n"
         "72 30 8:33 / /media/user/Backup rw,nosuid,nodev,relatime shared:400 - ext4 "
         "/dev/sdc1 rw\n"
         "73 30 11:0 / /media/user/AUDIO_CD ro,nosuid,nodev,relatime shared:410 - iso9660 "
         "/dev/sr0 ro,uid=1000\n"
         "74 30 0:62 / /mnt/nas rw,relatime shared:420 - nfs4 nas:/music rw,vers=4.2\n"
         "75 30 0:63 / /mnt/share rw,relatime shared:430 - cifs //nas/share rw,vers=3.1.1\n"
         "76 62 253:2 /user/Music /srv/music rw,relatime shared:33 - ext4 "
         "/dev/mapper/debian--vg-home rw\n"
         "77 30 253:2 / /mnt/home-again rw,relatime shared:33 - ext4 "
         "/dev/mapper/debian--vg-home rw\n"
         "78 30 8:1 / /mnt/a;b rw,relatime - ext2 /dev/sda1 rw\n"
         "79 30 7:0 / /snap/core/1 ro,nodev,relatime shared:40 - squashfs /dev/loop0 ro\n",
         {{"/", K::Fixed, "dm-0"},
          {"/boot", K::Fixed, "sda1"},
          {"/home", K::Fixed, "dm-2"},
          {"/media/user/MUSIC STICK", K::Removable, "sdb1"},
          {"/media/user/Backup", K::Removable, "sdc1"},
          {"/media/user/AUDIO_CD", K::CdRom, "sr0"},
          {"/mnt/nas", K::Network, ""},
          {"/mnt/share", K::Network, ""},
          {"/srv/music", K::Fixed, "dm-2"}}},
        {"Fedora, btrfs subvolumes on NVMe (anonymous device numbers)",
         "92 61 259:2 / /boot rw,relatime shared:60 - ext4 /dev/nvme0n1p2 rw,seclabel\n"
         "61 1 0:32 /root / rw,relatime shared:1 - btrfs /dev/nvme0n1p3 "
         "rw,seclabel,compress=zstd:1,ssd,space_cache=v2,subvolid=257,subvol=/root\n"
         "62 61 0:32 /home /home rw,relatime shared:2 - btrfs /dev/nvme0n1p3 "
         "rw,seclabel,subvolid=256,subvol=/home\n"
         "94 92 259:1 / /boot/efi rw,relatime shared:62 - vfat /dev/nvme0n1p1 rw,fmask=0077\n"
         "95 61 0:33 / /data rw,relatime - btrfs /dev/disk/by-uuid/4f1c-22aa rw\n",
         {{"/", K::Fixed, "nvme0n1p3"},
          {"/boot", K::Fixed, "nvme0n1p2"},
          {"/home", K::Fixed, "nvme0n1p3"},
          {"/boot/efi", K::Fixed, "nvme0n1p1"},
          {"/data", K::Fixed, "nvme0n1p3"}}},
        {"Ubuntu on ZFS, a RAID array, SD card and eMMC, a loop image, NTFS through FUSE",
         "24 1 0:22 / / rw,relatime shared:1 - zfs rpool/ROOT/ubuntu_x1 rw,xattr,posixacl\n"
         "40 24 0:40 / /home/user rw,relatime shared:20 - zfs rpool/USERDATA/user_x1 rw\n"
         "41 24 9:0 / /srv/raid rw,relatime shared:21 - ext4 /dev/md0 rw,stripe=256\n"
         "42 24 179:1 / /media/user/CARD rw,nosuid,nodev - exfat /dev/mmcblk0p1 rw\n"
         "43 24 179:34 / /opt rw,relatime - ext4 /dev/mmcblk1p2 rw\n"
         "44 24 7:0 / /mnt/image rw,relatime - ext4 /dev/loop0 rw\n"
         "45 24 0:50 / /media/user/Windows rw,nosuid,nodev,relatime - fuseblk /dev/sdc1 "
         "rw,user_id=0,group_id=0,allow_other,blksize=4096\n",
         {{"/", K::Fixed, ""},
          {"/home/user", K::Fixed, ""},
          {"/srv/raid", K::Fixed, "md0"},
          {"/media/user/CARD", K::Removable, "mmcblk0p1"},
          {"/opt", K::Fixed, "mmcblk1p2"},
          {"/mnt/image", K::Other, "loop0"},
          {"/media/user/Windows", K::Removable, "sdc1"}}},
        {"An overlay root whose upper layer lies on a disk",
         "1 0 0:30 / / rw,relatime - overlay overlay "
         "rw,lowerdir=/run/rootfsbase,upperdir=/run/persist/upper,workdir=/run/persist/work\n"
         "20 1 8:5 / /run/persist rw,relatime - ext4 /dev/sda5 rw\n"
         "21 1 0:31 / /run/rootfsbase ro,relatime - squashfs /dev/loop0 ro\n"
         "22 1 0:32 / /live rw,relatime - overlay overlay "
         "rw,lowerdir=/run/rootfsbase,upperdir=/run/ram/upper,workdir=/run/ram/work\n"
         "23 1 0:33 / /run/ram rw,relatime - tmpfs tmpfs rw\n",
         {{"/", K::Fixed, "sda5"}, {"/run/persist", K::Fixed, "sda5"}, {"/live", K::Other, ""}}},
        {"A container's overlay root, its layers out of sight",
         "300 280 0:70 / / rw,relatime - overlay overlay "
         "rw,lowerdir=/var/lib/docker/overlay2/l/ABC:/var/lib/docker/overlay2/l/DEF,"
         "upperdir=/var/lib/docker/overlay2/1/diff,workdir=/var/lib/docker/overlay2/1/work\n"
         "301 300 0:75 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n"
         "310 300 8:1 /var/lib/docker/containers/1/hostname /etc/hostname rw,relatime - ext4 "
         "/dev/sda1 rw\n",
         {{"/", K::Fixed, ""}, {"/etc/hostname", K::Fixed, "sda1"}}},
    };
    for (const auto& sample : samples)
        ExpectDrives(ListMountedDrives(sample.mountinfo, system.Folders()), sample.drives,
                     sample.name);
}

TEST(MountTable, LabelsByDeviceWithTheirEscapesUndone) {
    RecordedSystem system;
    RecordMachine(system);
    EXPECT_EQ(ReadVolumeLabels(system.Folders()),
              (std::map<std::string, std::string>{
                  {"dm-0", "root"}, {"nvme0n1p3", "fedora"}, {"sdb1", "MUSIC STICK"}}));
    // A machine without labels, or without /dev at all.
    EXPECT_TRUE(ReadVolumeLabels({"/nonexistent/sys", "/nonexistent/dev"}).empty());
}

TEST(MountTable, ParsesEveryFieldAndSkipsBrokenLines) {
    const std::vector<MountEntry> table = ParseMountInfo(
        "36 35 98:0 /mnt1 /mnt/a\\040b\\134c rw,noatime master:1 shared:7 - ext3 "
        "/dev/root\\040x rw,errors=continue\n"
        "garbage\n"
        "37 35 x:y / /z rw - ext4 /dev/sda1 rw\n"
        "38 35 8:1 / /nothing-after-the-dash rw -\n"
        "39 35 8:2 / /last rw - ext4 /dev/sda2 rw");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].Major, 98u);
    EXPECT_EQ(table[0].Minor, 0u);
    EXPECT_EQ(table[0].Root, "/mnt1");
    EXPECT_EQ(table[0].MountPoint, "/mnt/a b\\c");
    EXPECT_EQ(table[0].Type, "ext3");
    EXPECT_EQ(table[0].Source, "/dev/root x");
    EXPECT_EQ(table[0].SuperOptions, "rw,errors=continue");
    EXPECT_EQ(table[1].MountPoint, "/last");
}

}  // namespace
