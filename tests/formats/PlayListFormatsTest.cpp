#include "formats/PlayListFormats.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <map>

#include "draw/PlayListBuilder.h"
#include "files/CodePages.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "support/TaggedMp3.h"
#include "support/TempDir.h"
#include "tracks/TrackLength.h"

namespace {

// Standard output of a shell command; status gets its exit code.
std::string Output(const std::string& command, int& status) {
#ifdef _WIN32
    (void)command;  // no POSIX shell, and the tests that need one are skipped
    status = -1;
    return {};
#else
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, read);
    int result = pclose(pipe);
    status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
#endif
}

std::string Absolute(const std::string& folder, const std::string& entry) {
    std::filesystem::path path = entry.starts_with('/') ? entry : folder + entry;
    return path.lexically_normal().string();
}

// The paths mpg123's play list reader takes from an M3U or PLS file. The tracks do not exist,
// so it names each one it tries to open.
std::vector<std::string> ReadWithMpg123(const std::string& playList) {
    const std::string folder = FolderOf(playList);
    int status = 0;
    std::string out = Output(
        "cd '" + folder + "' && LC_ALL=C mpg123 -q -t --list '" + playList + "' 2>&1", status);
    const std::string before = "failed to open file: ", after = ": No such file or directory";
    std::vector<std::string> paths;
    for (size_t start = 0; (start = out.find(before, start)) != std::string::npos;) {
        start += before.size();
        size_t end = out.find(after + "\n", start);
        if (end == std::string::npos)
            break;
        paths.push_back(Absolute(folder, out.substr(start, end - start)));
        start = end;
    }
    return paths;
}

struct ReadTrack {
    std::string Path, Title, Creator, Length;
    bool operator==(const ReadTrack&) const = default;
};

void PrintTo(const ReadTrack& track, std::ostream* os) {
    *os << "{" << track.Path << " | " << track.Title << " | " << track.Creator << " | "
        << track.Length << "}";
}

// The tracks as Python's parsers read them (XML, URIs, INI, text lines).
std::vector<ReadTrack> ReadWithPython(const std::string& kind, const std::string& playList) {
    int status = 0;
    std::string out = Output(
        "python3 '" KORVALEN_PLAYLIST_READER "' " + kind + " '" + playList + "' 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> fields;
    for (size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(out.substr(start, end - start));
    std::vector<ReadTrack> tracks;
    for (size_t i = 0; i + 4 <= fields.size(); i += 4)
        tracks.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3]});
    return tracks;
}

// A track of the table below: its file name, what its tags say, its length as the build knows
// it or as measuring gives it, and what each kind of reader must read back.
struct Case {
    std::string Name;
    std::optional<TrackTags> Tags;
    std::optional<int64_t> KnownMs;
    int64_t MeasuredMs;
    std::string Title;      // XSPF's title, bytes as written to M3U and PLS
    std::string Utf8Title;  // the same in UTF-8 formats
    std::string Creator;
    std::string Seconds;
    std::string Ms;
};

const std::string kRepl = "\xef\xbf\xbd";  // U+FFFD

const std::vector<Case> kCases = {
    {"Café Ünïcode.mp3", TrackTags{"Ünï & <Co>", "Säng\r\nzwei ]]> \"'"}, 61'499, 0,
     "Säng  zwei ]]> \"'", "Säng  zwei ]]> \"'", "Ünï & <Co>", "61", "61499"},
    {"\xe8\xed\x9a 8bit.mp3", std::nullopt, std::nullopt, 0, "\xe8\xed\x9a 8bit",
     kRepl + kRepl + " 8bit", "", "-1", ""},
    {"Rock & <Roll>.mp3", TrackTags{"", "A & B < C"}, std::nullopt, 1'500, "A & B < C", "A & B < C",
     "", "2", "1500"},
    {"#1 hit.mp3", TrackTags{"Artist", ""}, 3'000, 0, "#1 hit", "#1 hit", "", "3", "3000"},
    {"100% pure.mp3", std::nullopt, std::nullopt, 999'000, "100% pure", "100% pure", "", "999",
     "999000"},
    {"two  blanks here .mp3", TrackTags{"  Trim  ", " Me\t"}, std::nullopt, 0, "Me", "Me", "Trim",
     "-1", ""},
    // Readers trim a blank that starts a line; a name like a URI scheme, with what a reader of
    // URIs decodes as a byte.
    {" lead blank.mp3", std::nullopt, 2'000, 0, "lead blank", "lead blank", "", "2", "2000"},
    {"http:x%41.mp3", std::nullopt, 1'000, 0, "http:x%41", "http:x%41", "", "1", "1000"},
    // Unicode's line breaks (U+2028, U+2029, U+0085) split lines for readers that honour them.
    {"breaks.mp3", TrackTags{"Line\xe2\x80\xa8Sep", "Para\xe2\x80\xa9Next\xc2\x85Line"}, 4'000, 0,
     "Para Next Line", "Para Next Line", "Line Sep", "4", "4000"},
    // C1 controls, and the marks that turn the direction of the text around them (after
    // U+202E the text shows backwards).
    {"marks.mp3",
     TrackTags{"\xe2\x80\xae"
               "Evil\xe2\x81\xa6"
               "Band",
               "Ti\xc2\x9btle\xe2\x80\x8f\xd8\x9c"
               "X\xe2\x80\xaa"},
     2'000, 0, "Ti tle  X", "Ti tle  X", "Evil Band", "2", "2000"},
};

ReadTrack Expected(const Case& c, const std::string& path, const std::string& kind) {
    auto display = [&](const std::string& title) {
        return c.Creator.empty() ? title : c.Creator + " - " + title;
    };
    if (kind == "xspf")
        return {path, c.Utf8Title, c.Creator, c.Ms};
    return {path, display(kind == "m3u8" ? c.Utf8Title : c.Title), "", c.Seconds};
}

TEST(PlayListFormats, EveryFormatReadsBackWithIndependentReaders) {
#ifdef _WIN32
    GTEST_SKIP() << "the independent readers are Linux programs";
#endif
    TempDir dir;
    std::vector<PlayListTrack> tracks;
    std::map<std::string, const Case*> caseOf;
    for (size_t i = 0; i < kCases.size(); ++i) {
        // Tracks in the play list's folder, beside it and below it.
        const char* folders[] = {"music/", "elsewhere/", "music/a b/"};
        std::string path = dir / folders[i % 3] + kCases[i].Name;
        tracks.push_back({path, kCases[i].KnownMs});
        caseOf[path] = &kCases[i];
    }
    int tagReads = 0, lengthReads = 0;
    TrackInfoReaders readers;
    readers.Tags = [&](const std::string& path) {
        ++tagReads;
        return caseOf.at(path)->Tags;
    };
    readers.Length = [&](const std::string& path) {
        ++lengthReads;
        return caseOf.at(path)->MeasuredMs;
    };
    std::filesystem::create_directory(dir / "music");
    std::vector<std::string> paths;
    for (const PlayListTrack& track : tracks)
        paths.push_back(track.Path);

    for (const PlayListFormatInfo& format : PlayListFormats()) {
        for (bool relative : {false, true}) {
            SCOPED_TRACE(std::string(format.Name) + (relative ? " relative" : " absolute"));
            const std::string list = dir / "music/list." + format.Extension;
            tagReads = lengthReads = 0;
            WritePlayList(list, tracks, {format.Format, relative}, readers);
            const std::string bytes = ReadBytes(list);
            const std::string kind = format.Name;

            if (format.Format == PlayListFormat::M3u) {
                EXPECT_EQ(tagReads + lengthReads, 0);
                if (!relative) {
                    EXPECT_EQ(bytes, JoinLines(paths));
                }
            } else {
                EXPECT_EQ(tagReads, int(tracks.size()));
                EXPECT_EQ(lengthReads, 4);  // only the tracks of unknown length are measured
                std::vector<ReadTrack> expected;
                for (const PlayListTrack& track : tracks)
                    expected.push_back(Expected(*caseOf[track.Path], track.Path, kind));
                EXPECT_EQ(ReadWithPython(kind, list), expected);
            }
            if (format.Format != PlayListFormat::Xspf && format.Format != PlayListFormat::M3u8) {
                EXPECT_EQ(ReadWithMpg123(list), paths);
            }

            // Relative lists name no folder above the play list's, save in the one URI that
            // M3U8 needs for the name that is not UTF-8.
            size_t absolute = 0;
            for (size_t at = 0; (at = bytes.find(dir.Path(), at)) != std::string::npos; ++at)
                ++absolute;
            size_t uris = 0;
            for (size_t at = 0; (at = bytes.find("file://", at)) != std::string::npos; ++at)
                ++uris;
            if (relative) {
                EXPECT_EQ(absolute, uris);
                EXPECT_EQ(uris, format.Format == PlayListFormat::M3u8 ? 1u : 0u);
            }
        }
    }
}

TEST(PlayListFormats, TagsComeFromTheFilesAndAnUnreadableTagGivesTheFileName) {
#ifdef _WIN32
    GTEST_SKIP() << "the independent readers are Linux programs";
#endif
    TempDir dir;
    const std::string tagged = dir / "tagged.mp3", broken = dir / "broken.mp3";
    WriteBytes(tagged, TaggedMp3("Žluťoučký & <kůň>", "Píseň ]]>"));
    WriteBytes(broken, std::string("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) + "garbage");
    const std::string missing = dir / "missing.wma";

    std::optional<TrackTags> tags = ReadTrackTags(tagged);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->Artist, "Žluťoučký & <kůň>");
    EXPECT_EQ(tags->Title, "Píseň ]]>");
    EXPECT_FALSE(ReadTrackTags(missing));
    EXPECT_FALSE(ReadTrackTags(dir.Path()));

    const std::string list = dir / "list.xspf";
    WritePlayList(list, {{tagged, std::nullopt}, {broken, std::nullopt}, {missing, 5'000}},
                  {PlayListFormat::Xspf, true});
    const int64_t taggedMs = GetTrackLength(tagged);
    ASSERT_GT(taggedMs, 1000);
    EXPECT_EQ(ReadWithPython("xspf", list),
              (std::vector<ReadTrack>{
                  {tagged, "Píseň ]]>", "Žluťoučký & <kůň>", std::to_string(taggedMs)},
                  {broken, "broken", "", ""},
                  {missing, "missing", "", "5000"}}));
}

TEST(PlayListFormats, RelativePathsAndUris) {
#ifdef _WIN32
    GTEST_SKIP() << "the independent readers are Linux programs";
#endif
    struct {
        std::string folder, path;
        std::optional<std::string> relative;
    } const paths[] = {
        {"/m/lists/", "/m/lists/a.mp3", "a.mp3"},
        {"/m/lists", "/m/lists/sub/a.mp3", "sub/a.mp3"},
        {"/m/lists/", "/m/x y/a.mp3", "../x y/a.mp3"},
        {"/", "/m/a.mp3", "m/a.mp3"},
        {"/m/./lists/../lists/", "/m//lists/a.mp3", "a.mp3"},
        {"/m/lists/", "/other/a.mp3", "../../other/a.mp3"},
        {"/m/lists/", "relative/a.mp3", std::nullopt},
        {"/m/lists/", "/m", std::nullopt},
    };
    for (const auto& c : paths)
        EXPECT_EQ(RelativePathFrom(c.folder, c.path), c.relative) << c.folder << " " << c.path;

    EXPECT_EQ(PathToUri("/m/a b#%&?:\xe9~.mp3"), "file:///m/a%20b%23%25%26%3F%3A%E9~.mp3");
    EXPECT_EQ(PathToUri("../x/é.mp3"), "../x/%C3%A9.mp3");
    EXPECT_TRUE(IsValidUtf8("Ünï €𝄞"));
    for (const char* broken : {"\xe9", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"})
        EXPECT_FALSE(IsValidUtf8(broken)) << broken;
}

// The forms of a path that no reader takes for another: "./" before a relative path that a
// reader would take for a comment, trim, or read as a URI scheme once decoded (XSPF); in
// M3U8 a full path that a reader of URIs would cut at "#" or "?" or decode at "%41" as a file
// URI.
// Everything else is written as it was.
TEST(PlayListFormats, EveryEntryIsWrittenInAFormItsReadersAgreeOn) {
    struct {
        std::string name, m3u, xspf;
    } const relative[] = {
        {"plain.mp3", "plain.mp3", "plain.mp3"},
        {" lead.mp3", "./ lead.mp3", "./%20lead.mp3"},
        {"\ttab.mp3", "./\ttab.mp3", "./%09tab.mp3"},
        {"http:x.mp3", "./http:x.mp3", "./http%3Ax.mp3"},
        {"#1.mp3", "./#1.mp3", "./%231.mp3"},
        {"sub/#2.mp3", "sub/#2.mp3", "sub/%232.mp3"},
        {"a b:c/d.mp3", "./a b:c/d.mp3", "./a%20b%3Ac/d.mp3"},
    };
    const TrackInfoReaders none = [] {
        TrackInfoReaders readers;
        readers.Tags = [](const std::string&) { return std::optional<TrackTags>(); };
        readers.Length = [](const std::string&) { return int64_t(1000); };
        return readers;
    }();
    auto lineOf = [&](PlayListFormat format, bool relativePaths, const std::string& path) {
        const std::string text =
            FormatPlayList("/m/list.x", {{path, 1000}}, {format, relativePaths}, none);
        const std::vector<std::string> lines = SplitLines(text);
        if (format == PlayListFormat::Xspf) {
            const size_t start = text.find("<location>") + 10;
            return text.substr(start, text.find("</location>") - start);
        }
        return format == PlayListFormat::Pls ? lines[1].substr(6) : lines.back();
    };
    for (const auto& c : relative) {
        EXPECT_EQ(lineOf(PlayListFormat::M3u, true, "/m/" + c.name), Native(c.m3u));
        EXPECT_EQ(lineOf(PlayListFormat::Pls, true, "/m/" + c.name), Native(c.m3u));
        EXPECT_EQ(lineOf(PlayListFormat::M3u8, true, "/m/" + c.name), Native(c.m3u));
        EXPECT_EQ(lineOf(PlayListFormat::Xspf, true, "/m/" + c.name), c.xspf);
        // The plain M3U of full paths is what the track list holds, byte for byte.
        EXPECT_EQ(lineOf(PlayListFormat::M3u, false, "/m/" + c.name), "/m/" + c.name);
    }
    struct {
        std::string path, m3u8;
    } const full[] = {
        {"/m/#1 hit.mp3", "file:///m/%231%20hit.mp3"},
        {"/m/#dir/a.mp3", "file:///m/%23dir/a.mp3"},
        {"/m/e%41.mp3", "file:///m/e%2541.mp3"},
        {"/m/100% pure.mp3", "/m/100% pure.mp3"},
        {"/m/50%.mp3", "/m/50%.mp3"},
        {"/m/q?.mp3", "file:///m/q%3F.mp3"},
    };
    for (const auto& c : full) {
        EXPECT_EQ(lineOf(PlayListFormat::M3u8, false, c.path), c.m3u8);
        for (PlayListFormat kept :
             {PlayListFormat::M3u, PlayListFormat::ExtendedM3u, PlayListFormat::Pls})
            EXPECT_EQ(lineOf(kept, false, c.path), c.path);
    }
}

// A length no track can have (from a damaged file) is written as unknown; no rounding or sum
// of it overflows.
TEST(PlayListFormats, LengthsNoTrackCanHaveAreUnknown) {
    const std::vector<PlayListTrack> tracks = {
        {"/m/a.mp3", INT64_MAX}, {"/m/b.mp3", kLongestTrackMs + 1}, {"/m/c.mp3", kLongestTrackMs}};
    TrackInfoReaders readers;
    readers.Tags = [](const std::string&) { return std::nullopt; };
    const std::string longest = std::to_string(kLongestTrackMs / 1000);
    EXPECT_EQ(FormatPlayList("/m/l.m3u", tracks, {PlayListFormat::ExtendedM3u, false}, readers),
              "#EXTM3U\r\n#EXTINF:-1,a\r\n/m/a.mp3\r\n#EXTINF:-1,b\r\n/m/b.mp3\r\n#EXTINF:" +
                  longest + ",c\r\n/m/c.mp3\r\n");
    const std::string xspf =
        FormatPlayList("/m/l.xspf", tracks, {PlayListFormat::Xspf, false}, readers);
    EXPECT_EQ(xspf.find("<duration>"), xspf.find("<duration>" + std::to_string(kLongestTrackMs)));
    EXPECT_EQ(xspf.find("<duration>", xspf.find("<duration>") + 1), std::string::npos);
}

// Paths are bytes in the ANSI code page; titles come from the tags in UTF-8. On Windows the
// test program runs in the system's old code page (it has no manifest asking for UTF-8), so
// there the two differ; elsewhere both are UTF-8 and nothing may change.
TEST(PlayListFormats, EachFormatIsWrittenInTheEncodingItsReadersExpect) {
#ifdef _WIN32
    const std::string folder = "C:\\music\\", uriFolder = "file:///C:/music/";
#else
    const std::string folder = "/music/", uriFolder = "file:///music/";
#endif
    const std::string path = folder + Utf8ToAnsi("Café.wav");
    const std::string utf8Path = folder + "Café.wav";
    TrackInfoReaders readers;
    readers.Tags = [](const std::string& track) -> std::optional<TrackTags> {
        if (track.ends_with(".wav"))
            return TrackTags{"Müller", "Élan"};
        return std::nullopt;
    };
    const std::string noTags = folder + Utf8ToAnsi("Déjà vu.mp3");
    const std::vector<PlayListTrack> tracks = {{path, 1000}, {noTags, 2000}};
    struct {
        PlayListFormat format;
        std::vector<std::string> lines;
    } const cases[] = {
        {PlayListFormat::M3u, {path, noTags}},
        {PlayListFormat::ExtendedM3u,
         {"#EXTINF:1," + Utf8ToAnsi("Müller - Élan"), path, "#EXTINF:2," + Utf8ToAnsi("Déjà vu")}},
        {PlayListFormat::M3u8, {"#EXTINF:1,Müller - Élan", utf8Path, "#EXTINF:2,Déjà vu"}},
        {PlayListFormat::Pls, {"File1=" + utf8Path, "Title1=Müller - Élan", "Title2=Déjà vu"}},
        {PlayListFormat::Xspf,
         {"<location>" + uriFolder + "Caf%C3%A9.wav</location>", "<title>Élan</title>",
          "<creator>Müller</creator>", "<title>Déjà vu</title>"}},
    };
    for (const auto& c : cases) {
        const std::string text =
            FormatPlayList(folder + "list", tracks, {c.format, false}, readers);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos)
                << FormatInfo(c.format).Name << " lacks " << line << " in\n"
                << text;
    }
}

// A path with a Unicode line break goes into M3U8 as a URI, which keeps it on its line.
TEST(PlayListFormats, AnM3u8PathWithALineBreakIsWrittenAsAUri) {
#ifdef _WIN32
    GTEST_SKIP() << "the independent readers are Linux programs";
#endif
    TempDir dir;
    const std::string lineSeparator = "\xe2\x80\xa8", nextLine = "\xc2\x85";
    const std::string path = dir / ("a" + lineSeparator + "b" + nextLine + ".mp3");
    const std::string list = dir / "list.m3u8";
    WritePlayList(list, {{path, 1000}}, {PlayListFormat::M3u8, false});
    EXPECT_EQ(ReadWithPython("m3u8", list), (std::vector<ReadTrack>{{path, "a b", "", "1"}}));
}

TEST(PlayListFormats, FormatsByNameAndByExtension) {
    EXPECT_EQ(FormatFromFileName("/x/party.M3U"), PlayListFormat::M3u);
    EXPECT_EQ(FormatFromFileName("party.m3u8"), PlayListFormat::M3u8);
    EXPECT_EQ(FormatFromFileName("party.Pls"), PlayListFormat::Pls);
    EXPECT_EQ(FormatFromFileName("party.xspf"), PlayListFormat::Xspf);
    EXPECT_EQ(FormatFromFileName("party.txt"), std::nullopt);
    EXPECT_EQ(FormatFromFileName("lists.pls/party"), std::nullopt);
    EXPECT_EQ(FormatFromName("EXTM3U"), PlayListFormat::ExtendedM3u);
    EXPECT_EQ(FormatFromName("wpl"), std::nullopt);
    for (const PlayListFormatInfo& info : PlayListFormats()) {
        EXPECT_EQ(&FormatInfo(info.Format), &info);
        EXPECT_EQ(std::string("*.") + info.Extension, info.Pattern);
    }
}

// A known extension typed in the name decides; the type asked for decides for any other name,
// and between plain and extended M3U, which share .m3u.
TEST(PlayListFormats, TheTypedExtensionDecidesBeforeTheTypeAskedFor) {
    using F = PlayListFormat;
    struct {
        const char* name;
        std::optional<F> asked;
        F chosen;
    } const cases[] = {
        {"one.m3u", F::Xspf, F::M3u},
        {"one.M3U", F::ExtendedM3u, F::ExtendedM3u},
        {"one.m3u", std::nullopt, F::M3u},
        {"one.xspf", F::Pls, F::Xspf},
        {"one.m3u8", F::ExtendedM3u, F::M3u8},
        {"one", F::Pls, F::Pls},
        {"one.txt", F::Xspf, F::Xspf},
        {"one", std::nullopt, F::M3u},
        {"-", F::M3u8, F::M3u8},
        {"lists.pls/one", F::Xspf, F::Xspf},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseFormat(c.name, c.asked), c.chosen) << c.name;
}

// The name of a copy's play list: its format's extension added unless it has it.
TEST(PlayListFormats, ACopysPlayListNameTakesItsFormatsExtension) {
    using F = PlayListFormat;
    const struct {
        const char* name;
        F format;
        const char* named;
    } cases[] = {
        {"", F::M3u, "playlist.m3u"},     {"", F::Xspf, "playlist.xspf"},
        {"Stick", F::Pls, "Stick.pls"},   {"Stick.PLS", F::Pls, "Stick.PLS"},
        {"a.m3u", F::M3u8, "a.m3u.m3u8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayListName(c.name, c.format), c.named) << c.name;
}

TEST(PlayListFormats, LengthsMeasuredForABuildAreMeasuredOnceAndKept) {
    int calls = 0;
    LengthMemory lengths([&calls](const std::string& path) {
        ++calls;
        return int64_t(path.size());
    });
    EXPECT_EQ(lengths("/m/a.mp3"), 8);
    EXPECT_EQ(lengths("/m/a.mp3"), 8);
    EXPECT_EQ(calls, 1);
    std::vector<PlayListTrack> tracks = lengths.Tracks({"/m/b.mp3", "/m/a.mp3"});
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].LengthMs, std::nullopt);
    EXPECT_EQ(tracks[1].LengthMs, 8);
}

// A plain M3U play list holds each path followed by CR LF, its bytes as they are; no tracks
// give an empty file.
TEST(PlayListFormats, APlainM3uIsThePathsByteForByte) {
    TempDir dir;
    const std::string odd = dir / "\xe8\xed\x9a  song\x01.mp3";  // not UTF-8
    const std::string m3u = dir / "list.m3u";
    WritePlayList(m3u, {{odd, std::nullopt}, {dir / "b.mp3", 1000}}, {});
    EXPECT_EQ(ReadBytes(m3u), odd + "\r\n" + dir / "b.mp3" + "\r\n");
    WritePlayList(m3u, {}, {});
    EXPECT_EQ(ReadBytes(m3u), "");
}

TEST(PlayListFormats, AFailedWriteNamesTheFileAndLeavesTheOldPlayList) {
    TempDir dir;
    WriteBytes(dir / "file", "x");
    const std::string throughAFile = dir / "file/list.xspf";
    try {
        WritePlayList(throughAFile, {{"/m/a.mp3", 1000}}, {PlayListFormat::Xspf, false});
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + throughAFile);
    }
    EXPECT_EQ(ReadBytes(dir / "file"), "x");

#ifndef _WIN32
    // A write cut short (here by the file size limit, which binds root as well) leaves the old
    // play list whole.
    const std::string old = dir / "list.m3u";
    WriteBytes(old, "old\r\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WritePlayList(old, std::vector<PlayListTrack>(100, {"/music/track.mp3", 1000}), {});
        } catch (const FileError& error) {
            _exit(std::string(error.what()) == "Cannot create file " + old ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadBytes(old), "old\r\n");
#endif
}

}  // namespace
