#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "DrawRequest.h"
#include "draw/BuildJob.h"
#include "draw/CopyOut.h"
#include "draw/SizeTarget.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#ifndef _WIN32
#include "support/OrdinaryUser.h"
#endif
#include "support/TaggedMp3.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using End = BuildOutcome::End;

// MP3 files of random sizes below dir/music/<artist>/<album>/, and a track list naming them.
std::vector<std::string> MakeMusic(const TempDir& dir, int count, uint32_t seed = 1) {
    // The standard fixes the output of mt19937, so one seed gives the same track sizes in every
    // run.
    std::mt19937 random(seed);
    std::vector<std::string> tracks;
    for (int i = 0; i < count; ++i) {
        // The folders repeat after 15 tracks: tracks 0 and 15 both go to "Artist 0/Album 0". The
        // number in the file name keeps them apart.
        const std::string folder =
            dir / "music/Artist " + std::to_string(i % 3) + "/Album " + std::to_string(i % 5) + "/";
        fs::create_directories(folder);
        tracks.push_back(folder + "track " + std::to_string(i) + ".mp3");
        WriteBytes(tracks.back(),
                   TaggedMp3("Artist", "T" + std::to_string(i), 5 + int(random() % 60)));
    }
    SaveLinesToFile(dir / "FileList.dat", tracks);
    return tracks;
}

// With BySize set, target counts bytes; the tests compare it with sums of file sizes.
BuildRequest SizeRequest(const TempDir& dir, int64_t target, uint64_t seed) {
    BuildRequest request = RequestIn(dir, target, seed);
    request.BySize = true;
    return request;
}

std::vector<std::string> PlayListLines(const std::string& path) {
    std::vector<std::string> lines;
    LoadLinesFromFile(path, lines);
    return lines;
}

int64_t SizeOf(const std::string& path) {
    return int64_t(fs::file_size(path));
}

int64_t SumOfSizes(const std::vector<std::string>& paths) {
    int64_t sum = 0;
    for (const std::string& path : paths)
        sum += SizeOf(path);
    return sum;
}

VolumeInfo FakeVolume(VolumeKind kind, int64_t free, int64_t block = 512) {
    VolumeInfo volume;
    volume.Kind = kind;
    volume.FreeBytes = free;
    volume.BlockSize = block;
    return volume;
}

[[maybe_unused]] std::vector<PlayListTrack> Tracks(const std::vector<std::string>& paths) {
    std::vector<PlayListTrack> tracks;
    for (const std::string& path : paths)
        tracks.push_back({path, std::nullopt});
    return tracks;
}

// The lock a copy holds on its folder, left there as every lock file is.
constexpr const char* kCopyLock = ".korvalen-copy.lock";

// No file of ours under a temporary name anywhere below folder.
void ExpectNoTemporaryFile(const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with(".korvalen") && name != kCopyLock && name != kCopyRecordName)
            << entry.path();
    }
}

TEST(SizeTarget, ReadsSizesWithUnits) {
    const struct {
        const char* text;
        std::optional<int64_t> bytes;
    } cases[] = {
        {"4G", int64_t(4) << 30},
        {"700M", int64_t(700) << 20},
        {"1.5g", int64_t(3) << 29},
        {"512k", 512 * 1024},
        {"123", 123},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"G", std::nullopt},
        {"4GB", std::nullopt},
        {"-1M", std::nullopt},
        {"2000000G", std::nullopt},
        {"1.M", int64_t(1) << 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseSize(c.text), c.bytes) << c.text;
    EXPECT_EQ(FormatSize(int64_t(3) << 29), "1.5 GB");
    // The builder's size field gives what korvalen-cli reads from "--size <megabytes>M".
    const std::pair<double, const char*> fields[] = {{kMinSizeMegabytes, "0.1"},
                                                     {0.7, "0.7"},
                                                     {1.5, "1.5"},
                                                     {700, "700.0"},
                                                     {4095.9, "4095.9"},
                                                     {kMaxSizeMegabytes, "9999999.9"}};
    for (auto [megabytes, text] : fields)
        EXPECT_EQ(SizeOfMegabytes(megabytes), ParseSize(text + std::string("M"))) << text;
    EXPECT_EQ(SizeOfMegabytes(0.04), std::nullopt);
}

// Never over the target, and short of it by less than the largest track, with and without
// the other options; a target beyond the whole list takes every track.
TEST(SizeDraw, NeverOverAndWithinTheLargestTrack) {
    TempDir dir;
    const std::vector<std::string> tracks = MakeMusic(dir, 40);
    int64_t largest = 0;
    for (const std::string& track : tracks)
        largest = std::max(largest, SizeOf(track));
    const int64_t all = SumOfSizes(tracks);
    for (uint64_t seed : {1, 2, 3}) {
        // The smallest target may leave nothing to draw; the largest, five bytes below the whole,
        // forces at least one track out.
        for (int64_t target : {largest / 2, all / 7, all / 2, all - 5}) {
            for (Spread spread : {Spread::None, Spread::Folder}) {
                BuildRequest request = SizeRequest(dir, target, seed);
                request.Draw.SpreadBy = spread;
                const BuildOutcome outcome = RunBuild(request);
                const std::string what =
                    "seed " + std::to_string(seed) + " target " + std::to_string(target);
                if (target < largest / 2 + 1 && outcome.Ended == End::NoUsableTrack)
                    continue;  // no track is small enough
                ASSERT_EQ(outcome.Ended, End::Written) << what;
                const int64_t sum = SumOfSizes(PlayListLines(request.PlayListFile));
                EXPECT_EQ(sum, outcome.TotalBytes) << what;
                EXPECT_LE(sum, target) << what;
                // Were the gap as large as the largest track, any track left out would still fit.
                // With a target of 100 and a largest track of 30, a total from 71 to 100 passes.
                EXPECT_GT(sum, target - largest) << what;
                EXPECT_TRUE(outcome.TargetReached) << what;
            }
        }
    }
    // The list runs out before the target: all 40 tracks are written, yet the target does not
    // count as reached.
    const BuildOutcome whole = RunBuild(SizeRequest(dir, all + 100'000, 1));
    EXPECT_EQ(whole.Tracks, 40);
    EXPECT_FALSE(whole.TargetReached);
}

// The tracks land below their common root, the play list beside them plays in mpg123, and a
// second run keeps what the first copied; a different file in a track's place stays.
TEST(CopyOut, CopiesBelowTheCommonRootAndKeepsWhatIsThere) {
    TempDir dir;
    MakeMusic(dir, 12);
    const std::string stick = dir / "stick";
    BuildRequest request = SizeRequest(dir, 60'000, 5);
    request.PlayListFile = dir / "lists/car.m3u";
    request.Copy.Folder = stick;
    const BuildOutcome first = RunBuild(request);
    ASSERT_EQ(first.Ended, End::Written) << first.Error;
    EXPECT_EQ(first.PlayListFile, dir / "stick/car.m3u");
    const std::vector<std::string> lines = PlayListLines(dir / "stick/car.m3u");
    ASSERT_EQ(int64_t(lines.size()), first.Tracks);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("Artist ", 0), 0u) << line;  // relative, below the common root
        EXPECT_TRUE(fs::exists(dir / "stick/" + line)) << line;
        EXPECT_EQ(ReadBytes(dir / "stick/" + line), ReadBytes(dir / "music/" + line));
    }
    EXPECT_EQ(first.Copied.Copied, first.Tracks);
    ExpectNoTemporaryFile(stick);

#ifndef _WIN32  // mpg123 is a Linux program here
    const int status = std::system(
        ("cd / && mpg123 -q -t --list '" + stick + "/car.m3u' > /dev/null 2>&1").c_str());
    EXPECT_EQ(status, 0) << "mpg123 could not play the copied list";
#endif

    // A different file where the first track goes: never written over.
    const std::string taken = dir / "stick/" + lines.front();
    WriteBytes(taken, "not this track");
    const BuildOutcome second = RunBuild(request);
    ASSERT_EQ(second.Ended, End::Written) << second.Error;
    EXPECT_EQ(second.Copied.Kept, first.Tracks - 1);
    EXPECT_EQ(second.Copied.Copied, 1);
    EXPECT_EQ(second.Copied.Renamed, 1);
    EXPECT_EQ(ReadBytes(taken), "not this track");
    const std::vector<std::string> again = PlayListLines(dir / "stick/car.m3u");
    EXPECT_EQ(again.front().substr(again.front().size() - 8), " (2).mp3");
}

// Names FAT and exFAT refuse are mended; names equal in another letter case are told apart;
// a file of 4 GB or more is left out on FAT.
TEST(CopyOut, KeepsToFatLimits) {
    const struct {
        const char* name;
        const char* mended;
    } names[] = {
        {"AC/DC", "AC_DC"},
        {"What?.mp3", "What_.mp3"},
        {"a:b*c\"d<e>f|g.mp3", "a_b_c_d_e_f_g.mp3"},
        {"Live...", "Live"},
        {"end. ", "end"},
        {"CON.mp3", "CON_.mp3"},
        {"com1", "com1_"},
        {"Dvo\xF8\xE1k.mp3", "Dvo__k.mp3"},
        {"Čechy.mp3", "Čechy.mp3"},
        {"\t", "_"},
        {"...", "_"},
    };
    for (const auto& c : names)
        EXPECT_EQ(MendFatName(c.name), c.mended) << c.name;

#ifdef _WIN32
    GTEST_SKIP() << "the rest needs names Windows refuses (\"Song?.mp3\")";
#endif
    TempDir dir;
    std::vector<std::string> tracks;
    for (const char* name : {"a/Song?.mp3", "b/song?.mp3", "b/SONG_.mp3", "c/huge.mp3"}) {
        const std::string path = dir / "music/" + name;
        fs::create_directories(FolderOf(path));
        WriteBytes(path, name);
        tracks.push_back(path);
    }
    fs::resize_file(tracks.back(), uintmax_t(kFatLargestFile) + 1);  // sparse
    CopyRequest request;
    request.Folder = dir / "stick";
    request.Flat = true;
    const CopyPlan plan = PlanCopy(tracks, request, FakeVolume(VolumeKind::Fat, 1 << 30));
    ASSERT_EQ(plan.Items.size(), 3u);
    EXPECT_EQ(plan.Items[0].Target, "Song_.mp3");
    EXPECT_EQ(plan.Items[1].Target, "song_ (2).mp3");
    EXPECT_EQ(plan.Items[2].Target, "SONG_ (3).mp3");
    EXPECT_EQ(plan.TooLarge, 1);
    request.Flat = false;
    const CopyPlan tree = PlanCopy(tracks, request, FakeVolume(VolumeKind::ExFat, 1 << 30));
    ASSERT_EQ(tree.Items.size(), 4u);  // exFAT holds large files
    EXPECT_EQ(tree.Items[0].Target, "a/Song_.mp3");
    EXPECT_EQ(tree.Items[2].Target, "b/SONG_ (2).mp3");
    const CopyPlan other = PlanCopy(tracks, request, FakeVolume(VolumeKind::Other, 1 << 30));
    EXPECT_EQ(other.Items[0].Target, "a/Song?.mp3");
}

// Too little space: said before anything is copied (a drive's figure faked); and a drive that
// fills up during the copy (a small tmpfs) keeps only whole files.
TEST(CopyOut, RunsOutOfSpace) {
#ifdef _WIN32
    GTEST_SKIP() << "a small file system is mounted only on POSIX systems";
#else
    TempDir dir;
    MakeMusic(dir, 12);
    BuildRequest request = SizeRequest(dir, 200'000, 5);
    request.Copy.Folder = dir / "stick";
    request.Copy.Volume = [](const std::string&) {
        return std::optional<VolumeInfo>(FakeVolume(VolumeKind::Other, 50'000));
    };
    BuildOutcome outcome = RunBuild(request);
    EXPECT_EQ(outcome.Ended, End::CannotWrite);
    EXPECT_NE(outcome.Error.find("Not enough space"), std::string::npos) << outcome.Error;
    for (const auto& entry : fs::directory_iterator(dir / "stick"))
        EXPECT_EQ(entry.path().filename(), kCopyLock);

    const std::string small = dir / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the space check was covered with a faked figure";
    request.Copy.Folder = small + "/stick";
    request.Copy.Volume = [](const std::string&) {  // a drive that claims more than it has
        return std::optional<VolumeInfo>(FakeVolume(VolumeKind::Other, 1 << 30));
    };
    outcome = RunBuild(request);
    EXPECT_EQ(outcome.Ended, End::CannotWrite);
    EXPECT_NE(outcome.Error.find("Not enough space"), std::string::npos) << outcome.Error;
    for (const auto& entry : fs::recursive_directory_iterator(small)) {
        const fs::path name = entry.path().filename();
        if (entry.is_regular_file() && name != kCopyLock && name != kCopyRecordName &&
            name != "out.m3u") {
            EXPECT_EQ(
                ReadBytes(entry.path().string()),
                ReadBytes(dir / "music/" + fs::relative(entry.path(), small + "/stick").string()));
        }
    }
    ExpectNoTemporaryFile(small);
    // The play list, when the drive still took it, names the whole copies.
    if (fs::exists(small + "/stick/out.m3u")) {
        for (const std::string& line : PlayListLines(small + "/stick/out.m3u"))
            EXPECT_EQ(ReadBytes(small + "/stick/" + line), ReadBytes(dir / "music/" + line));
    }
    ::umount(small.c_str());
#endif
}

// A stop during a file's copy removes that file and keeps the whole ones before it.
TEST(CopyOut, StoppedCopyLeavesWholeFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "the copy is held on a FIFO, which Windows lacks";
#else
    TempDir dir;
    const std::vector<std::string> music = MakeMusic(dir, 1);
    // Long enough to copy that the stop comes while it is copied.
    const std::string large = dir / "music/large.mp3";
    WriteBytes(large, "x");
    fs::resize_file(large, uintmax_t(256) << 20);
    std::vector<PlayListTrack> tracks = Tracks({music[0], large});
    CopyRequest request;
    request.Folder = dir / "stick";
    request.Flat = true;
    CopyProgress progress;
    std::atomic<bool> stop{false};
    const int64_t firstSize = SizeOf(music[0]);
    std::thread stopper([&] {
        while (progress.BytesDone <= firstSize)
            std::this_thread::yield();
        stop = true;
    });
    const CopyOutResult result = CopyOut(request, tracks, "list.m3u", progress, stop);
    stopper.join();
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(result.Summary.Copied, 1);
    EXPECT_EQ(ReadBytes(dir / "stick/track 0.mp3"), ReadBytes(music[0]));
    EXPECT_FALSE(fs::exists(dir / "stick/large.mp3"));
    ExpectNoTemporaryFile(dir / "stick");
#endif
}

// Every regular file below root, relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// List lines with "..", "." and doubled separators, in both placings, and play list names
// that name a folder: everything lands inside the copy folder.
TEST(CopyOut, NothingIsWrittenOutsideTheFolder) {
    TempDir dir;
    for (const char* name : {"music/a/b/x.mp3", "music/a/y.mp3", "other/z.mp3"}) {
        fs::create_directories(FolderOf(dir / name));
        WriteBytes(dir / name, TaggedMp3("A", name));
    }
    const std::vector<std::string> lines = {
        dir / "music/a/../../other/z.mp3",
        dir / "music/./a//b/x.mp3",
        dir / "music/a/b/../../../music/a/y.mp3",
    };
    const std::set<std::string> before = FilesBelow(dir.Path());
    for (const bool flat : {false, true}) {
        for (const char* playList : {"..", "car.m3u", "."}) {
            TempDir out;
            const std::string stick = out / "deep/stick";
            std::vector<PlayListTrack> tracks = Tracks(lines);
            CopyRequest request;
            request.Folder = stick;
            request.Flat = flat;
            CopyProgress progress;
            const std::atomic<bool> stop{false};
            const CopyOutResult result = CopyOut(request, tracks, playList, progress, stop);
            ASSERT_FALSE(result.Stopped);
            EXPECT_EQ(result.Summary.Copied, 3);
            EXPECT_EQ(FolderOf(result.PlayListFile), stick + "/") << result.PlayListFile;
            WriteBytes(result.PlayListFile, "list");
            for (const std::string& file : FilesBelow(out.Path()))
                EXPECT_TRUE(file.starts_with("deep/stick/") && file.find("..") == std::string::npos)
                    << file << (flat ? " (flat)" : "");
            ASSERT_EQ(tracks.size(), 3u);
            EXPECT_EQ(ReadBytes(tracks[0].Path), ReadBytes(dir / "other/z.mp3"));
            EXPECT_EQ(tracks[0].Path, stick + (flat ? "/z.mp3" : "/other/z.mp3"));
            EXPECT_EQ(tracks[1].Path, stick + (flat ? "/x.mp3" : "/music/a/b/x.mp3"));
        }
    }
    EXPECT_EQ(FilesBelow(dir.Path()), before);
}

// The play list goes beside the tracks under its own name, unless a track holds that name:
// one copied now, or one an earlier copy left there. An older play list is replaced.
TEST(CopyOut, ThePlayListNeverTakesTheNameOfATrack) {
    const struct {
        const char* name;     // of the play list
        const char* already;  // a file in the folder before the copy, "" for none
        bool alreadyIsTrack;
        const char* placed;  // where the play list goes
    } cases[] = {
        {"track 0.mp3", "", false, "track 0 (2).mp3"},
        {"old.mp3", "old.mp3", true, "old (2).mp3"},
        {"car.m3u", "car.m3u", false, "car.m3u"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::vector<std::string> music = MakeMusic(dir, 1);
        const std::string stick = dir / "stick";
        const std::string already = stick + "/" + c.already;
        fs::create_directories(stick);
        if (*c.already)
            WriteBytes(already, c.alreadyIsTrack ? TaggedMp3("B", "old") : "old list\r\n");
        const std::string before = *c.already ? ReadBytes(already) : "";
        BuildRequest request = RequestIn(dir, 1, 1);
        request.ByCount = true;
        request.PlayListFile = dir / c.name;
        request.Copy.Folder = stick;
        request.Copy.Flat = true;
        const BuildOutcome outcome = RunBuild(request);
        ASSERT_EQ(outcome.Ended, End::Written) << outcome.Error;
        EXPECT_EQ(outcome.PlayListFile, stick + "/" + c.placed) << c.name;
        EXPECT_EQ(ReadBytes(stick + "/track 0.mp3"), ReadBytes(music[0])) << c.name;
        EXPECT_EQ(PlayListLines(outcome.PlayListFile), std::vector<std::string>{"track 0.mp3"});
        if (c.alreadyIsTrack) {
            EXPECT_EQ(ReadBytes(already), before) << c.name;
        }
    }
}

// Entries that name no file with bytes are left out, and counted: a file of the system that
// holds more than its size says, a device, an empty file, a folder, a missing file.
TEST(CopyOut, EntriesThatAreNoFilesWithBytesAreLeftOut) {
    TempDir dir;
    const std::vector<std::string> music = MakeMusic(dir, 1);
    WriteBytes(dir / "music/empty.mp3", "");
    std::vector<PlayListTrack> tracks =
        Tracks({"/proc/self/environ", music[0], "/dev/null", dir / "music/empty.mp3", dir / "music",
                dir / "music/gone.mp3"});
    CopyRequest request;
    request.Folder = dir / "stick";
    request.Flat = true;
    CopyProgress progress;
    const std::atomic<bool> stop{false};
    const CopyOutResult result = CopyOut(request, tracks, "list.m3u", progress, stop);
    EXPECT_EQ(result.Summary.Copied, 1);
    EXPECT_EQ(result.Summary.LeftOut, 5);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].Path, dir / "stick/track 0.mp3");
    EXPECT_EQ(FilesBelow(dir / "stick"),
              (std::set<std::string>{"track 0.mp3", kCopyLock, kCopyRecordName}));
}

// A build by count of the whole list of dir into folder.
[[maybe_unused]] BuildRequest CopyAll(const TempDir& dir, int64_t tracks, const std::string& folder,
                                      bool flat) {
    BuildRequest request = RequestIn(dir, tracks, 1);
    request.ByCount = true;
    request.Copy.Folder = folder;
    request.Copy.Flat = flat;
    return request;
}

// A folder that takes no new file says why, in either placing: its permissions (as an
// ordinary user) or a file system mounted read-only.
TEST(CopyOut, AFolderThatTakesNoFileSaysWhy) {
#ifdef _WIN32
    GTEST_SKIP() << "permission modes are POSIX only";
#else
    TempDir dir;
    MakeMusic(dir, 3);
    const std::string locked = dir / "locked";
    fs::create_directory(locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::optional<std::string> denied = AsOrdinaryUser(dir.Path(), [&] {
        std::string errors;
        for (const bool flat : {false, true})
            errors += RunBuild(CopyAll(dir, 3, locked, flat)).Error + "\n";
        return errors;
    });
    std::vector<std::pair<std::string, const char*>> cases;
    if (denied)
        cases.emplace_back(*denied, "Permission denied");
    const std::string readOnly = dir / "ro";
    fs::create_directory(readOnly);
    if (::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=16m") == 0) {
        std::string errors;
        for (const bool flat : {false, true})
            errors += RunBuild(CopyAll(dir, 3, readOnly, flat)).Error + "\n";
        ::umount(readOnly.c_str());
        cases.emplace_back(errors, "Read-only file system");
    }
    if (cases.empty())
        GTEST_SKIP() << "neither an ordinary user nor a read-only mount can be had here";
    for (const auto& [errors, reason] : cases) {
        const std::vector<std::string> lines = SplitLines(errors);
        ASSERT_EQ(lines.size(), 2u) << errors;
        const std::string folder = reason[0] == 'P' ? locked : readOnly;
        EXPECT_TRUE(lines[0].starts_with("Cannot create folder " + folder + "/Artist "))
            << lines[0];
        EXPECT_TRUE(lines[0].ends_with(std::string(": ") + reason)) << lines[0];
        EXPECT_TRUE(lines[1].starts_with("Cannot create file " + folder + "/track ")) << lines[1];
        EXPECT_TRUE(lines[1].ends_with(std::string(": ") + reason)) << lines[1];
    }
#endif
}

// A link another user made in a folder everyone may write to is not followed, whether it
// stands for the copy folder or for a folder below it; nothing is written where it leads.
TEST(CopyOut, LinksAnotherUserPlantedAreNotFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << "shared sticky folders and links are POSIX only";
#else
    if (geteuid() != 0)
        GTEST_SKIP() << "planting a link as the user nobody needs root";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    MakeMusic(dir, 3);
    const std::string shared = dir / "shared";
    const std::string elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    const struct {
        const char* link;    // planted in shared
        const char* folder;  // copied to, in shared
    } cases[] = {{"stick", "stick"}, {"Artist 0", ""}};
    for (const auto& c : cases) {
        fs::remove_all(shared);
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        const std::string plant = "setpriv --reuid=65534 --regid=65534 --clear-groups ln -s '" +
                                  elsewhere + "' '" + shared + "/" + c.link + "'";
        ASSERT_EQ(std::system(plant.c_str()), 0);
        const BuildOutcome outcome = RunBuild(CopyAll(dir, 3, shared + "/" + c.folder, false));
        EXPECT_EQ(outcome.Ended, End::CannotWrite) << c.link;
        EXPECT_TRUE(outcome.Error.ends_with(": Permission denied")) << outcome.Error;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.link;
    }
#endif
}

}  // namespace
