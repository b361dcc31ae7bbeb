// Filling a stick again and again as a user does: another draw each week, a stop, a full
// drive, a pulled one, and what an earlier fill left there.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "DrawRequest.h"
#include "draw/BuildJob.h"
#include "draw/CopyOut.h"
#include "draw/CopyRecord.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using End = BuildOutcome::End;

constexpr const char* kCopyLock = ".korvalen-copy.lock";

// Tracks of bytes no other track has, 40 to 80 KB each, below dir/music/Artist <i % 4>/Album
// <i % 3>/, and dir/FileList.dat naming them.
std::vector<std::string> MakeTracks(const TempDir& dir, int count) {
    std::mt19937 random(11);
    std::vector<std::string> tracks;
    for (int i = 0; i < count; ++i) {
        const std::string folder =
            dir / "music/Artist " + std::to_string(i % 4) + "/Album " + std::to_string(i % 3) + "/";
        fs::create_directories(folder);
        tracks.push_back(folder + "track " + std::to_string(i) + ".mp3");
        std::string bytes(40'000 + random() % 40'000, '\0');
        for (char& byte : bytes)
            byte = char(random());
        WriteBytes(tracks.back(), bytes);
    }
    SaveLinesToFile(dir / "FileList.dat", tracks);
    return tracks;
}

// The stick: a small memory drive where one can be mounted, else a folder whose drive is
// said to be as small.
struct Stick {
    std::string Folder;
    bool Mounted = false;
    static constexpr int64_t kSize = 4 << 20;

    explicit Stick(const TempDir& dir) : Folder(dir / "stick") {
        fs::create_directory(Folder);
        Mounted = ::mount("tmpfs", Folder.c_str(), "tmpfs", 0,
                          ("size=" + std::to_string(kSize)).c_str()) == 0;
    }
    ~Stick() {
        if (Mounted)
            ::umount2(Folder.c_str(), MNT_DETACH);
    }
    // Without a mount the free space is the size less what the folder holds.
    CopyRequest Request() const {
        CopyRequest request;
        request.Folder = Folder;
        if (!Mounted)
            request.Volume = [](const std::string& folder) {
                int64_t used = 0;
                for (const auto& entry : fs::recursive_directory_iterator(folder))
                    if (entry.is_regular_file())
                        used += int64_t((entry.file_size() + 4095) / 4096 * 4096);
                VolumeInfo volume;
                volume.FreeBytes = kSize - used;
                return std::optional<VolumeInfo>(volume);
            };
        return request;
    }
};

BuildRequest FillRequest(const TempDir& dir, const Stick& stick, uint64_t seed) {
    BuildRequest request = RequestIn(dir, 0, seed);
    request.PlayListFile = "car.m3u";
    request.BySize = true;
    request.SizeFromFree = true;
    request.Copy = stick.Request();
    return request;
}

// The user's own files on the stick, with their bytes: one where a copy would go.
std::map<std::string, std::string> PutUserFiles(const Stick& stick) {
    const std::map<std::string, std::string> files = {
        {"notes.txt", "my notes"},
        {"Artist 1/Album 1/track 1.mp3", "my own recording"},
        {"Artist 2/cover.jpg", "a picture"},
    };
    for (const auto& [place, bytes] : files) {
        fs::create_directories(fs::path(stick.Folder + "/" + place).parent_path());
        WriteBytes(stick.Folder + "/" + place, bytes);
    }
    return files;
}

// The entries of the stick's play list, none when there is none.
std::vector<std::string> PlayListOf(const Stick& stick) {
    std::vector<std::string> lines;
    if (FileExists(stick.Folder + "/car.m3u"))
        LoadLinesFromFile(stick.Folder + "/car.m3u", lines);
    return lines;
}

// Every file on the stick is the user's, untouched, or a whole copy of a track; every entry of
// the play list names a copy, once, and after a fill that ended (listed) every copy is named.
// Returns the number of copies.
size_t ExpectStickSound(const TempDir& dir, const Stick& stick,
                        const std::map<std::string, std::string>& userFiles, bool listed,
                        const std::string& round) {
    SCOPED_TRACE(round);
    std::map<std::string, std::string> byBytes;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "music"))
        if (entry.is_regular_file())
            byBytes[ReadBytes(entry.path().string())] = entry.path().string();
    std::set<std::string> copies;
    for (const auto& entry : fs::recursive_directory_iterator(stick.Folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string place = fs::relative(entry.path(), stick.Folder).string();
        if (place == kCopyLock || place == kCopyRecordName || place == "car.m3u")
            continue;
        EXPECT_FALSE(place.find(".korvalen") != std::string::npos) << place;
        const std::string bytes = ReadBytes(entry.path().string());
        if (auto user = userFiles.find(place); user != userFiles.end()) {
            EXPECT_EQ(bytes, user->second) << "the user's " << place << " was changed";
            continue;
        }
        EXPECT_TRUE(byBytes.count(bytes)) << place << " is no whole track";
        copies.insert(place);
    }
    for (const auto& [place, bytes] : userFiles)
        EXPECT_TRUE(fs::exists(stick.Folder + "/" + place)) << "the user's " << place << " is gone";
    const std::vector<std::string> lines = PlayListOf(stick);
    const std::multiset<std::string> listedOnce(lines.begin(), lines.end());
    for (const std::string& line : listedOnce) {
        EXPECT_TRUE(copies.count(line) && listedOnce.count(line) == 1)
            << "the play list names " << line << ", which is no copy on the stick, or twice";
    }
    if (listed) {
        EXPECT_EQ(listedOnce, std::multiset<std::string>(copies.begin(), copies.end()))
            << "the play list does not name every copy on the stick";
    }
    return copies.size();
}

// Stops the build, as the user does, while it writes the files'th file into the stick (the
// record and the play list count too). fault may refuse the making of a file, as FileFaults do.
BuildOutcome RunStoppedAt(const BuildRequest& request, const Stick& stick, int files,
                          std::function<int(const std::string&)> fault = {}) {
    BuildProgress progress;
    std::atomic<int> made{0};
    SetFileFaultsForTesting({nullptr, [&](const std::string& folder) {
                                 if (folder.starts_with(stick.Folder) && ++made == files)
                                     progress.StopRequested = true;
                                 return fault ? fault(folder) : 0;
                             }});
    const BuildOutcome outcome = RunBuild(request, &progress);
    SetFileFaultsForTesting({});
    return outcome;
}

TEST(Refill, AsAUserDoesThem) {
    TempDir dir;
    MakeTracks(dir, 120);  // some 7 MB for a stick of 4 MB
    Stick stick(dir);
    const std::map<std::string, std::string> userFiles = PutUserFiles(stick);

    const BuildOutcome first = RunBuild(FillRequest(dir, stick, 1));
    ASSERT_EQ(first.Ended, End::Written) << first.Error;
    const size_t filled = ExpectStickSound(dir, stick, userFiles, true, "first fill");
    EXPECT_EQ(size_t(first.Tracks), filled);
    EXPECT_GE(filled, 8u);

    // Another draw: the space of the first fill's copies counts as free again.
    const BuildOutcome second = RunBuild(FillRequest(dir, stick, 2));
    ASSERT_EQ(second.Ended, End::Written) << second.Error;
    const size_t refilled = ExpectStickSound(dir, stick, userFiles, true, "second fill");
    EXPECT_GE(refilled * 10, filled * 8) << "the refill took " << refilled << " of " << filled;
    EXPECT_GT(second.Copied.Removed, 0);
    EXPECT_EQ(second.Copied.Kept + second.Copied.Copied, int64_t(refilled));

    // Stopped during the copy: the earlier play list names what is left of the earlier fill.
    const BuildOutcome stopped = RunStoppedAt(FillRequest(dir, stick, 3), stick, 8);
    EXPECT_EQ(stopped.Ended, End::Stopped) << stopped.Error;
    EXPECT_FALSE(stopped.PlayListWritten);
    EXPECT_EQ(stopped.Copied.List, StickList::Trimmed);
    ExpectStickSound(dir, stick, userFiles, false, "stopped fill");
    EXPECT_EQ(size_t(stopped.Copied.Listed), PlayListOf(stick).size());
    const BuildOutcome afterStop = RunBuild(FillRequest(dir, stick, 4));
    ASSERT_EQ(afterStop.Ended, End::Written) << afterStop.Error;
    ExpectStickSound(dir, stick, userFiles, true, "fill after the stop");

    // Pulled: from the third copy on, nothing can be made on the stick any more.
    std::atomic<int> copies{0};
    std::atomic<bool> gone{false};
    SetFileFaultsForTesting({nullptr, [&](const std::string& folder) {
                                 if (!folder.starts_with(stick.Folder))
                                     return 0;
                                 if (folder.find("/Artist ") != std::string::npos && ++copies > 2)
                                     gone = true;
                                 return gone ? EIO : 0;
                             }});
    const BuildOutcome pulled = RunBuild(FillRequest(dir, stick, 5));
    SetFileFaultsForTesting({});
    EXPECT_EQ(pulled.Ended, End::CannotWrite);
    EXPECT_NE(pulled.Error.find("Input/output error"), std::string::npos) << pulled.Error;
    EXPECT_GT(pulled.Copied.NotCopied, 0);
    ExpectStickSound(dir, stick, userFiles, false, "pulled fill");
    const BuildOutcome afterPull = RunBuild(FillRequest(dir, stick, 6));
    ASSERT_EQ(afterPull.Ended, End::Written) << afterPull.Error;
    EXPECT_GE(ExpectStickSound(dir, stick, userFiles, true, "fill after the pull") * 10,
              filled * 8);

    // Adding keeps every earlier copy and draws none of them again.
    const size_t before = ExpectStickSound(dir, stick, userFiles, true, "before adding");
    BuildRequest add = FillRequest(dir, stick, 7);
    add.SizeFromFree = false;
    add.Target = 100'000;
    add.Copy.Add = true;
    const BuildOutcome added = RunBuild(add);
    ASSERT_EQ(added.Ended, End::Written) << added.Error;
    EXPECT_EQ(added.Copied.Removed, 0);
    EXPECT_GT(added.Copied.Copied, 0);
    EXPECT_EQ(ExpectStickSound(dir, stick, userFiles, true, "added"),
              before + size_t(added.Copied.Copied));
}

// The music folder moved (renamed, or on another drive): the copies on the stick hold the
// tracks' bytes where the tracks go, so a refill keeps them and copies nothing again.
TEST(Refill, AMovedMusicFolderCopiesNothingAgain) {
    TempDir dir;
    MakeTracks(dir, 80);
    Stick stick(dir);
    auto fill = [&](uint64_t seed) {  // 2 MB, the same target each time
        BuildRequest request = FillRequest(dir, stick, seed);
        request.SizeFromFree = false;
        request.Target = 2 << 20;
        return RunBuild(request);
    };
    const BuildOutcome first = fill(1);
    ASSERT_EQ(first.Ended, End::Written) << first.Error;
    fs::rename(dir / "music", dir / "moved");
    std::vector<std::string> lines;
    LoadLinesFromFile(dir / "FileList.dat", lines);
    for (std::string& line : lines)
        line.replace(line.find("/music/"), 7, "/moved/");
    SaveLinesToFile(dir / "FileList.dat", lines);
    const BuildOutcome again = fill(1);
    ASSERT_EQ(again.Ended, End::Written) << again.Error;
    EXPECT_EQ(again.Copied.Copied, 0);
    EXPECT_EQ(again.Copied.Removed, 0);
    EXPECT_EQ(again.Copied.Kept, first.Tracks);
    // Still the program's own: the next draw replaces them as any of its copies.
    const BuildOutcome other = fill(2);
    ASSERT_EQ(other.Ended, End::Written) << other.Error;
    EXPECT_GT(other.Copied.Removed, 0);
}

// A record comes from the stick: one naming files behind a link that leads out of it, or
// above it, removes nothing there, whatever it says of their sizes and times.
TEST(Refill, ARecordNeverRemovesAnythingOutsideTheStick) {
    TempDir dir;
    MakeTracks(dir, 10);
    Stick stick(dir);
    fs::create_directories(dir / "outside");
    WriteBytes(dir / "outside/mine.mp3", "the user's own, outside the stick");
    fs::create_directory_symlink(dir / "outside", stick.Folder + "/link");
    const std::optional<CopyStamp> stamp = CopyStampOf(dir / "outside/mine.mp3");
    ASSERT_TRUE(stamp);
    const std::string entry = "\t" + std::to_string(stamp->Size) + "\t" +
                              std::to_string(stamp->Time) + "\t" + dir / "music/x.mp3\n";
    WriteBytes(stick.Folder + "/" + kCopyRecordName,
               "korvalen copy record 1\nfile\tlink/mine.mp3" + entry + "file\t../outside/mine.mp3" +
                   entry + "file\t%2E%2E/outside/mine.mp3" + entry);
    const BuildOutcome outcome = RunBuild(FillRequest(dir, stick, 1));
    ASSERT_EQ(outcome.Ended, End::Written) << outcome.Error;
    EXPECT_EQ(outcome.Copied.Removed, 0);
    EXPECT_EQ(ReadBytes(dir / "outside/mine.mp3"), "the user's own, outside the stick");
}

// A fill cut short, by a stop or by a drive that fills up while it copies (another program
// writes to it), writes no play list: a first fill leaves none, an added one the play list as
// it was, and a refill the earlier one without the tracks it removed, the rest in their order.
// Every entry names a whole copy, the user's files stay as they were, and the next fill lists
// every copy again.
TEST(Refill, AFillCutShortLeavesAPlayListOfOnlyWholeFiles) {
    enum class Fill { First, Add, Refill };
    bool noMount = false;
    for (const bool full : {false, true}) {
        for (const Fill fill : {Fill::First, Fill::Add, Fill::Refill}) {
            SCOPED_TRACE(std::string(full ? "full drive, " : "stopped, ") +
                         (fill == Fill::First ? "first fill"
                          : fill == Fill::Add ? "add"
                                              : "refill"));
            TempDir dir;
            MakeTracks(dir, 120);
            Stick stick(dir);
            if (full && !stick.Mounted) {
                noMount = true;
                continue;
            }
            const std::map<std::string, std::string> userFiles = PutUserFiles(stick);
            if (fill != Fill::First) {  // half the stick
                BuildRequest half = FillRequest(dir, stick, 1);
                half.SizeFromFree = false;
                half.Target = 2 << 20;
                ASSERT_EQ(RunBuild(half).Ended, End::Written);
            }
            const std::vector<std::string> before = PlayListOf(stick);
            const std::optional<std::string> bytesBefore = ReadWholeFile(stick.Folder + "/car.m3u");
            BuildRequest request = FillRequest(dir, stick, 2);
            request.Copy.Add = fill == Fill::Add;
            if (full)  // the drive says it has twice the room it has
                request.Copy.Volume = [](const std::string& folder) {
                    std::optional<VolumeInfo> volume = QueryVolume(folder);
                    volume->FreeBytes += Stick::kSize;
                    return volume;
                };
            const BuildOutcome cut = full ? RunBuild(request) : RunStoppedAt(request, stick, 8);
            EXPECT_EQ(cut.Ended, full ? End::CannotWrite : End::Stopped) << cut.Error;
            EXPECT_FALSE(cut.PlayListWritten);
            EXPECT_GT(cut.Copied.Copied, 0);
            EXPECT_GT(cut.Copied.NotCopied, 0);
            ExpectStickSound(dir, stick, userFiles, false, "cut short");
            const std::vector<std::string> after = PlayListOf(stick);
            if (fill == Fill::First) {
                EXPECT_FALSE(FileExists(stick.Folder + "/car.m3u"));
                EXPECT_EQ(cut.Copied.List, StickList::None);
            } else if (fill == Fill::Add) {
                EXPECT_EQ(ReadWholeFile(stick.Folder + "/car.m3u"), bytesBefore);
                EXPECT_EQ(cut.Copied.List, StickList::AsItWas);
            } else {
                std::vector<std::string> left;
                for (const std::string& entry : before)
                    if (FileExists(stick.Folder + "/" + entry))
                        left.push_back(entry);
                EXPECT_GT(cut.Copied.Removed, 0);
                EXPECT_EQ(cut.Copied.List, StickList::Trimmed);
                EXPECT_EQ(after, left);
                EXPECT_EQ(size_t(cut.Copied.Listed), left.size());
                EXPECT_FALSE(left.empty());
            }
            const BuildOutcome next = RunBuild(FillRequest(dir, stick, 3));
            ASSERT_EQ(next.Ended, End::Written) << next.Error;
            ExpectStickSound(dir, stick, userFiles, true, "the next fill");
        }
    }
    if (noMount)
        GTEST_SKIP() << "no memory drive can be mounted here: only stops were tried";
}

// Before a refill removes the earlier tracks, the earlier play list goes when it would name
// none of them then, or when it cannot be written anew (the stick is full): stopped, the
// refill leaves none.
TEST(Refill, AnEarlierPlayListThatWouldNameNothingOrCannotBeWrittenGoesFirst) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "cannot be written" : "would name nothing");
        TempDir dir;
        const std::vector<std::string> tracks = MakeTracks(dir, 120);
        Stick stick(dir);
        const std::map<std::string, std::string> userFiles = PutUserFiles(stick);
        BuildRequest half = FillRequest(dir, stick, 1);
        half.SizeFromFree = false;
        half.Target = 2 << 20;
        ASSERT_EQ(RunBuild(half).Ended, End::Written);
        if (!full) {  // the next draw takes none of the tracks on the stick
            std::vector<std::string> others;
            for (const std::string& track : tracks)
                if (!FileExists(stick.Folder + "/" + track.substr(dir.Path().size() + 6)))
                    others.push_back(track);
            SaveLinesToFile(dir / "FileList.dat", others);
        }
        bool refused = false;
        const BuildOutcome cut =
            RunStoppedAt(FillRequest(dir, stick, 2), stick, 8, [&](const std::string& folder) {
                if (!full || refused || folder.find("/Artist ") != std::string::npos)
                    return 0;
                refused = true;  // the play list's new bytes, before anything else
                return ENOSPC;
            });
        EXPECT_EQ(cut.Ended, End::Stopped) << cut.Error;
        EXPECT_GT(cut.Copied.Removed, 0);
        EXPECT_EQ(cut.Copied.List, StickList::None);
        EXPECT_FALSE(FileExists(stick.Folder + "/car.m3u"));
        ExpectStickSound(dir, stick, userFiles, false, "cut short");
    }
}

}  // namespace
