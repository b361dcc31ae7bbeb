// Runs korvalen-cli as a user would and checks what it prints and writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "draw/LengthCache.h"
#include "draw/PlayHistory.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "index/TrackIndex.h"
#include "support/AudioBytes.h"
#include "support/CliRunner.h"
#include "support/DamagedTrackList.h"
#ifndef _WIN32
#include "support/OrdinaryUser.h"
#endif
#include "support/TempDir.h"
#include "support/WorkingFolder.h"
#include "tracklist/TrackList.h"

namespace {

// Runs korvalen-cli with its standard output on a pipe, as in a shell pipeline, or on the file
// stdoutFile (such as /dev/full) when one is given, opened with stdoutFlags (O_APPEND for >>).
CliRun RunCli(const std::vector<std::string>& arguments, const char* stdoutFile = nullptr,
              int stdoutFlags = O_WRONLY) {
    return RunProgram(KORVALEN_CLI_PATH, arguments, stdoutFile, stdoutFlags);
}

// The system's line end, which ends each line on standard output.
#ifdef _WIN32
constexpr std::string_view kEnd = "\r\n";
#else
constexpr std::string_view kEnd = "\n";
#endif

// Lines as standard output gets them: each ended by the system's line end.
std::string StdoutLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append(kEnd);
    return text;
}

// A file's CR LF lines as standard output gets them.
std::string OnStdout(const std::string& fileText) {
    return StdoutLines(SplitLines(fileText));
}

// A wave file of PCM silence: 8000 samples per second, mono, 8 bits, ms long.
std::string Wave(int ms) {
    return PcmWave(8000, 1, 8, uint32_t(8 * ms));
}

// An MPEG file's name that is not UTF-8, which only POSIX systems have (on Windows every name
// is Unicode): the tree holds it, and the scans find it, there alone.
#ifdef _WIN32
const std::vector<std::string> kNotUtf8Names;
#else
const std::vector<std::string> kNotUtf8Names = {"\xe8\xed\x9a.mp3"};
#endif

// A small tree: nested folders, a dot folder, letter case, a name that is not UTF-8.
void MakeTree(const TempDir& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "music/rock/live");
    fs::create_directories(dir / "music/.cache");
    for (const char* name :
         {"music/a.mp3", "music/B.MP2", "music/c.wav", "music/rock/d.wma", "music/rock/live/e.mid",
          "music/rock/live/f.cda", "music/.cache/g.mp3", "music/.h.mp3", "music/notes.txt",
          "music/rock/i.flac", "music/j.OGG", "music/rock/k.oga", "music/l.opus",
          "music/rock/live/m.m4a", "music/n.aac"})
        WriteBytes(dir / name, "x");
    for (const std::string& name : kNotUtf8Names)
        WriteBytes(dir / "music/" + name, "x");
}

// Paths below root, given with "/", as the system spells them.
std::vector<std::string> Below(const std::string& root, std::vector<std::string> names) {
    for (std::string& name : names)
        name = root + Native("/" + name);
    return names;
}

// What a scan of the tree's music folder (root) finds of the kinds searched for at first, MPEG
// and WMA: in name order, a name that is not UTF-8 last.
std::vector<std::string> FirstKindsPaths(const std::string& root) {
    std::vector<std::string> names = {"a.mp3", "B.MP2", "rock/d.wma"};
    names.insert(names.end(), kNotUtf8Names.begin(), kNotUtf8Names.end());
    return Below(root, names);
}

TEST(Cli, ScanPrintsTheFilesOfTheKindsAskedForInNameOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8 exist only on POSIX systems (on Windows every name "
                    "is Unicode)";
#endif
    TempDir dir;
    MakeTree(dir);
    const std::string root = dir / "music";
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> names;  // below root
    };
    const Case cases[] = {
        {{}, {"a.mp3", "B.MP2", "rock/d.wma", "\xe8\xed\x9a.mp3"}},
        {{"--kinds", "wav,MID,cda"}, {"c.wav", "rock/live/e.mid", "rock/live/f.cda"}},
        {{"--kinds=mpeg,wav,wma,mid,cda"},
         {"a.mp3", "B.MP2", "c.wav", "rock/d.wma", "rock/live/e.mid", "rock/live/f.cda",
          "\xe8\xed\x9a.mp3"}},
        // Today's kinds are looked for only when asked for.
        {{"--kinds", "flac,ogg,opus,M4A"},
         {"j.OGG", "l.opus", "rock/i.flac", "rock/k.oga", "rock/live/m.m4a"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"scan"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(root);
        CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> expected;
        for (const std::string& name : c.names)
            expected.push_back(root + "/" + name);
        EXPECT_EQ(run.out, StdoutLines(expected));
    }

    // -o writes the same bytes to a file; the non-UTF-8 name survives.
    CliRun toFile = RunCli({"scan", "-o", dir / "FileList.dat", root});
    EXPECT_EQ(toFile.exitCode, 0);
    EXPECT_EQ(toFile.out, "");
    std::string written = ReadBytes(dir / "FileList.dat");
    EXPECT_EQ(written, JoinLines(FirstKindsPaths(root)));
}

// As an ordinary user, for whom permissions hold: a root that exists but cannot be read is
// passed over when another can be read, as is a folder below a root; each is named.
TEST(Cli, ScanPassesOverPlacesThatCannotBeReadAndNamesThem) {
#ifdef _WIN32
    GTEST_SKIP() << "permission modes are POSIX only";
#else
    TempDir dir;
    MakeTree(dir);
    std::filesystem::create_directories(dir / "efi");
    WriteBytes(dir / "efi/boot.mp3", "x");
    std::filesystem::create_directories(dir / "music/locked");
    chmod((dir / "efi").c_str(), 0);
    chmod((dir / "music/locked").c_str(), 0);
    const std::string root = dir / "music";
    // A copy of the program the ordinary user can reach, wherever the build folder lies.
    const std::string cli = dir / "korvalen-cli";
    std::filesystem::copy_file(KORVALEN_CLI_PATH, cli);
    std::optional<std::string> result = AsOrdinaryUser(dir.Path(), [&] {
        CliRun several = RunProgram(cli, {"scan", dir / "efi", root});
        CliRun alone = RunProgram(cli, {"scan", dir / "efi"});
        return std::to_string(several.exitCode) + "\n" + several.out + several.err + "\n" +
               std::to_string(alone.exitCode) + "\n" + alone.out + alone.err;
    });
    if (!result)
        GTEST_SKIP() << "no ordinary user to run as";
    const std::string listed = StdoutLines(FirstKindsPaths(root));
    EXPECT_EQ(*result, "0\n" + listed + "korvalen-cli: cannot read folder: " + dir / "efi" +
                           " (skipped)\nkorvalen-cli: cannot read folder: " + root +
                           "/locked\n\n3\nkorvalen-cli: cannot read folder: " + dir / "efi" + "\n");
#endif
}

TEST(Cli, ScanUpdateMergesWhatIsFoundIntoTheTrackList) {
    TempDir dir;
    MakeTree(dir);
    const std::string root = dir / "music";
    const std::vector<std::string> lines = {dir / "music/B.MP2", dir / "music/gone.mp3",
                                            dir / "music/c.wav", "/elsewhere/x.mp3"};
    SaveLinesToFile(dir / "FileList.dat", lines);
    // The files found come in their place among the lines, the line of a file that is gone is
    // taken out, and a line outside the folder searched stays.
    std::vector<std::string> mergedLines = Below(root, {"a.mp3", "B.MP2", "c.wav"});
    for (const std::string& line : Below(root, kNotUtf8Names))
        mergedLines.push_back(line);
    mergedLines.push_back("/elsewhere/x.mp3");
    const std::string merged = JoinLines(mergedLines);

    // To standard output first: the list itself stays as it was.
    CliRun shown =
        RunCli({"scan", "--kinds", "mpeg", "--update", dir / "FileList.dat", "-o", "-", root});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, OnStdout(merged));
    EXPECT_EQ(ReadBytes(dir / "FileList.dat"), JoinLines(lines));

    CliRun run = RunCli({"scan", "-k", "mpeg", "-u", dir / "FileList.dat", root});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadBytes(dir / "FileList.dat"), merged);
    EXPECT_EQ(run.err, std::string(kNotUtf8Names.empty() ? "1 track added" : "2 tracks added") +
                           ", 1 removed, " + std::to_string(mergedLines.size()) +
                           " in the list, written to " + dir / "FileList.dat" + "\n");
    CliRun again = RunCli({"scan", "-k", "mpeg", "--update=" + dir / "FileList.dat", root});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("0 tracks added, 0 removed"), std::string::npos) << again.err;
    EXPECT_EQ(ReadBytes(dir / "FileList.dat"), merged);

    CliRun noList = RunCli({"scan", "--update", dir / "none.dat", root});
    EXPECT_EQ(noList.exitCode, 3);
    EXPECT_EQ(noList.err, "korvalen-cli: no track list: " + dir / "none.dat" + "\n");
    EXPECT_FALSE(FileExists(dir / "none.dat"));
    EXPECT_EQ(RunCli({"scan", "--update"}).exitCode, 2);
}

// Roots are taken as the working folder gives them, and the lines are absolute: the list
// names the same files wherever it is opened, and an update by other words for the same
// folder merges into it.
TEST(Cli, RelativeRootsGiveAbsoluteLines) {
    TempDir dir;
    MakeTree(dir);
    WorkingFolder working(dir.Path());
    ASSERT_TRUE(working.Ok());
    const std::string music = std::filesystem::current_path().string() + Native("/music");
    CliRun run = RunCli({"scan", "-o", "FileList.dat", "music"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string lines = JoinLines(FirstKindsPaths(music));
    EXPECT_EQ(ReadBytes(dir / "FileList.dat"), lines);
    CliRun update = RunCli({"scan", "-u", "FileList.dat", "./music/rock/../"});
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_EQ(update.err.substr(0, 26), "0 tracks added, 0 removed,");
    EXPECT_EQ(ReadBytes(dir / "FileList.dat"), lines);
}

// An unplugged disk leaves its mount point an empty folder: its lines stay, and the folder is
// named as a place not read.
TEST(Cli, ScanUpdateKeepsTheLinesOfADiskThatIsNotThere) {
    TempDir dir;
    MakeTree(dir);
    std::filesystem::create_directory(dir / "disk");
    const std::vector<std::string> lines = {dir / "disk/a.mp3", dir / "music/a.mp3",
                                            dir / "disk/rock/b.mp3"};
    SaveLinesToFile(dir / "FileList.dat", lines);
    CliRun run = RunCli({"scan", "-u", dir / "FileList.dat", dir / "disk"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "korvalen-cli: cannot read folder: " + dir / "disk" +
                           "\n0 tracks added, 0 removed, 3 in the list, " + dir / "FileList.dat" +
                           " unchanged\n");
    EXPECT_EQ(ReadBytes(dir / "FileList.dat"), JoinLines(lines));
}

TEST(Cli, LengthPrintsMillisecondsAndThePath) {
    TempDir dir;
    WriteBytes(dir / "one.wav", Wave(1000));
    WriteBytes(dir / "quarter.WAV", Wave(250));
    WriteBytes(dir / "noise.mp3", "not music at all");
    CliRun run = RunCli({"length", dir / "one.wav", dir / "quarter.WAV", dir / "noise.mp3"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, StdoutLines({"1000\t" + dir / "one.wav", "250\t" + dir / "quarter.WAV",
                                    "0\t" + dir / "noise.mp3"}));

    CliRun missing = RunCli({"length", dir / "none.wav", dir / "one.wav"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(missing.out, StdoutLines({"0\t" + dir / "none.wav", "1000\t" + dir / "one.wav"}));
    EXPECT_NE(missing.err.find("none.wav"), std::string::npos);
}

// A build by count passes over missing files and keeps the last line of the list back while others
// remain. The tests below first leave a missing entry in the list, then take it out, to show both
// sides of that rule.
TEST(Cli, BuildByCountDrawsWithoutRepeatsAndKeepsTheLastLineForLast) {
    TempDir dir;
    std::vector<std::string> list;
    for (int i = 0; i < 12; ++i) {
        list.push_back(dir / ("t" + std::to_string(i) + ".mp3"));
        WriteBytes(list.back(), "x");
    }
    // The list now has 13 lines for 12 files. The missing one stands inside the list, so
    // list.back() is still t11.mp3, a file that exists.
    list.insert(list.begin() + 3, dir / "missing.mp3");  // skipped, never written
    SaveLinesToFile(dir / "FileList.dat", list);

    // The draw depends on the seed, so a single run could keep the rules by luck; twenty seeds
    // make that unlikely.
    for (int seed = 0; seed < 20; ++seed) {
        CliRun run = RunCli({"build", "--count", "5", "--list", dir / "FileList.dat", "--seed",
                             std::to_string(seed), "-o", dir / "out.m3u"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> tracks = SplitLines(ReadBytes(dir / "out.m3u"));
        ASSERT_EQ(tracks.size(), 5u);
        // A set drops repeats, so five entries here mean five different tracks.
        EXPECT_EQ(std::set<std::string>(tracks.begin(), tracks.end()).size(), 5u);
        for (const std::string& track : tracks) {
            EXPECT_TRUE(FileExists(track));
            EXPECT_NE(track, list.back()) << "the last line is drawn only when it is alone";
        }
    }

    // Asking for every track: the last line of the list is never reached while the missing
    // entry is still in the list, so the build ends one short and says so.
    CliRun most = RunCli(
        {"build", "-n", "12", "-l", dir / "FileList.dat", "-s", "7", "-o", dir / "most.m3u"});
    EXPECT_EQ(most.exitCode, 0);
    std::vector<std::string> tracks = SplitLines(ReadBytes(dir / "most.m3u"));
    EXPECT_EQ(tracks.size(), 11u);
    EXPECT_EQ(std::count(tracks.begin(), tracks.end(), list.back()), 0);
    EXPECT_NE(most.err.find("11 tracks"), std::string::npos);
    EXPECT_NE(most.err.find("target"), std::string::npos);

    // Without it, the last line comes last.
    list.erase(list.begin() + 3);
    // Now 12 lines name 12 files, so a count of 12 can be met in full and the last line is
    // reached.
    SaveLinesToFile(dir / "FileList.dat", list);
    CliRun all =
        RunCli({"build", "-n", "12", "-l", dir / "FileList.dat", "-s", "7", "-o", dir / "all.m3u"});
    tracks = SplitLines(ReadBytes(dir / "all.m3u"));
    ASSERT_EQ(tracks.size(), 12u);
    EXPECT_EQ(tracks.back(), list.back());
    EXPECT_NE(all.err.find("12 tracks"), std::string::npos);

    // The same seed gives the same play list.
    RunCli({"build", "-n", "6", "-l", dir / "FileList.dat", "-s", "42", "-o", dir / "a.m3u"});
    RunCli({"build", "-n", "6", "-l", dir / "FileList.dat", "-s", "42", "-o", dir / "b.m3u"});
    // Equal bytes mean the same tracks in the same order, not just the same selection.
    EXPECT_EQ(ReadBytes(dir / "a.m3u"), ReadBytes(dir / "b.m3u"));
}

// The lengths map keeps the milliseconds each wave was made with, so the test can add up a play
// list without asking the program for lengths.
TEST(Cli, BuildByTimeStopsAtTheFirstTrackThatReachesTheTarget) {
    TempDir dir;
    std::vector<std::string> list;
    std::map<std::string, int64_t> lengths;
    for (int i = 0; i < 30; ++i) {
        list.push_back(dir / ("w" + std::to_string(i) + ".wav"));
        lengths[list.back()] = 20'000 + 1000 * i;  // 20 to 49 seconds
        WriteBytes(list.back(), Wave(int(lengths[list.back()])));
    }
    list.push_back(dir / "silent.wav");  // length 0: skipped in time mode
    WriteBytes(list.back(), "RIFF");
    // Moves silent.wav from the end to the front. As the last line it would be held back anyway,
    // and its absence from the play list would not show that a length of 0 is skipped.
    std::rotate(list.begin(), list.end() - 1, list.end());
    SaveLinesToFile(dir / "FileList.dat", list);

    for (int seed = 0; seed < 5; ++seed) {
        // The time is hours and minutes, so 0:05 is 300,000 ms. The thirty waves add up to 1035
        // seconds, so the target can be reached with every seed.
        CliRun run = RunCli({"build", "--time", "0:05", "--list", dir / "FileList.dat", "--seed",
                             std::to_string(seed), "-o", dir / "out.m3u"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> tracks = SplitLines(ReadBytes(dir / "out.m3u"));
        ASSERT_FALSE(tracks.empty());
        int64_t total = 0;
        for (const std::string& track : tracks) {
            EXPECT_NE(track, dir / "silent.wav");
            total += lengths[track];
        }
        EXPECT_GE(total, 300'000);
        // Without its last track the play list must fall short. With 290 seconds drawn, a track of
        // 30 seconds gives 320 and ends the build, as 290 is below 300 and 320 is not.
        EXPECT_LT(total - lengths[tracks.back()], 300'000);
        EXPECT_NE(run.err.find("total time"), std::string::npos);
    }
}

TEST(Cli, FailuresExitWithTheirOwnCodesAndWriteNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and /dev/full are POSIX only";
#else
    TempDir dir;
    WriteBytes(dir / "a.mp3", "x");
    SaveLinesToFile(dir / "FileList.dat", {dir / "a.mp3"});
    SaveLinesToFile(dir / "gone.dat", {dir / "gone1.mp3", dir / "gone2.mp3"});
    WriteBytes(dir / "empty.dat", "");
    WriteBytes(dir / "old.m3u", "old play list\r\n");
    ASSERT_EQ(mkfifo((dir / "fifo.mp3").c_str(), 0644), 0);
    const std::string list = ReadBytes(dir / "FileList.dat");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        {{}, 2},
        {{"shuffle"}, 2},
        {{"help", "shuffle"}, 2},
        {{"scan", "--colour", dir.Path()}, 2},
        {{"scan", "--kinds", "aac", dir.Path()}, 2},
        {{"scan"}, 2},
        {{"length"}, 2},
        {{"length", dir / "a\nb.mp3"}, 2},
        {{"build", "--count", "3", "-o", dir / "old.m3u", "--time", "1:00"}, 2},
        {{"build", "--count", "0", "--list", dir / "FileList.dat", "-o", dir / "old.m3u"}, 2},
        {{"build", "--time", "0:00", "--list", dir / "FileList.dat", "-o", dir / "old.m3u"}, 2},
        {{"build", "--time", "1:60", "--list", dir / "FileList.dat", "-o", dir / "old.m3u"}, 2},
        {{"build", "--count", "3", "--list", dir / "FileList.dat"}, 2},
        {{"build", "--count", "3", "--list", dir / "none.dat", "-o", dir / "old.m3u"}, 3},
        {{"scan", dir / "no-such-folder"}, 3},
        {{"scan", "/proc"}, 3},  // the kernel's view of itself: never searched
        // A missing root, or a root that is a file, leaves the old list as it was.
        {{"scan", "-o", dir / "FileList.dat", dir.Path(), dir / "no-such-folder"}, 3},
        {{"scan", "-o", dir / "FileList.dat", dir / "a.mp3"}, 3},
        {{"length", dir / "none.mp3"}, 3},
        {{"length", dir / "fifo.mp3"}, 3},  // not a file to measure, and no wait for a writer
        {{"length", "/proc/self/mem"}, 3},  // a regular file whose read fails
        {{"build", "-n", "1", "-l", dir / "FileList.dat", "-o", dir / "no/such/dir.m3u"}, 4},
        {{"scan", "-o", dir / "no/such/list.dat", dir.Path()}, 4},
        {{"build", "-n", "2", "-l", dir / "gone.dat", "-o", dir / "old.m3u"}, 5},
        {{"build", "-t", "1:00", "-l", dir / "empty.dat", "-o", dir / "old.m3u"}, 5},
    };
    for (const Case& c : cases) {
        CliRun run = RunCli(c.arguments);
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.err;
        EXPECT_FALSE(run.err.empty()) << shown;
        if (c.arguments.size() > 0 && c.arguments[0] == "scan") {
            EXPECT_EQ(run.out, "") << shown;
        }
    }
    EXPECT_EQ(ReadBytes(dir / "old.m3u"), "old play list\r\n");
    EXPECT_EQ(ReadBytes(dir / "FileList.dat"), list);

    for (const char* command : {"scan", "length", "build"}) {
        CliRun help = RunCli({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.rfind(std::string("Usage: korvalen-cli ") + command, 0), 0u);
        EXPECT_EQ(RunCli({"help", command}).out, help.out);
    }
    // Help that cannot be written is a failed write.
    EXPECT_EQ(RunCli({"--help"}, "/dev/full").exitCode, 4);
    EXPECT_NE(RunCli({"--help"}).out.find("5 build found no usable track"), std::string::npos);
#endif
}

TEST(Cli, OutputsThatAreNoRegularFilesAreWrittenInto) {
#ifdef _WIN32
    GTEST_SKIP() << "devices, FIFOs and /dev/stdout are POSIX only";
#else
    TempDir dir;
    WriteBytes(dir / "a.mp3", "x");
    const std::string list = JoinLines({dir / "a.mp3"});
    SaveLinesToFile(dir / "FileList.dat", {dir / "a.mp3"});

    // Standard output, by name and as "-", on a pipe.
    for (const char* output : {"-", "/dev/stdout"}) {
        CliRun scan = RunCli({"scan", "-o", output, dir.Path()});
        EXPECT_EQ(scan.exitCode, 0) << scan.err;
        EXPECT_EQ(scan.out, OnStdout(list)) << output;
        CliRun build = RunCli({"build", "-n", "1", "-l", dir / "FileList.dat", "-o", output});
        EXPECT_EQ(build.exitCode, 0) << build.err;
        EXPECT_EQ(build.out, OnStdout(list)) << output;
    }
    struct stat info {};
    ASSERT_EQ(lstat("/dev/stdout", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    // A device and a FIFO stay what they are.
    EXPECT_EQ(RunCli({"scan", "-o", "/dev/null", dir.Path()}).exitCode, 0);
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] {
        int fd = open((dir / "pipe").c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t count;
        while (fd >= 0 && (count = read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, size_t(count));
        close(fd);
    });
    CliRun toFifo = RunCli({"build", "-n", "1", "-l", dir / "FileList.dat", "-o", dir / "pipe"});
    reader.join();
    EXPECT_EQ(toFifo.exitCode, 0) << toFifo.err;
    EXPECT_EQ(received, list);
    ASSERT_EQ(lstat((dir / "pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
#endif
}

// Standard output gets the found paths as the walk goes, a block at a time, the same bytes a
// file gets; a write that fails ends the scan with exit code 4, whether it fails in the middle
// of the walk or at its end.
TEST(Cli, ScanStreamsToStandardOutputWhatAFileGetsWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "/dev/full is POSIX only";
#else
    TempDir dir;
    for (int folder = 0; folder < 20; ++folder) {
        const std::string album = dir / ("album " + std::to_string(folder));
        std::filesystem::create_directory(album);
        for (int track = 0; track < 100; ++track)
            WriteBytes(
                album + "/a track with a name of ordinary length " + std::to_string(track) + ".mp3",
                "");
    }
    const std::string root = dir / "";
    CliRun toFile = RunCli({"scan", "-o", dir / "FileList.dat", root});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    const std::string whole = ReadBytes(dir / "FileList.dat");
    ASSERT_GT(whole.size(), 2u * 64 * 1024);  // several blocks
    CliRun streamed = RunCli({"scan", root});
    EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
    EXPECT_EQ(streamed.out, OnStdout(whole));
    for (const std::string& place : {root, dir / "album 3"}) {
        CliRun full = RunCli({"scan", place}, "/dev/full");
        EXPECT_EQ(full.exitCode, 4) << place;
        EXPECT_NE(full.err.find("cannot write to standard output"), std::string::npos) << full.err;
    }
#endif
}

// "-o /dev/stdout >> log.m3u" adds to the log as "-o -" does, whatever standard output is.
TEST(Cli, AnOutputNamingADescriptorIsWrittenWhereTheShellPointedIt) {
#ifdef _WIN32
    GTEST_SKIP() << "descriptor names are POSIX only";
#else
    TempDir dir;
    WriteBytes(dir / "a.mp3", "x");
    SaveLinesToFile(dir / "FileList.dat", {dir / "a.mp3"});
    const std::string list = JoinLines({dir / "a.mp3"});
    const std::string log = dir / "log.m3u";
    std::filesystem::create_symlink("/dev/stdout", dir / "mine.m3u");
    const std::string outputs[] = {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1",
                                   dir / "mine.m3u"};
    for (const std::string& output : outputs) {
        WriteBytes(log, "earlier\r\n");
        CliRun run = RunCli({"build", "-n", "1", "-l", dir / "FileList.dat", "-o", output},
                            log.c_str(), O_WRONLY | O_APPEND);
        EXPECT_EQ(run.exitCode, 0) << output << ": " << run.err;
        EXPECT_EQ(ReadBytes(log), "earlier\r\n" + OnStdout(list)) << output;
    }
    CliRun toError = RunCli({"scan", "-o", "/dev/stderr", dir.Path()});
    EXPECT_EQ(toError.exitCode, 0);
    EXPECT_EQ(toError.err, OnStdout(list));
    CliRun closed = RunCli({"scan", "-o", "/dev/fd/1000", dir.Path()});  // no such descriptor
    EXPECT_EQ(closed.exitCode, 4);
    EXPECT_NE(closed.err.find("Cannot create file /dev/fd/1000"), std::string::npos) << closed.err;
#endif
}

// A link that the user nobody planted in a shared folder (as /tmp) does not decide what is
// overwritten: the build fails as for any output it cannot write, and touches nothing.
TEST(Cli, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << "shared sticky folders are POSIX only";
#else
    if (geteuid() != 0)
        GTEST_SKIP() << "planting a link as the user nobody needs root";
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    std::filesystem::create_directory(dir / "shared");
    ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
    WriteBytes(dir / "a.mp3", "x");
    SaveLinesToFile(dir / "FileList.dat", {dir / "a.mp3"});
    WriteBytes(dir / "precious.txt", "precious");
    const std::string plant = "setpriv --reuid=65534 --regid=65534 --clear-groups ln -s '" +
                              dir / "precious.txt" + "' '" + dir / "shared/party.m3u" + "'";
    ASSERT_EQ(std::system(plant.c_str()), 0);
    CliRun run =
        RunCli({"build", "-n", "1", "-l", dir / "FileList.dat", "-o", dir / "shared/party.m3u"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("Cannot create file " + dir / "shared/party.m3u"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(dir / "precious.txt"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "shared/party.m3u"));
#endif
}

// Two builds started together, again and again: each adds its play list to the history and
// keeps the lengths it measured.
TEST(Cli, TwoBuildsAtOnceLoseNothingOfTheHistoryOrTheLengths) {
    TempDir dir;
    std::vector<std::string> list;
    for (int i = 0; i < 20; ++i) {
        list.push_back(dir / ("w" + std::to_string(i) + ".wav"));
        WriteBytes(list.back(), Wave(20'000 + 1000 * i));
    }
    SaveLinesToFile(dir / "FileList.dat", list);
    constexpr int kRounds = 25;
    std::set<std::string> drawn;
    for (int round = 0; round < kRounds; ++round) {
        CliRun runs[2];
        std::thread builds[2];
        for (int i = 0; i < 2; ++i)
            builds[i] = std::thread([&, i] {
                runs[i] =
                    RunCli({"build", "--time", "0:01", "--fresh", "999", "--length-cache", "--list",
                            dir / "FileList.dat", "--seed", std::to_string(2 * round + i), "-o",
                            dir / (std::to_string(i) + ".m3u")});
            });
        for (int i = 0; i < 2; ++i) {
            builds[i].join();
            EXPECT_EQ(runs[i].exitCode, 0) << runs[i].err;
            for (const std::string& track :
                 SplitLines(ReadBytes(dir / (std::to_string(i) + ".m3u"))))
                drawn.insert(track);
        }
    }
    EXPECT_EQ(LoadPlayHistory(dir / "PlayHistory.dat").size(), size_t(2 * kRounds));
    TrackIndex index(dir / kTrackIndexFileName);
    for (const std::string& track : drawn) {
        std::optional<KnownTrack> known = index.Find(track);
        EXPECT_TRUE(known && known->Stamp == *StampOf(track) && known->LengthMs > 0) << track;
    }
}

// Two updates of one track list at once, each searching folders of its own, again and again:
// the list ends with what both found, and with the line that was there.
TEST(Cli, TwoUpdatesAtOnceKeepWhatEachFound) {
    TempDir dir;
    const std::string sides[] = {dir / "one", dir / "two"};
    std::vector<std::string> tree;
    for (int i = 0; i < 200; ++i)
        tree.push_back("f" + std::to_string(i % 10) + "/" + std::to_string(i) + ".mp3");
    for (const std::string& side : sides)
        ::MakeTree(side, tree);
    const std::string file = dir / "FileList.dat";
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        WriteBytes(file, "/elsewhere/mine.mp3\r\n");
        CliRun runs[2];
        std::thread updates[2];
        for (int i = 0; i < 2; ++i)
            updates[i] = std::thread([&, i] {
                runs[i] = RunCli({"scan", "-k", "mpeg", "--update", file, sides[i]});
            });
        for (int i = 0; i < 2; ++i) {
            updates[i].join();
            EXPECT_EQ(runs[i].exitCode, 0) << runs[i].err;
        }
        TrackList list;
        list.Load(file);
        ASSERT_EQ(list.Count(), 1 + 2 * tree.size()) << "round " << round;
        EXPECT_EQ(list.Line(0), "/elsewhere/mine.mp3");
        for (const std::string& side : sides)
            for (const std::string& path : tree)
                ASSERT_TRUE(list.Contains(side + Native("/" + path))) << side << "/" << path;
    }
}

// A track list that a crash left with zeros in it loses no line: a build takes the lines that
// name files, and an update keeps every line byte for byte, but for the one below its folder
// that names no file, which goes as a missing file's line goes.
TEST(Cli, ZerosInTheTrackListLoseNoLine) {
    TempDir dir;
    const std::string root = dir / "music/";
    const DamagedTrackList damaged = MakeDamagedTrackList(root);
    ::MakeTree(root, {"new.mp3"});
    const std::string file = dir / "FileList.dat";
    WriteBytes(file, damaged.Bytes);

    CliRun built =
        RunCli({"build", "--count", "10", "--seed", "3", "--list", file, "-o", dir / "out.m3u"});
    EXPECT_EQ(built.exitCode, 0) << built.err;
    std::vector<std::string> drawn = SplitLines(ReadBytes(dir / "out.m3u"));
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, damaged.Existing);

    CliRun run = RunCli({"scan", "-k", "mpeg", "--update", file, dir / "music"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "1 track added, 1 removed, 7 in the list, written to " + file + "\n");
    std::string expected;
    for (size_t i = 0; i < damaged.Lines.size(); ++i) {
        if (i != 4)
            expected += damaged.Lines[i] + "\r\n";
        if (i == 5)  // where the walk meets it: after c.mp3
            expected += root + "new.mp3\r\n";
    }
    EXPECT_EQ(ReadBytes(file), expected);
}

TEST(Cli, BuildWithDrawOptionsFitsSpreadsAndHoldsBackRecentTracks) {
    TempDir dir;
    std::vector<std::string> list;
    for (int i = 0; i < 30; ++i) {
        std::string folder = dir / ("album" + std::to_string(i % 3));
        std::filesystem::create_directories(folder);
        list.push_back(folder + "/w" + std::to_string(i) + ".wav");
        WriteBytes(list.back(), Wave(20'000 + 1000 * i));  // 20 to 49 seconds
    }
    SaveLinesToFile(dir / "FileList.dat", list);
    auto build = [&](const std::string& seed) {
        CliRun run = RunCli({"build", "--time", "0:05", "--fit", "exact", "--spread", "folder:2",
                             "--fresh", "1", "--length-cache", "--list", dir / "FileList.dat",
                             "--seed", seed, "-o", dir / "out.m3u"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("no fit"), std::string::npos) << run.err;
        return SplitLines(ReadBytes(dir / "out.m3u"));
    };
    std::vector<std::string> first = build("1");
    int64_t total = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        total += 20'000 + 1000 * std::stoll(first[i].substr(first[i].rfind("/w") + 2));
        // Three folders, no two tracks of one within two places.
        for (size_t back = 1; back <= std::min<size_t>(i, 2); ++back)
            EXPECT_NE(FolderOf(first[i]), FolderOf(first[i - back])) << i;
    }
    EXPECT_LE(std::abs(total - 300'000), 1000);
    EXPECT_TRUE(FileExists(dir / "PlayHistory.dat"));
    EXPECT_TRUE(FileExists(dir / kTrackIndexFileName));
    // The next play list holds back the tracks of this one.
    std::vector<std::string> second = build("2");
    for (const std::string& track : second)
        EXPECT_EQ(std::count(first.begin(), first.end(), track), 0) << track;

    for (std::vector<std::string> wrong :
         std::vector<std::vector<std::string>>{{"--count", "3", "--fit", "exact"},
                                               {"--time", "1:00", "--fit", "reach"},
                                               {"--time", "1:00", "--spread", "album"},
                                               {"--time", "1:00", "--spread", "artist:0"},
                                               {"--time", "1:00", "--spread", "folder:100"},
                                               {"--time", "1:00", "--spread", "none:2"},
                                               {"--time", "1:00", "--spread", "artist:"},
                                               {"--time", "1:00", "--fresh", "-1"},
                                               {"--time", "1:00", "--length-cache=1"},
                                               {"--size", "0", "--seed", "1"},
                                               {"--size", "4GB", "--seed", "1"},
                                               {"--size", "free", "--seed", "1"},
                                               {"--size", "1M", "--flat"},
                                               {"--size", "1M", "--count", "3"},
                                               {"--size", "1M", "--fit", "under"},
                                               {"--size", "1M", "--copy-to="}}) {
        wrong.insert(wrong.begin(), "build");
        for (const char* rest : {"--list", "FileList.dat", "-o", "x.m3u"})
            wrong.push_back(rest);
        EXPECT_EQ(RunCli(wrong).exitCode, 2) << wrong[2] << " " << wrong[3];
    }
}

}  // namespace

namespace {

// The wait status of a program once it has ended, or -1 when it is still running after
// seconds (it is then killed).
#ifndef _WIN32
int WaitFor(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// Keeps this process, and so the programs it starts, to one of its cores while it lives: a
// build that checks entries on a thread a core then takes as long on any machine.
class OneCore {
public:
    OneCore() {
        sched_getaffinity(0, sizeof(all_), &all_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof(all_), &all_); }

private:
    cpu_set_t all_;
};

// What a shell reports for a wait status: the exit code, or 128 + the signal that ended it.
int ShellStatus(int status) {
    return WIFEXITED(status)     ? WEXITSTATUS(status)
           : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                 : -1;
}
#endif

}  // namespace

// Ctrl+C and SIGTERM stop a build wherever it is: checking entries, measuring them for a fit,
// searching every track for the last ones. Nothing is written, and the program ends by the
// signal, as the shell reports with 130 and 143. The lists: 240,000 paths (through links) of a
// file without audio, and of 60 wave files of ten-second steps and 0.3 s more, whose last
// tracks seldom fit whole minutes. (The bound only tells a stop from a build that goes on;
// the builds run on one core, so that they last as long wherever the test runs.)
TEST(Cli, ASignalStopsABuildWritesNothingAndEndsTheProgramByIt) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals";
#else
    namespace fs = std::filesystem;
    const OneCore oneCore;
    TempDir dir;
    fs::create_directories(dir / "music");
    fs::create_directories(dir / "m");
    WriteBytes(dir / "music/noise.mp3", "noise");
    std::mt19937_64 engine(3);
    std::lognormal_distribution<double> usual(std::log(24'000.0), 0.35);  // in 10 ms
    for (int i = 0; i < 60; ++i) {
        const uint32_t bytes = uint32_t(usual(engine)) / 1000 * 1000 + 30;  // 100 bytes a second
        WriteBytes(dir / ("music/t" + std::to_string(i) + ".wav"), PcmWave(100, 1, 8, bytes));
        fs::create_directory_symlink(".", dir / ("music/l" + std::to_string(i)));
    }
    std::vector<std::string> noise, steps;
    for (int a = 0; a < 4000; ++a) {
        const std::string folder = dir / ("m/a" + std::to_string(a));
        fs::create_directory_symlink("../music", folder);
        for (int i = 0; i < 60; ++i) {
            noise.push_back(folder + "/l" + std::to_string(i) + "/noise.mp3");
            steps.push_back(folder + "/t" + std::to_string(i) + ".wav");
        }
    }
    SaveLinesToFile(dir / "noise.dat", noise);
    SaveLinesToFile(dir / "steps.dat", steps);
    const std::string out = dir / "out.m3u";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int signal;
    };
    const Case cases[] = {
        {"by time", {"build", "-t", "1:30", "-l", dir / "noise.dat", "-o", out}, SIGINT},
        {"exact fit",
         {"build", "-t", "1:30", "--fit", "exact", "-l", dir / "steps.dat", "-o", out},
         SIGTERM},
        {"never over, spread",
         {"build", "-t", "1:30", "--fit", "under", "--spread", "folder", "-l", dir / "steps.dat",
          "-o", out},
         SIGINT},
    };
    for (const Case& c : cases) {
        for (int delayMs : {100, 500}) {
            const pid_t build = StartProgram(KORVALEN_CLI_PATH, c.arguments, dir / "err");
            ASSERT_GT(build, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            int status = 0;
            ASSERT_EQ(waitpid(build, &status, WNOHANG), 0)
                << c.name << ": ended before the signal: " << ReadBytes(dir / "err");
            ::kill(build, c.signal);
            status = WaitFor(build, 20);
            EXPECT_EQ(ShellStatus(status), 128 + c.signal) << c.name << ReadBytes(dir / "err");
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name;
            EXPECT_FALSE(fs::exists(out)) << c.name;
            EXPECT_NE(ReadBytes(dir / "err").find("stopped: no play list written"),
                      std::string::npos)
                << c.name << ReadBytes(dir / "err");
        }
    }
#endif
}

// Ctrl+C and SIGTERM stop a fill of the index as they stop a build: what was read by then is
// kept, so that the next fill finds it unchanged, and the program ends by the signal. The
// list: 240,000 paths (through links) of 60 wave files.
TEST(Cli, ASignalStopsAnIndexFillWhichKeepsWhatItReadAndEndsByIt) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals";
#else
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir / "music");
    fs::create_directories(dir / "m");
    for (int i = 0; i < 60; ++i)
        WriteBytes(dir / ("music/t" + std::to_string(i) + ".wav"), Wave(100 + i));
    std::vector<std::string> tracks;
    for (int a = 0; a < 4000; ++a) {
        const std::string folder = dir / ("m/a" + std::to_string(a));
        fs::create_directory_symlink("../music", folder);
        for (int i = 0; i < 60; ++i)
            tracks.push_back(folder + "/t" + std::to_string(i) + ".wav");
    }
    const std::string list = dir / "FileList.dat";
    SaveLinesToFile(list, tracks);
    const std::string total = std::to_string(tracks.size());
    std::string read;
    // Each signal comes once the fill has written some of its work (its log has grown past a
    // mark), however slow the build under test reads the list first.
    for (auto [signal, walBytes] : {std::pair{SIGINT, 256 << 10}, std::pair{SIGTERM, 1 << 20}}) {
        for (const char* file : {"TrackIndex.db", "TrackIndex.db-wal", "TrackIndex.db-shm"})
            fs::remove(dir / file);
        const pid_t fill = StartProgram(KORVALEN_CLI_PATH, {"index", "--list", list}, dir / "err");
        ASSERT_GT(fill, 0);
        int status = 0;
        const auto written = [&] {
            std::error_code error;
            const uintmax_t bytes = fs::file_size(dir / "TrackIndex.db-wal", error);
            return !error && bytes >= uintmax_t(walBytes);
        };
        while (waitpid(fill, &status, WNOHANG) == 0 && !written())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(waitpid(fill, &status, WNOHANG), 0)
            << "ended before the signal: " << ReadBytes(dir / "err");
        ::kill(fill, signal);
        status = WaitFor(fill, 20);
        const std::string err = ReadBytes(dir / "err");
        EXPECT_EQ(ShellStatus(status), 128 + signal) << err;
        EXPECT_NE(err.find("korvalen-cli: stopped: what was read so far is kept in the index"),
                  std::string::npos)
            << err;
        const std::string counts = "indexed " + total + " entries: ";
        ASSERT_EQ(err.rfind(counts, 0), 0u) << err;
        read = err.substr(counts.size(), err.find(' ', counts.size()) - counts.size());
        EXPECT_LT(std::stoll(read), int64_t(tracks.size())) << err;
        EXPECT_EQ(TrackIndex(dir / kTrackIndexFileName).CountTagged(), std::stoll(read));
    }
    // The next fill reads only what the stopped one did not.
    const CliRun rest = RunCli({"index", "--list", list});
    EXPECT_EQ(rest.exitCode, 0) << rest.err;
    EXPECT_EQ(rest.err, "indexed " + total + " entries: " +
                            std::to_string(int64_t(tracks.size()) - std::stoll(read)) + " read, " +
                            read + " unchanged; " + dir / kTrackIndexFileName + "\n");
#endif
}

// A list that is not there, and an index that cannot be made, are said as korvalen-cli says
// them, with their exit codes.
TEST(Cli, AnIndexFillThatCannotBeginSaysWhy) {
    TempDir dir;
    const std::string list = dir / "FileList.dat";
    const std::string missing = dir / "missing.dat";
    SaveLinesToFile(list, {dir / "a.wav"});
    std::filesystem::create_directory(dir / kTrackIndexFileName);
    const struct {
        std::string List;
        int ExitCode;
        std::string Said;
    } cases[] = {
        {missing, 3, "korvalen-cli: no track list: " + missing + "\n"},
        {list, 4,
         "korvalen-cli: Cannot open the track index " + dir / kTrackIndexFileName +
             " (unable to open database file)\n"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli({"index", "--list", c.List});
        EXPECT_EQ(run.exitCode, c.ExitCode) << c.List;
        EXPECT_EQ(run.err, c.Said);
    }
}
