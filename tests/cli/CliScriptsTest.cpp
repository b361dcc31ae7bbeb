// korvalen-cli as scripts and shells use it: versions, line ends on standard output, a track
// list from a pipe, the progress line on a terminal, -q and -v.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "about/MakerInfo.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "support/AudioBytes.h"
#include "support/CliRunner.h"
#include "support/TempDir.h"

namespace {

CliRun RunCli(const std::vector<std::string>& arguments, const char* stdoutFile = nullptr) {
    return RunProgram(KORVALEN_CLI_PATH, arguments, stdoutFile);
}

// A command line of bash, for pipes and process substitution.
CliRun RunBash(const std::string& script) {
    return RunProgram("/bin/bash", {"-c", "cli='" KORVALEN_CLI_PATH "'; " + script});
}

std::string Wave(int ms) {
    return PcmWave(8000, 1, 8, uint32_t(8 * ms));
}

// Three wave files of 1, 2 and 3 seconds and a track list naming them and a missing file.
std::vector<std::string> MakeList(const TempDir& dir) {
    std::vector<std::string> tracks;
    for (int seconds = 1; seconds <= 3; ++seconds) {
        tracks.push_back(dir / ("t" + std::to_string(seconds) + ".wav"));
        WriteBytes(tracks.back(), Wave(1000 * seconds));
    }
    std::vector<std::string> lines = tracks;
    lines.insert(lines.begin() + 1, dir / "missing.wav");
    SaveLinesToFile(dir / "FileList.dat", lines);
    return tracks;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
    return text;
}

TEST(CliScripts, BothProgramsTellTheirVersionWithoutAWindow) {
    const std::string version = MakerInfo::kVersion;
    for (const char* option : {"--version", "-V", "--vers"}) {
        CliRun cli = RunCli({option});
        EXPECT_EQ(cli.exitCode, 0);
        EXPECT_EQ(cli.out, "korvalen-cli (Korvalen) " + version + "\n") << option;
    }
    // No display is needed: with one that cannot be had, a window would end the program.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" +
                                  std::string(KORVALEN_PATH) + "' ";
    CliRun desktop = RunBash(noDisplay + "--version");
    EXPECT_EQ(desktop.exitCode, 0) << desktop.err;
    EXPECT_EQ(desktop.out, "korvalen (Korvalen) " + version + "\n");
    CliRun help = RunBash(noDisplay + "-platform offscreen --help");
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("Usage: korvalen [OPTIONS]\n")) << help.out;
    EXPECT_EQ(RunBash(noDisplay + "--version >/dev/full").exitCode, 4);
    EXPECT_EQ(RunCli({"--version"}, "/dev/full").exitCode, 4);
}

// Standard output and the shell's descriptors get lines in the system's line end (LF), or CR
// LF with --crlf, or NUL with -0; a file named by -o keeps the program's CR LF whatever is asked.
TEST(CliScripts, LinesOnStandardOutputEndAsTheSystemsUnlessAsked) {
    TempDir dir;
    const std::vector<std::string> tracks = MakeList(dir);
    const std::string file = JoinLines(tracks);  // what a file gets
    const std::string lf = Replaced(file, "\r\n", "\n");
    const std::string nul = Replaced(file, "\r\n", std::string(1, '\0'));
    struct {
        std::vector<std::string> options;
        std::string out;
    } const cases[] = {{{}, lf}, {{"--crlf"}, file}, {{"-0"}, nul}, {{"--null", "-o", "-"}, nul}};
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"scan", "-k", "wav"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(dir.Path());
        EXPECT_EQ(RunCli(arguments).out, c.out) << c.options.size();
    }
    EXPECT_EQ(RunCli({"scan", "-k", "wav", "-o", "/dev/stdout", dir.Path()}).out, lf);
    EXPECT_EQ(RunCli({"scan", "-0", "-k", "wav", "-o", dir / "list.dat", dir.Path()}).exitCode, 0);
    EXPECT_EQ(ReadBytes(dir / "list.dat"), file);

    const std::string lengths = "1000\t" + tracks[0] + "\n";
    EXPECT_EQ(RunCli({"length", tracks[0]}).out, lengths);
    EXPECT_EQ(RunCli({"length", "--crlf", tracks[0]}).out, Replaced(lengths, "\n", "\r\n"));
    EXPECT_EQ(RunCli({"length", "-0", tracks[0]}).out, Replaced(lengths, "\n", std::string(1, 0)));

    // A play list on standard output: its file's lines, in the line end asked for.
    const std::vector<std::string> build = {
        "build", "-n", "3", "-s", "5", "--format", "extm3u", "-l", dir / "FileList.dat", "-o"};
    auto built = [&](const std::string& output, std::vector<std::string> more) {
        std::vector<std::string> arguments = build;
        arguments.push_back(output);
        arguments.insert(arguments.end(), more.begin(), more.end());
        return RunCli(arguments);
    };
    ASSERT_EQ(built(dir / "list.m3u", {}).exitCode, 0);
    const std::string m3u = ReadBytes(dir / "list.m3u");
    ASSERT_TRUE(m3u.starts_with("#EXTM3U\r\n"));
    EXPECT_EQ(built("-", {}).out, Replaced(m3u, "\r\n", "\n"));
    EXPECT_EQ(built("-", {"--crlf"}).out, m3u);
    EXPECT_EQ(built("/dev/fd/1", {"-0"}).out, Replaced(m3u, "\r\n", std::string(1, 0)));
}

TEST(CliScripts, ATrackListComesFromAPipe) {
    TempDir dir;
    MakeList(dir);
    const std::string list = "'" + dir / "FileList.dat" + "'";
    const CliRun file =
        RunCli({"build", "-n", "3", "-s", "9", "-l", dir / "FileList.dat", "-o", dir / "a.m3u"});
    ASSERT_EQ(file.exitCode, 0);
    const std::string fromFile = ReadBytes(dir / "a.m3u");
    // The same draw from standard input, from a process substitution and from /dev/stdin.
    const std::string scripts[] = {
        "cat " + list + " | \"$cli\" build -n 3 -s 9 -l - -o '" + dir / "a.m3u" + "'",
        "\"$cli\" build -n 3 -s 9 -l <(cat " + list + ") -o '" + dir / "a.m3u" + "'",
        "cat " + list + " | \"$cli\" build -n 3 -s 9 -l /dev/stdin -o '" + dir / "a.m3u" + "'",
    };
    for (const std::string& script : scripts) {
        std::filesystem::remove(dir / "a.m3u");
        CliRun run = RunBash(script);
        EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err;
        EXPECT_EQ(ReadBytes(dir / "a.m3u"), fromFile) << script;
        EXPECT_EQ(run.err, file.err);
    }
    CliRun empty = RunBash("\"$cli\" build -n 1 -l - -o - </dev/null");
    EXPECT_EQ(empty.exitCode, 5);
    EXPECT_EQ(empty.err, "korvalen-cli: no usable track in standard input: nothing written to -\n");
}

// The program's stderr on a terminal (a pty), its standard output on a file, the track list
// from a FIFO whose writer sends the first line at once and the rest after a while, as a slow
// pipe does, so that the build waits long enough for the progress line to show.
std::string TerminalErrorOf(const TempDir& dir, std::vector<std::string> arguments) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return "(no pty)";
    const std::string fifo = dir / "fifo";
    std::filesystem::remove(fifo);
    mkfifo(fifo.c_str(), 0600);
    std::thread writer([&] {
        const std::string list = ReadBytes(dir / "FileList.dat");
        const int fd = open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
        const size_t first = list.find('\n') + 1;
        bool written = write(fd, list.data(), first) == ssize_t(first);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        written = written && write(fd, list.data() + first, list.size() - first) > 0;
        close(fd);
        EXPECT_TRUE(written);
    });
    arguments.insert(arguments.begin(), KORVALEN_CLI_PATH);
    for (const char* more : {"-l", fifo.c_str()})
        arguments.push_back(more);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    pid_t pid = 0;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    std::string seen;
    char buffer[4096];
    ssize_t count;
    while ((count = read(master, buffer, sizeof buffer)) > 0)  // EIO once the child is gone
        seen.append(buffer, size_t(count));
    close(master);
    writer.join();
    waitpid(pid, nullptr, 0);
    return seen;
}

TEST(CliScripts, ATerminalSeesOneLineOfProgressThatQuietLeavesOut) {
    TempDir dir;
    MakeList(dir);
    const std::vector<std::string> build = {"build", "-n", "2", "-s", "1", "-o", dir / "out.m3u"};
    const std::string summary = "2 tracks written to " + dir / "out.m3u";
    const std::string shown = TerminalErrorOf(dir, build);
    // Drawn over itself with carriage returns, erased with blanks, then the summary (the
    // terminal turns its line end into CR LF).
    EXPECT_TRUE(shown.starts_with("\rreading the track list\r")) << shown;
    // The last line of progress shown (the reading, or a count if one came in time) is erased.
    const size_t end = shown.find("\r" + summary + "\r\n");
    ASSERT_NE(end, std::string::npos) << shown;
    const size_t erased = shown.rfind('\r', end - 1);
    const size_t shownBefore = erased == std::string::npos ? 0 : shown.rfind('\r', erased - 1);
    ASSERT_TRUE(erased != std::string::npos && shownBefore != std::string::npos) << shown;
    const std::string blanks = shown.substr(erased + 1, end - erased - 1);
    EXPECT_EQ(blanks, std::string(blanks.size(), ' ')) << shown;
    EXPECT_GE(blanks.size(), erased - shownBefore - 1) << shown;
    EXPECT_GE(blanks.size(), std::string("reading the track list").size()) << shown;
    EXPECT_EQ(shown.find('\033'), std::string::npos);  // no escape sequence, no colour

    std::vector<std::string> quiet = build;
    quiet.push_back("-q");
    EXPECT_EQ(TerminalErrorOf(dir, quiet), "");
}

TEST(CliScripts, VerboseNamesWhatIsPassedOverQuietOnlyWhatWentWrong) {
    TempDir dir;
    MakeList(dir);
    WriteBytes(dir / "silent.wav", "RIFF");
    // The last line is not drawn while a skipped one is left: t3.wav is never looked at.
    SaveLinesToFile(dir / "time.dat", {dir / "t1.wav", dir / "silent.wav", dir / "gone.wav",
                                       dir / "t2.wav", dir / "t3.wav"});
    const std::vector<std::string> build = {"build",          "-t", "1:00",         "-l",
                                            dir / "time.dat", "-o", dir / "out.m3u"};
    std::vector<std::string> verbose = build;
    verbose.push_back("-v");
    const CliRun told = RunCli(verbose);
    EXPECT_EQ(told.exitCode, 0);
    EXPECT_NE(told.err.find("no such file, skipped: " + dir / "gone.wav" + "\n"), std::string::npos)
        << told.err;
    EXPECT_NE(told.err.find("no playing length, skipped: " + dir / "silent.wav" + "\n"),
              std::string::npos)
        << told.err;
    EXPECT_NE(told.err.find("2 tracks, total time 0:00:03 written to"), std::string::npos);
    EXPECT_EQ(RunCli(build).err.find("skipped"), std::string::npos);
    std::vector<std::string> quiet = build;
    quiet.push_back("-q");
    EXPECT_EQ(RunCli(quiet).err,
              "korvalen-cli: the track list ran out of usable tracks before the target was "
              "reached\n");

    // One of a thing is counted in the singular.
    EXPECT_EQ(RunCli({"build", "-n", "1", "-l", dir / "time.dat", "-o", dir / "one.m3u"}).err,
              "1 track written to " + dir / "one.m3u" + "\n");

    // A scan names the hidden entries and the folders it has walked before.
    std::filesystem::create_directories(dir / "tree/.cache");
    std::filesystem::create_directory_symlink(dir / "tree", dir / "tree/loop");
    const CliRun scan = RunCli({"scan", "-v", "-k", "wav", dir / "tree"});
    EXPECT_EQ(scan.exitCode, 0);
    EXPECT_EQ(scan.err, "hidden, passed over: " + dir / "tree/.cache" +
                            "\nwalked before: " + dir / "tree/loop" + "\n");
}

}  // namespace
