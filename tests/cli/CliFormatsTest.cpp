// korvalen-cli build writing the play list formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "files/FileIo.h"
#include "files/TextLines.h"
#include "support/AudioBytes.h"
#include "support/CliRunner.h"
#include "support/TempDir.h"

namespace {

// Runs korvalen-cli with arguments, written as for a shell (words, and '...' for one with
// blanks), and gives its exit code.
int RunCli(const std::string& arguments) {
    std::vector<std::string> words;
    bool quoted = false, inWord = false;
    for (char c : arguments) {
        if (c == ' ' && !quoted) {
            inWord = false;
            continue;
        }
        if (!inWord)
            words.emplace_back();
        inWord = true;
        if (c == '\'')
            quoted = !quoted;
        else
            words.back() += c;
    }
    return RunProgram(KORVALEN_CLI_PATH, words).exitCode;
}

// Three wave files of 1, 2 and 3 seconds in dir/music and a track list naming them.
std::vector<std::string> MakeTrackList(const TempDir& dir) {
    std::filesystem::create_directory(dir / "music");
    std::vector<std::string> tracks;
    for (int seconds = 1; seconds <= 3; ++seconds) {
        tracks.push_back(dir / "music/track " + std::to_string(seconds) + ".wav");
        WriteBytes(tracks.back(), PcmWave(8000, 1, 8, uint32_t(8000 * seconds)));
    }
    SaveLinesToFile(dir / "FileList.dat", tracks);
    return tracks;
}

TEST(CliFormats, TheFormatFollowsTheOptionOrTheExtension) {
    TempDir dir;
    std::vector<std::string> tracks = MakeTrackList(dir);
    const std::string build = "build --count 3 --seed 4 --list '" + dir / "FileList.dat" + "' ";
    struct {
        std::string options, output, start;
    } const cases[] = {
        {"", "out.m3u", dir / "music/track "},
        {"--format extm3u", "out.m3u", "#EXTM3U\r\n#EXTINF:"},
        {"", "out.M3U8", "#EXTM3U\r\n#EXTINF:"},
        {"--relative", "out.pls", "[playlist]\r\nFile1=track "},
        {"--format=xspf", "out.txt", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist"},
        // A known extension decides, as in the builder's save dialog.
        {"--format xspf", "typed.m3u", dir / "music/track "},
        {"--format pls", "typed.XSPF", "<?xml"},
    };
    for (const auto& c : cases) {
        const std::string output = dir / "music/" + c.output;
        ASSERT_EQ(RunCli(build + c.options + " -o '" + output + "'"), 0) << c.options;
        EXPECT_TRUE(ReadBytes(output).starts_with(c.start)) << c.options << "\n"
                                                            << ReadBytes(output);
    }
    // Count mode measures the tracks for the formats that carry lengths.
    const std::string pls = ReadBytes(dir / "music/out.pls");
    std::string lengths;
    for (const char* key : {"Length1=", "Length2=", "Length3="})
        lengths += pls.substr(pls.find(key) + 8, 2);  // a digit and CR
    std::sort(lengths.begin(), lengths.end());
    EXPECT_EQ(lengths, "\r\r\r123") << pls;

    EXPECT_EQ(RunCli(build + "--format wpl -o '" + dir / "bad.wpl" + "'"), 2);
    EXPECT_FALSE(FileExists(dir / "bad.wpl"));
}

TEST(CliFormats, TimeModeWritesTheLengthsItMeasured) {
    TempDir dir;
    std::vector<std::string> tracks = MakeTrackList(dir);
    const std::string xspf = dir / "evening.xspf";
    RunCli("build --time 0:01 --list '" + dir / "FileList.dat" + "' -o '" + xspf + "'");
    const std::string bytes = ReadBytes(xspf);
    for (const char* duration :
         {"<duration>1000</duration>", "<duration>2000</duration>", "<duration>3000</duration>"})
        EXPECT_NE(bytes.find(duration), std::string::npos) << bytes;
}

}  // namespace
