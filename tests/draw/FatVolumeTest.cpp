// FAT and exFAT sticks told by the volume's own type, also when a FUSE driver mounts them:
// from recorded mount tables and boot sectors, and on real mounts where FUSE works here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "draw/CopyOut.h"
#include "files/FileIo.h"
#include "scan/FileSystemTypes.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A boot sector as mkfs writes one: the type's name at its place, and the signature.
std::string BootSector(size_t at, const std::string& name) {
    std::string sector(512, '\0');
    // The replaced stretch is as long as the name, so the sector stays 512 bytes and the signature
    // keeps its place. The callers pad names to eight characters: "EXFAT   " at 3 fills bytes 3 to
    // 10, "FAT32   " at 82 fills 82 to 89.
    sector.replace(at, name.size(), name);
    sector[510] = char(0x55);
    sector[511] = char(0xAA);
    return sector;
}

TEST(FatVolume, FuseMountsAreToldByTheirOwnType) {
    TempDir dir;
    fs::create_directories(dir / "udev");
    // The record is named after the block device number, 8:17, which only the /media/c case has.
    // The other fuseblk cases find no record here.
    WriteBytes(dir / "udev/b8:17",
               "S:disk/by-label/STICK\nE:ID_FS_TYPE=vfat\nE:ID_FS_LABEL=STICK\n");
    const std::map<std::string, std::string> sectors = {
        {"/dev/sdc1", BootSector(3, "EXFAT   ")},
        {"/dev/sdd1", BootSector(82, "FAT32   ")},
        {"/dev/sde1", BootSector(3, "NTFS    ")},
    };
    // The probe reads this made-up udev folder and the map, so no real device is touched. A device
    // missing from the map gives an empty sector, as for /dev/sdf1. /dev/sdb1 is missing too, so
    // /media/c can get its answer from the udev record alone.
    VolumeProbe probe{dir / "udev", [&](const std::string& device) {
                          auto found = sectors.find(device);
                          return found != sectors.end() ? found->second : std::string();
                      }};
    // In each line the third field is the device number; after the lone dash come the file system
    // type and the source.
    const struct {
        const char* line;
        FatKind kind;
    } cases[] = {
        {"53 32 0:47 / /media/a rw - fuse.fusefat fusefat rw", FatKind::Fat},
        {"53 32 0:48 / /media/b rw - fuseblk.exfat /dev/sdb1 rw", FatKind::ExFat},
        {"53 32 8:17 / /media/c rw - fuseblk /dev/sdb1 rw", FatKind::Fat},    // udev knows
        {"53 32 8:33 / /media/d rw - fuseblk /dev/sdc1 rw", FatKind::ExFat},  // its sector
        {"53 32 8:49 / /media/e rw - fuseblk /dev/sdd1 rw", FatKind::Fat},
        {"53 32 8:65 / /media/f rw - fuseblk /dev/sde1 rw", FatKind::None},  // NTFS
        {"53 32 8:81 / /media/g rw - fuseblk /dev/sdf1 rw", FatKind::None},  // unreadable
        {"53 32 0:50 / /media/h rw - fuse.sshfs host:/ rw", FatKind::None},
        {"53 32 0:51 / /media/i rw - fuse.exfat /dev/sdg1 rw", FatKind::ExFat},
        {"53 32 8:1 / / rw - vfat /dev/sda1 rw", FatKind::None},  // statfs tells that one
    };
    for (const auto& c : cases) {
        const std::vector<MountEntry> table = ParseMountInfo(c.line);
        ASSERT_EQ(table.size(), 1u) << c.line;
        EXPECT_EQ(FuseFatKind(table[0], probe), c.kind) << c.line;
    }
}

// Runs a shell command quietly; whether it succeeded.
bool Shell(const std::string& command) {
    // A program that isn't installed makes the shell exit with 127, so it counts as a failure like
    // any other.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Undoes a mount on every way out of a round, be it a continue or a failed ASSERT. The unmount
// comes first because a loop device stays busy while it is mounted.
struct RealMount {
    std::string Point;
    std::string Loop;  // a loop device to let go of
    bool Mounted = false;
    ~RealMount() {
        if (Mounted)
            Shell("umount '" + Point + "' || fusermount -u '" + Point + "'");
        if (!Loop.empty())
            Shell("losetup -d " + Loop);
    }
};

// A FAT and an exFAT image mounted through FUSE as the Debian packages mount sticks: copies
// get mended names and leave a file of 4 GB out only on FAT.
TEST(FatVolume, RealFuseMountsMendNamesAndKeepToFatLimits) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no FUSE here (/dev/fuse cannot be opened); the types were tested on "
                        "recorded mount tables";
    TempDir dir;
    const std::string track = dir / "music/What?.mp3";
    fs::create_directories(dir / "music");
    WriteBytes(track, "a short track");
    const std::string huge = dir / "music/huge.wav";
    WriteBytes(huge, "x");
    // One byte over the FAT limit. The cast comes before the + 1, so the sum is made in the wide
    // type.
    fs::resize_file(huge, uintmax_t(kFatLargestFile) + 1);  // sparse
    int tried = 0;
    std::string notMounted;
    const struct {
        const char* make;
        const char* mount;
        bool loop;
        VolumeKind kind;
    } kinds[] = {
        {"mkfs.vfat", "fusefat -o rw+ IMAGE POINT", false, VolumeKind::Fat},
        {"mkfs.exfat", "mount.exfat-fuse DEVICE POINT", true, VolumeKind::ExFat},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.mount);
        const std::string image = dir / (std::string(kind.make) + ".img");
        // Declared inside the loop and after the TempDir, so the stick is unmounted before its
        // folder is deleted.
        RealMount mount;
        mount.Point = dir / (std::string(kind.make) + "-stick");
        fs::create_directory(mount.Point);
        std::string command = kind.mount;
        if (!Shell("truncate -s 48M '" + image + "' && " + kind.make + " '" + image + "'")) {
            notMounted += std::string(" ") + kind.make;
            continue;
        }
        std::string device = image;
        if (kind.loop) {
            // losetup takes the first free loop device, ties the image to it and prints the
            // device's name. If it fails it prints nothing here, and fgets returns null.
            FILE* losetup = popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
            char line[256] = {};
            if (!losetup || !fgets(line, sizeof line, losetup)) {
                if (losetup)
                    pclose(losetup);
                notMounted += std::string(" ") + kind.make + " (no loop device)";
                continue;
            }
            pclose(losetup);
            // Loop is set before the mount is tried, so the device is let go of even when mounting
            // fails. The cut turns "/dev/loop0\n" into "/dev/loop0".
            mount.Loop = device = std::string(line).substr(0, std::string(line).find('\n'));
        }
        // 6 and 5 are the lengths of the words DEVICE and IMAGE; the word must match the kind's
        // command, or replace would throw.
        command.replace(command.find(kind.loop ? "DEVICE" : "IMAGE"), kind.loop ? 6 : 5,
                        "'" + device + "'");
        command.replace(command.find("POINT"), 5, "'" + mount.Point + "'");
        if (!(mount.Mounted = Shell(command))) {
            notMounted += std::string(" ") + kind.make;
            continue;
        }
        ++tried;
        CopyRequest request;
        request.Folder = mount.Point;
        request.Flat = true;
        const std::optional<VolumeInfo> volume = VolumeOf(request);
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->Kind, kind.kind);
        const CopyPlan plan = PlanCopy({track, huge}, request, *volume);
        ASSERT_FALSE(plan.Items.empty());
        EXPECT_EQ(plan.Items[0].Target, "What_.mp3");
        // The huge file is only planned, never copied: CopyOut below gets the short track alone.
        EXPECT_EQ(plan.TooLarge, kind.kind == VolumeKind::Fat ? 1 : 0);
        std::vector<PlayListTrack> tracks = {{track, std::nullopt}};
        CopyProgress progress;
        const std::atomic<bool> stop{false};
        CopyOutResult copied = CopyOut(request, tracks, "car.m3u", progress, stop);
        EXPECT_TRUE(FinishCopy(copied, false));
        EXPECT_EQ(ReadBytes(mount.Point + "/What_.mp3"), "a short track");
    }
    // Only a note, as the other image may well have been tested; the test counts as skipped only
    // when neither was mounted.
    if (!notMounted.empty())
        std::printf("[ SKIPPED  ] could not mount the images of%s here\n", notMounted.c_str());
    if (tried == 0)
        GTEST_SKIP() << "FUSE is here, but no FAT or exFAT image could be made and mounted "
                        "(dosfstools, exfatprogs, fusefat, exfat-fuse)";
}

}  // namespace
