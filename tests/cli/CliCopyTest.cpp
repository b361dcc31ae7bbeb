// Copying to a folder with korvalen-cli, run as a user runs it: several at once, killed,
// limited, from another folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "files/FileIo.h"
#include "files/TextLines.h"
#include "support/CliRunner.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

CliRun RunCli(const std::vector<std::string>& arguments) {
    return RunProgram(KORVALEN_CLI_PATH, arguments);
}

// Tracks of bytes no other track has, size bytes or so each, below dir/music/Artist <i % 3>/,
// and dir/FileList.dat naming them. The file names differ, so that a flat copy keeps them.
std::vector<std::string> MakeTracks(const TempDir& dir, int count, size_t size) {
    std::mt19937 random(7);
    std::vector<std::string> tracks;
    for (int i = 0; i < count; ++i) {
        const std::string folder = dir / "music/Artist " + std::to_string(i % 3) + "/";
        fs::create_directories(folder);
        tracks.push_back(folder + "track " + std::to_string(i) + ".mp3");
        std::string bytes(size + random() % 1024, '\0');
        for (char& byte : bytes)
            byte = char(random());
        WriteBytes(tracks.back(), bytes);
    }
    SaveLinesToFile(dir / "FileList.dat", tracks);
    return tracks;
}

// Every track-named file in folder holds the bytes of the track of that name; no temporary
// file of ours is there. Returns how many tracks are there.
int ExpectWholeCopies(const std::string& folder, const std::vector<std::string>& tracks,
                      const std::string& round) {
    std::map<std::string, std::string> sources;
    for (const std::string& track : tracks)
        sources[fs::path(track).filename().string()] = track;
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with(".korvalen") && name != ".korvalen-copy.lock" &&
                     name != ".korvalen-copied")
            << name << " in round " << round;
        auto source = sources.find(name);
        if (source == sources.end())
            continue;
        ++copies;
        EXPECT_TRUE(ReadBytes(entry.path().string()) == ReadBytes(source->second))
            << name << " holds other bytes in round " << round;
    }
    return copies;
}

pid_t StartCli(const std::vector<std::string>& arguments, const std::string& errorFile) {
    return StartProgram(KORVALEN_CLI_PATH, arguments, errorFile);
}

// The play list's entries name the copies, counted from the play list's folder, when the
// copy folder, the list and the tracks in it are given relative to the current folder.
TEST(CliCopy, RelativeFoldersGiveEntriesThatResolveFromThePlayList) {
    TempDir dir;
    const std::vector<std::string> tracks = MakeTracks(dir, 6, 100);
    std::vector<std::string> relative;
    for (const std::string& track : tracks)
        relative.push_back(track.substr(dir.Path().size()));
    SaveLinesToFile(dir / "Relative.dat", relative);
    fs::create_directory(dir / "lists");
    const struct {
        const char* list;
        std::vector<std::string> arguments;
        std::string playList;  // as written
    } cases[] = {
        {"FileList.dat", {"--copy-to", "stick", "-o", "car.m3u"}, "stick/car.m3u"},
        {"Relative.dat", {"--copy-to", "stick", "--flat", "-o", "car.m3u"}, "stick/car.m3u"},
        {"Relative.dat", {"--relative", "-o", "lists/out.m3u"}, "lists/out.m3u"},
        {"Relative.dat", {"--relative", "-o", "lists/out.xspf"}, "lists/out.xspf"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {
            "-C", dir.Path(), KORVALEN_CLI_PATH, "build", "-n", "6", "-l", c.list};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CliRun run = RunProgram("/usr/bin/env", arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string playList = dir / c.playList;
        const std::string folder = FolderOf(playList);
        int entries = 0;
        for (const std::string& line : SplitLines(ReadBytes(playList))) {
            std::string entry = line;
            if (line.find("<location>") != std::string::npos)
                entry = line.substr(line.find('>') + 1, line.rfind('<') - line.find('>') - 1);
            else if (line.empty() || line.find('<') != std::string::npos)
                continue;
            for (size_t at; (at = entry.find("%20")) != std::string::npos;)
                entry.replace(at, 3, " ");
            EXPECT_FALSE(entry.starts_with('/')) << entry;
            EXPECT_TRUE(FileExists(folder + entry)) << entry << " from " << folder;
            ++entries;
        }
        EXPECT_EQ(entries, 6) << c.playList;
    }
}

// Two copies started together into one folder, again and again: every file holds the bytes
// of its own track; the second either waited for the first or was refused and said why.
TEST(CliCopy, TwoCopiesIntoOneFolderAtOnceNeverMix) {
    TempDir dir;
    const std::vector<std::string> tracks = MakeTracks(dir, 12, 300'000);
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const std::string stick = dir / ("stick" + std::to_string(round));
        pid_t copies[2];
        for (int i = 0; i < 2; ++i)
            copies[i] = StartCli({"build", "-n", "6", "--seed", std::to_string(2 * round + i), "-l",
                                  dir / "FileList.dat", "--copy-to", stick, "--flat", "-o",
                                  std::to_string(i) + ".m3u"},
                                 dir / ("err" + std::to_string(i)));
        for (int i = 0; i < 2; ++i) {
            ASSERT_GT(copies[i], 0);
            int status = 0;
            waitpid(copies[i], &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
            const std::string err = ReadBytes(dir / ("err" + std::to_string(i)));
            if (WEXITSTATUS(status) != 0) {
                EXPECT_EQ(WEXITSTATUS(status), 4) << err;
                EXPECT_NE(err.find("another copy into that folder is under way"), std::string::npos)
                    << err;
            }
        }
        // The second to write refilled the folder: one play list, its own, names six tracks.
        int playLists = 0;
        for (int i = 0; i < 2; ++i) {
            const std::string playList = stick + "/" + std::to_string(i) + ".m3u";
            if (fs::exists(playList)) {
                ++playLists;
                EXPECT_EQ(SplitLines(ReadBytes(playList)).size(), 6u) << "round " << round;
            }
        }
        EXPECT_EQ(playLists, 1) << "round " << round;
        EXPECT_EQ(ExpectWholeCopies(stick, tracks, std::to_string(round)), 6);
    }
}

// A copy killed at any moment leaves only whole files under the tracks' names, and nothing
// that the next write in the folder leaves there.
TEST(CliCopy, AKilledCopyLeavesNoTemporaryFileBehind) {
    TempDir dir;
    // Enough tracks that the copy is still running a few milliseconds after its first track is
    // whole, however fast the drive and however busy the machine.
    const std::vector<std::string> tracks = MakeTracks(dir, 16, 1 << 20);
    const std::string stick = dir / "stick";
    std::mt19937 random(3);
    constexpr int kRounds = 12;
    int killed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const pid_t copy = StartCli({"build", "-n", "16", "--seed", std::to_string(round), "-l",
                                     dir / "FileList.dat", "--copy-to", stick, "--flat"},
                                    "/dev/null");
        ASSERT_GT(copy, 0);
        // Killed once a first track is whole, a little later each round.
        int status = 0;
        auto copiedOne = [&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(stick, error))
                if (entry.path().filename().string().starts_with("track "))
                    return true;
            return false;
        };
        bool ended = false;
        while (!copiedOne() && !(ended = waitpid(copy, &status, WNOHANG) == copy))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
            ::kill(copy, SIGKILL);
            waitpid(copy, &status, 0);
        }
        killed += WIFSIGNALED(status);
        // The next write in the folder: a play list saved there, or the next copy.
        fs::create_directories(stick);
        const CliRun next = round % 2
                                ? RunCli({"build", "-n", "1", "-l", dir / "FileList.dat", "-o",
                                          stick + "/next.m3u"})
                                : RunCli({"build", "-n", "1", "--seed", "99", "-l",
                                          dir / "FileList.dat", "--copy-to", stick, "--flat"});
        EXPECT_EQ(next.exitCode, 0) << next.err;
        ExpectWholeCopies(stick, tracks, std::to_string(round));
        fs::remove_all(stick);
    }
    EXPECT_GT(killed, kRounds / 2) << "the copies ended before they could be killed";
}

// Files of the system in the list neither hold a copy up (/proc/kmsg waits for the kernel's
// next message) nor are copied as tracks.
TEST(CliCopy, FilesOfTheSystemNeitherHoldACopyUpNorAreCopied) {
    TempDir dir;
    const std::vector<std::string> tracks = MakeTracks(dir, 1, 1000);
    SaveLinesToFile(dir / "FileList.dat", {"/proc/kmsg", "/proc/self/environ", tracks[0]});
    const CliRun run = RunProgram("/usr/bin/timeout", {"20", KORVALEN_CLI_PATH, "build", "-n", "3",
                                                       "-l", dir / "FileList.dat", "--copy-to",
                                                       dir / "stick", "--flat", "-o", "list.m3u"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("2 entries left out"), std::string::npos) << run.err;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "stick"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"track 0.mp3", "list.m3u", ".korvalen-copy.lock",
                                            ".korvalen-copied"}));
    EXPECT_EQ(SplitLines(ReadBytes(dir / "stick/list.m3u")),
              std::vector<std::string>{"track 0.mp3"});
}

// Beyond the file size limit a copy fails as any write fails, and leaves no part of a file.
TEST(CliCopy, TheFileSizeLimitIsAnOrdinaryWriteError) {
    TempDir dir;
    MakeTracks(dir, 1, 200'000);
    const CliRun run = RunProgram("/usr/bin/prlimit",
                                  {"--fsize=65536", KORVALEN_CLI_PATH, "build", "-n", "1", "-l",
                                   dir / "FileList.dat", "--copy-to", dir / "stick", "--flat"});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("Cannot create file " + dir / "stick/track 0.mp3: File too large"),
              std::string::npos)
        << run.err;
    for (const auto& entry : fs::directory_iterator(dir / "stick"))
        EXPECT_EQ(entry.path().filename(), ".korvalen-copy.lock");
}

// Every file in the flat copy folder is the user's, untouched, or a whole copy of a track; every
// entry of the play list names a copy, once, and after a fill that ended (listed) each copy.
void ExpectSoundStick(const std::string& stick, const std::vector<std::string>& tracks,
                      const std::map<std::string, std::string>& userFiles, bool listed,
                      const std::string& round) {
    SCOPED_TRACE(round);
    std::set<std::string> wholeTracks;
    for (const std::string& track : tracks)
        wholeTracks.insert(ReadBytes(track));
    std::multiset<std::string> copies;
    for (const auto& entry : fs::directory_iterator(stick)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".korvalen-cop") || name == "car.m3u" ||
            (!listed && name.ends_with(".tmp")))  // a killed fill's, for the next one
            continue;
        EXPECT_FALSE(name.starts_with(".korvalen")) << name;
        const std::string bytes = ReadBytes(entry.path().string());
        if (auto user = userFiles.find(name); user != userFiles.end()) {
            EXPECT_EQ(bytes, user->second) << "the user's " << name << " was changed";
            continue;
        }
        EXPECT_TRUE(wholeTracks.count(bytes)) << name << " is no whole track";
        copies.insert(name);
    }
    for (const auto& [name, bytes] : userFiles)
        EXPECT_TRUE(fs::exists(stick + "/" + name)) << "the user's " << name << " is gone";
    const std::vector<std::string> lines =
        SplitLines(ReadWholeFile(stick + "/car.m3u").value_or(""));
    const std::multiset<std::string> entries(lines.begin(), lines.end());
    for (const std::string& entry : entries) {
        EXPECT_TRUE(copies.count(entry) == 1 && entries.count(entry) == 1)
            << "the play list names " << entry << ", which is no copy, or twice";
    }
    if (listed) {
        EXPECT_EQ(entries, copies);
    }
}

// Weekly refills of a stick through korvalen-cli, some killed and some stopped with Ctrl+C or
// SIGTERM while they copy (a first fill, refills and added ones): only whole files, every play
// list entry a whole copy, and every copy listed once after each fill that ended; the user's
// own files as they were. A first fill or an added one cut short leaves the play list as it
// was; a stopped one ends by its signal, as the shell expects.
TEST(CliCopy, RefillsThroughKillsAndStops) {
    TempDir dir;
    const std::vector<std::string> tracks = MakeTracks(dir, 40, 200'000);
    const std::string stick = dir / "stick";
    fs::create_directories(stick);
    const std::map<std::string, std::string> userFiles = {{"track 3.mp3", "my own recording"},
                                                          {"notes.txt", "my notes"}};
    for (const auto& [name, bytes] : userFiles)
        WriteBytes(stick + "/" + name, bytes);
    auto fill = [&](int seed, bool add) {
        std::vector<std::string> arguments = {"build",
                                              "--size",
                                              "3M",
                                              "--seed",
                                              std::to_string(seed),
                                              "-l",
                                              dir / "FileList.dat",
                                              "--copy-to",
                                              stick,
                                              "--flat",
                                              "-o",
                                              "car.m3u"};
        if (add)
            arguments.push_back("--add");
        return arguments;
    };
    auto temporaries = [&] {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(stick, error))
            if (entry.path().extension() == ".tmp")
                names.insert(entry.path().filename().string());
        return names;
    };
    // Started, and sent signal once a file is being copied.
    auto interrupted = [&](int seed, bool add, int signal) {
        const std::set<std::string> left = temporaries();  // by a killed fill, for this one
        const pid_t copy = StartCli(fill(seed, add), dir / "err");
        int status = 0;
        auto copying = [&] {
            for (const std::string& name : temporaries())
                if (!left.count(name))
                    return true;
            return false;
        };
        bool ended = false;
        while (!copying() && !(ended = waitpid(copy, &status, WNOHANG) == copy))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(seed % 3));
            ::kill(copy, signal);
            waitpid(copy, &status, 0);
        }
        return status;
    };
    const struct {
        int signal;  // 0: the fill ends
        bool add;
    } rounds[] = {{SIGKILL, false}, {SIGINT, false},  {0, false},       {SIGKILL, false},
                  {0, false},       {SIGTERM, false}, {0, false},       {SIGKILL, true},
                  {SIGINT, true},   {0, true},        {SIGTERM, false}, {0, false}};
    int signalled = 0;
    for (int seed = 1; seed <= int(std::size(rounds)); ++seed) {
        const auto& round = rounds[seed - 1];
        const std::string name = "fill " + std::to_string(seed);
        const std::optional<std::string> before = ReadWholeFile(stick + "/car.m3u");
        if (round.signal == 0) {
            const CliRun run = RunCli(fill(seed, round.add));
            ASSERT_EQ(run.exitCode, 0) << run.err;
            ExpectSoundStick(stick, tracks, userFiles, true, name);
            continue;
        }
        const int status = interrupted(seed, round.add, round.signal);
        const bool cut = WIFSIGNALED(status) && WTERMSIG(status) == round.signal;
        ASSERT_TRUE(cut || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << name;
        signalled += cut;
        ExpectSoundStick(stick, tracks, userFiles, !cut, name + (cut ? ", cut short" : ""));
        if (cut && (round.add || !before)) {
            EXPECT_EQ(ReadWholeFile(stick + "/car.m3u"), before) << name;
        }
    }
    EXPECT_GT(signalled, 5) << "the fills ended before they could be killed or stopped";
    const size_t before = SplitLines(ReadBytes(stick + "/car.m3u")).size();
    const CliRun added = RunCli({"build", "-n", "2", "-l", dir / "FileList.dat", "--copy-to", stick,
                                 "--flat", "-o", "car.m3u", "--add"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    ExpectSoundStick(stick, tracks, userFiles, true, "added");
    EXPECT_EQ(SplitLines(ReadBytes(stick + "/car.m3u")).size(), before + 2);
}

}  // namespace
