// The play lists as VLC reads them: a real run of cvlc over each format, which tells in its log
// each file it opens. VLC takes the lines of M3U and PLS for URIs, so a "#" or "?" in a path
// cuts it (after a "#" VLC plays the whole folder before it) and "%41" stands for a byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "files/FileIo.h"
#include "formats/PlayListFormats.h"
#include "support/AudioBytes.h"
#include "support/TempDir.h"

namespace {

bool HaveVlc() {
    return std::system("command -v cvlc >/dev/null 2>&1") == 0;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Plays every list at once, as the user nobody when this is root (VLC refuses to run as root),
// and gives each list's log.
std::vector<std::string> PlayInVlc(const TempDir& dir, const std::vector<std::string>& lists) {
    std::string script =
        "cd " + Quoted(dir.Path()) + " && export HOME=" + Quoted(dir / "home") + "; for list in";
    for (const std::string& list : lists)
        script += " " + Quoted(list);
    script +=
        "; do timeout 60 cvlc -I dummy -A dummy -V dummy --no-media-library --play-and-exit "
        "-vv \"$list\" >\"$list.log\" 2>&1 & done; wait";
    std::filesystem::create_directories(dir / "home");
    chmod((dir / "home").c_str(), 0777);
    chmod((dir / "lists").c_str(), 0777);
    chmod(dir.Path().c_str(), 0755);
    const std::string command =
        geteuid() == 0
            ? "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " + Quoted(script)
            : "sh -c " + Quoted(script);
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> logs;
    for (const std::string& list : lists)
        logs.push_back(ReadBytes(list + ".log"));
    return logs;
}

// The music files VLC opened, as its log names them ("(path: /.../a.wav)").
std::set<std::string> Opened(const std::string& log, const std::string& music) {
    std::set<std::string> opened;
    const std::string before = "(path: ";
    for (size_t at = 0; (at = log.find(before, at)) != std::string::npos;) {
        at += before.size();
        const std::string path = log.substr(at, log.find(")\n", at) - at);
        if (path.starts_with(music))
            opened.insert(path);
    }
    return opened;
}

TEST(PlayListsInVlc, VlcPlaysTheTracksOfEveryListAndNoOther) {
    if (!HaveVlc())
        GTEST_SKIP() << "cvlc is not installed (Debian's vlc-bin and vlc-plugin-base)";
    TempDir dir;
    const std::string music = dir / "music/";
    std::filesystem::create_directories(music);
    std::filesystem::create_directories(dir / "lists");
    // Names every format writes so that VLC reads them as the others do, and names with "#",
    // "?" or "%41", which only a URI carries past VLC (M3U8 writes a full path holding one as
    // a file URI, XSPF writes URIs always): no other form is read alike by VLC and by the
    // readers that take lines for paths (mpg123). A file no list names shows when VLC plays a
    // whole folder.
    const std::vector<std::string> safe = {"plain.wav", " lead blank.wav", "http:x.wav"};
    const std::vector<std::string> hostile = {"#1 hit.wav", "x#y.wav", "q?mark.wav", "e%41.wav"};
    for (const auto& names : {safe, hostile})
        for (const std::string& name : names)
            WriteBytes(music + name, PcmWave(8000, 1, 8, 800));
    WriteBytes(music + "decoy.wav", PcmWave(8000, 1, 8, 800));
    TrackInfoReaders readers;
    readers.Tags = [](const std::string&) { return std::optional<TrackTags>(); };

    struct Run {
        std::string list;
        std::set<std::string> tracks;
    };
    std::vector<Run> runs;
    auto add = [&](const std::vector<std::string>& names, PlayListFormat format, bool relative) {
        std::vector<PlayListTrack> tracks;
        std::set<std::string> paths;
        for (const std::string& name : names) {
            tracks.push_back({music + name, 100});
            paths.insert(music + name);
        }
        const std::string list =
            dir / "lists/" + std::to_string(runs.size()) + "." + FormatInfo(format).Extension;
        WritePlayList(list, tracks, {format, relative}, readers);
        runs.push_back({list, paths});
    };
    for (const PlayListFormatInfo& format : PlayListFormats())
        for (bool relative : {false, true})
            add(safe, format.Format, relative);
    add(hostile, PlayListFormat::M3u8, false);
    add(hostile, PlayListFormat::Xspf, false);
    add(hostile, PlayListFormat::Xspf, true);

    std::vector<std::string> lists;
    for (const Run& run : runs)
        lists.push_back(run.list);
    const std::vector<std::string> logs = PlayInVlc(dir, lists);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(Opened(logs[i], music), runs[i].tracks) << ReadBytes(runs[i].list);
}

}  // namespace
