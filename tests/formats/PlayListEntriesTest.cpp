#include "formats/PlayListEntries.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "formats/PlayListFormats.h"

namespace {

// Tags and lengths of the tracks' own, as a build read them, without a file.
TrackInfoReaders FixedReaders() {
    TrackInfoReaders readers;
    readers.Tags = [](const std::string& path) {
        TrackTags tags;
        tags.Artist = "Artist & <Co>";
        tags.Title = "Title of " + path.substr(path.rfind('/') + 1);
        return std::optional<TrackTags>(tags);
    };
    readers.Length = [](const std::string& path) { return int64_t(1000 * path.size()); };
    return readers;
}

// Taking tracks out of a play list gives what writing the rest anew gives, in every format,
// for names that every format writes in its own way: a guard before "#" and a blank, a
// percent sign, letters beyond ASCII, a name that is no UTF-8 (a URI in M3U8) and one in a
// folder.
TEST(PlayListEntries, TakingTracksOutGivesWhatWritingTheRestGives) {
    const std::string list = "/stick/car.";
    const std::vector<std::string> all = {
        "/stick/#1 hit.mp3",  "/stick/ lead.mp3", "/stick/100%41.mp3", "/stick/Ünïcödé.mp3",
        "/stick/bad\xff.mp3", "/stick/A/B/c.mp3", "/stick/plain.mp3",
    };
    const TrackInfoReaders readers = FixedReaders();
    auto tracksOf = [](const std::vector<std::string>& paths) {
        std::vector<PlayListTrack> tracks;
        for (const std::string& path : paths)
            tracks.push_back({path, std::nullopt});
        return tracks;
    };
    for (const PlayListFormatInfo& info : PlayListFormats()) {
        SCOPED_TRACE(info.Name);
        const std::string path = list + info.Extension;
        const PlayListOptions options{info.Format, true};
        const std::string bytes = FormatPlayList(path, tracksOf(all), options, readers);
        for (const auto& [gone, left] : std::vector<std::pair<std::vector<std::string>, size_t>>{
                 {{all[0], all[4]}, 5},
                 {{all[1], all[2], all[3], all[5]}, 3},
                 {{all[6], "/stick/not in the list.mp3"}, 6},
                 {all, 0},
             }) {
            std::vector<std::string> rest;
            for (const std::string& track : all)
                if (std::find(gone.begin(), gone.end(), track) == gone.end())
                    rest.push_back(track);
            const std::optional<TrimmedPlayList> trimmed = PlayListWithout(path, bytes, gone, true);
            ASSERT_TRUE(trimmed);
            EXPECT_EQ(trimmed->Bytes, FormatPlayList(path, tracksOf(rest), options, readers));
            EXPECT_EQ(trimmed->Kept, left);
            EXPECT_EQ(trimmed->Dropped, all.size() - left);
        }
        EXPECT_EQ(PlayListWithout(path, bytes, {"/stick/other.mp3"}, true)->Bytes, bytes);
    }
}

// Bytes that are not a play list as the program writes it are left alone.
TEST(PlayListEntries, AListTheProgramDidNotWriteIsNotTrimmed) {
    const std::vector<std::string> gone = {"/stick/a.mp3"};
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"car.m3u", "a.mp3\r\n\r\nb.mp3\r\n"},                               // an empty line
        {"car.m3u", "a.mp3\r\nb.mp3"},                                       // cut off
        {"car.m3u", "a.mp3\nb.mp3\n"},                                       // other line ends
        {"car.m3u", "#EXTM3U\r\na.mp3\r\n"},                                 // no #EXTINF
        {"car.m3u8", "#EXTM3U\r\n#EXTINF:1,a\r\n#EXTINF:1,b\r\nb.mp3\r\n"},  // a comment
        {"car.m3u8", "a.mp3\r\n"},                                           // no header
        {"car.pls",
         "[playlist]\r\nFile1=a.mp3\r\nTitle1=a\r\nLength1=1\r\nNumberOfEntries=2\r\n"
         "Version=2\r\n"},
        {"car.pls",
         "[playlist]\r\nFile1=a.mp3\r\nLength1=1\r\nTitle1=a\r\nNumberOfEntries=1\r\n"
         "Version=2\r\n"},
        {"car.xspf",
         "<?xml version=\"1.0\"?>\n<playlist>\n  <trackList>\n    <track>\n"
         "      <title>a</title>\n    </track>\n  </trackList>\n</playlist>\n"},
        {"car.xspf",
         "<?xml version=\"1.0\"?>\n<playlist>\n  <trackList>\n    <track>\n"
         "      <location>a.mp3</location>\n"},
        {"car.xspf", "a.mp3\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(PlayListWithout(std::string("/stick/") + c.name, c.bytes, gone, true))
            << c.bytes;
}

// Without an extension that tells the format (korvalen-cli writes "-o car --format pls" so),
// the bytes tell it; a plain M3U whose first track reads as the start of another format stays
// a plain M3U with .m3u.
TEST(PlayListEntries, TheBytesTellTheFormatWhereTheNameDoesNot) {
    const std::vector<std::string> gone = {"/stick/a.mp3"};
    const std::string pls =
        "[playlist]\r\nFile1=a.mp3\r\nTitle1=a\r\nLength1=1\r\nFile2=b.mp3\r\nTitle2=b\r\n"
        "Length2=2\r\nNumberOfEntries=2\r\nVersion=2\r\n";
    EXPECT_EQ(PlayListWithout("/stick/car", pls, gone, true)->Bytes,
              "[playlist]\r\nFile1=b.mp3\r\nTitle1=b\r\nLength1=2\r\nNumberOfEntries=1\r\n"
              "Version=2\r\n");
    const std::string plain = "<?xml a.mp3\r\na.mp3\r\n";
    EXPECT_EQ(PlayListWithout("/stick/car.m3u", plain, gone, true)->Bytes, "<?xml a.mp3\r\n");
}

}  // namespace
