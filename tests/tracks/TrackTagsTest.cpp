// Titles and artists from the tags of every kind, read as TagLib reads them, and files built to
// break tag readers: nesting a hundred thousand deep, millions of empty boxes and blocks.
#include "tracks/TrackTags.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/FileIo.h"
#include "support/AudioBytes.h"
#include "support/TagBytes.h"
#include "support/TempDir.h"
#include "tracks/TrackLength.h"

using namespace std::string_literals;

namespace {

// Silent MPEG audio after the tags, as in a real file.
std::string Mp3With(const std::string& tags) {
    // Passing empty tags gives bare audio, which the cases with tags at the end of the file build
    // on.
    return tags + SilentMpegFrames(1, 3, 44100, false, std::vector<int>(20, 128));
}

// A RIFF chunk, whose size field counts the body alone. An odd body gets one zero byte after it
// that the size leaves out: a 3-byte body is stored with size 3 and takes 12 bytes in all, so the
// next chunk starts on an even offset.
std::string Chunk(const std::string& name, const std::string& body) {
    return name + Le32(uint32_t(body.size())) + body +
           (body.size() % 2 ? std::string(1, '\0') : "");
}

// Little-endian UTF-16 with a two-byte terminator, right for ASCII input only. "Title" becomes 5 *
// 2 + 2 = 12 bytes, and the ASF lengths below count that terminator.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out + std::string(2, '\0');
}

struct Read {
    bool Finished = false;  // the child ended by itself, not by a signal or a limit
    // Both hold "-" when ReadTrackTags gave no result at all, which keeps that case apart from
    // tags that are present but empty.
    std::string Artist, Title;
    int64_t Length = 0;
};

// The tags and the length of the file, read in a child process that may use no more than
// 512 MB (where no sanitizer needs its own address space), so that a crash, or memory no file
// of this size can need, fails the case instead of the run. A generous processor time limit
// stops a walk that never ends.
#ifndef _WIN32
Read ReadInChild(const std::string& path) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    // The limits set below apply to the calling process for good, so they are set only in the
    // child and the test run keeps its own.
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return {};
    }
    if (child == 0) {
        close(pipeEnds[0]);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The soft and hard limits are equal. The limit is on address space, not on resident
        // memory, so a large reservation fails even if it is never touched.
        const rlimit memory{512u << 20, 512u << 20};
        setrlimit(RLIMIT_AS, &memory);
#endif
        // This counts seconds of processor time, so a child that merely waits on a busy machine is
        // not stopped by it. Reaching the limit ends the child by a signal, which WIFEXITED
        // reports as false below.
        const rlimit processor{60, 60};
        setrlimit(RLIMIT_CPU, &processor);
        std::optional<TrackTags> tags = ReadTrackTags(path);
        const std::string artist = ReadArtist(path);
        // The result crosses the pipe as four lines: artist, title, the artist from ReadArtist,
        // and the length. The parent splits them in the same order, so both sides must change
        // together.
        const std::string out = (tags ? tags->Artist : "-") + '\n' + (tags ? tags->Title : "-") +
                                '\n' + artist + '\n' + std::to_string(GetTrackLength(path));
        // A short write counts as a failure and becomes exit status 1, so the parent never takes a
        // cut-off result for a whole one.
        const bool written = write(pipeEnds[1], out.data(), out.size()) == ssize_t(out.size());
        // _exit leaves without running exit handlers or flushing the stdio buffers copied from the
        // parent, which would otherwise print the test output twice.
        _exit(written ? 0 : 1);
    }
    // The parent has to give up its own write end before reading. While any write end stays open,
    // read waits for more instead of returning 0, and the loop below would not end.
    close(pipeEnds[1]);
    std::string out;
    char buffer[4096];
    // Draining the pipe comes before waitpid, so a child cannot be stuck writing to a full pipe
    // while the parent waits for it. A child that dies early closes its end and simply ends the
    // loop.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // From here on the name read means this result and hides the POSIX call used in the loop
    // above.
    Read read;
    read.Finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Starting with one empty line gives the text before the first newline a place to go. Three
    // newlines then make exactly four lines, even where some of them are empty.
    std::vector<std::string> lines(1);
    for (char c : out) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    // A line break inside a tag would also give more than four lines. It is reported like a crash,
    // with Finished false.
    if (!read.Finished || lines.size() != 4)
        return {};
    read.Artist = lines[0];
    read.Title = lines[1];
    // With no tags the first line is "-" while ReadArtist is expected to return an empty string,
    // so the two are matched up here. A disagreement clears Finished and fails the case.
    read.Finished = lines[2] == (lines[0] == "-" ? "" : lines[0]);  // ReadArtist agrees
    read.Length = std::stoll(lines[3]);
    return read;
}
#endif

// Files built to break tag readers. Each gives its title and artist, or nothing, in a moment
// and within the file's own size of memory; none crashes or runs on. (Before, the nested
// chapters and boxes overflowed the stack inside TagLib, and the empty boxes, blocks and
// records took gigabytes and seconds.)
TEST(TrackTags, FilesBuiltToBreakReadersAreReadWithinBounds) {
#ifdef _WIN32
    GTEST_SKIP() << "each file is read in a child bounded by POSIX limits";
#else
    // These readable frames stand ahead of the nested chapters, so a reader that gives up on the
    // nesting can still be held to the right title and artist.
    const std::string titled = Id3TextFrame("TIT2", "Title") + Id3TextFrame("TPE1", "Artist");
    const std::string nested = Id3v2Tag(4, titled + NestedChapterFrames(100'000), 0);
    const std::string items = Mp4TextItem(kMp4Title, "Title") + Mp4TextItem(kMp4Artist, "Artist");
    std::string emptyBoxes, emptyBlocks;  // 16 MB each
    // A box size counts its own 8-byte header, so size 8 is a box without content. 2,097,152 of
    // them at 8 bytes each make the 16 MB.
    for (int i = 0; i < (2 << 20); ++i)
        emptyBoxes += Be32(8) + "free";
    // Each block is only its 4-byte header: type 3, not the last block, length 0. The explicit
    // length 4 keeps the zero bytes, which would end a plain literal at once.
    for (int i = 0; i < (4 << 20); ++i)
        emptyBlocks += std::string("\x03\0\0\0", 4);  // empty seek tables
    const std::string comment = VorbisComment({"TITLE=Title", "ARTIST=Artist"});
    std::string asfObjects =
        AsfObject(kAsfContentDescription, Le16(12) + Le16(14) + Le16(0) + Le16(0) + Le16(0) +
                                              Utf16("Title") + Utf16("Artist"));
    // Sixteen of these and the content description make the 17 objects given to AsfHeaderOf below.
    // The two numbers have to change together.
    for (int i = 0; i < 16; ++i)
        asfObjects += EmptyAsfAttributes();
    struct Case {
        const char* name;
        std::string bytes;
        // False expects tags that exist but are empty. A missing result arrives as "-" and fails
        // the comparison with an empty string.
        bool titled;
    };
    // substr(12) cuts "RIFF", the size and "WAVE" off the finished wave file, 4 bytes each, so
    // that Riff can wrap its chunks again with the extra one and a fitting size. In
    // empty_blocks.flac the comment comes first and only the closing padding block carries the
    // last-block flag, so a reader looking for the end has to pass all the seek tables.
    const Case cases[] = {
        {"chapters.mp3", Mp3With(nested), true},
        {"chapters.wav", Riff("WAVE", PcmWave(8000, 1, 8, 800).substr(12) + Chunk("id3 ", nested)),
         true},
        {"chapters.flac", nested + FlacWith(FlacBlock(4, comment, true)), true},
        {"boxes.m4a", Mp4WithItems(items, Mp4Box("trak", NestedBoxes("trak", 100'000))), true},
        {"boxes.mp4", Mp4Box("ftyp", "M4A " + std::string(4, '\0')) + NestedBoxes("moov", 100'000),
         false},
        {"empty_boxes.m4a", Mp4WithItems(items, "", "", emptyBoxes), true},
        {"empty_blocks.flac",
         FlacWith(FlacBlock(4, comment) + emptyBlocks + FlacBlock(1, "", true)), true},
        {"records.wma", AsfHeaderOf(asfObjects, 17), true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        const Read read = ReadInChild(dir / c.name);
        EXPECT_TRUE(read.Finished) << c.name << ": crashed or went past its limits";
        // The other fields are not worth comparing here; in most failures they are just the
        // defaults of an empty Read.
        if (!read.Finished)
            continue;
        EXPECT_EQ(read.Title, c.titled ? "Title" : "") << c.name;
        EXPECT_EQ(read.Artist, c.titled ? "Artist" : "") << c.name;
        // No exact length is expected of these files. The check is that measuring them also came
        // back, with something other than a negative number.
        EXPECT_GE(read.Length, 0) << c.name;
    }
#endif
}

// Frames in the layout of each version: ID3v2.2's three-letter names and three-byte sizes,
// ID3v2.3's plain sizes, and ID3v2.4's plain sizes where iTunes writes them so.
std::string Frame22(const std::string& id, const std::string& body) {
    // Dropping the first byte of the big-endian size leaves the three-byte form: a body of 8 bytes
    // gives 00 00 08. A body of 16 MB or more would lose its top bits.
    return id + Be32(uint32_t(body.size())).substr(1) + body;
}
std::string Frame23(const std::string& id, const std::string& body, const std::string& flags = "") {
    // The name must be four bytes and the flags two. That is why the old three-letter names are
    // passed in with a zero byte added, and why their literals need the s suffix to keep it.
    return id + Be32(uint32_t(body.size())) + (flags.empty() ? std::string(2, '\0') : flags) + body;
}
std::string Tag(int version, const std::string& frames, char flags = 0) {
    // The size is sync-safe in each version, seven bits to a byte, and leaves out the 10-byte
    // header itself. In flags, 0x80 marks the tag as unsynchronised and 0x40 announces an extended
    // header.
    return "ID3" + std::string{char(version), '\0', flags} + SyncSafe(uint32_t(frames.size())) +
           frames;
}

// Unsynchronisation as a tagger applies it: a 0x00 after every 0xFF that could be misread.
std::string Unsynchronised(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        // The test looks at the next source byte, not at what was already written, so an inserted
        // zero is not examined again. The 7 bytes 01 FF FE 54 00 FF 00 become the 9 bytes 01 FF 00
        // FE 54 00 FF 00 00: the first 0xFF is followed by 0xFE, the second by 0x00. A 0xFF
        // before, say, 0x41 stays as it is.
        if (uint8_t(bytes[i]) == 0xFF &&
            (i + 1 == bytes.size() || bytes[i + 1] == 0 || uint8_t(bytes[i + 1]) >= 0xE0))
            out += '\0';
    }
    return out;
}

std::string ApeItem(const std::string& key, const std::string& value) {
    // The size counts the value only, not the key or its terminator, and the second number is the
    // item's flags.
    return Le32(uint32_t(value.size())) + Le32(0) + key + std::string(1, '\0') + value;
}
std::string ApeFooterTag(const std::vector<std::string>& items) {
    std::string body;
    for (const std::string& item : items)
        body += item;
    // The size covers the items and this 32-byte footer: 8 for the name, four numbers of 4 and 8
    // reserved bytes. Zero flags say that there is no header in front of the items.
    return body + "APETAGEX" + Le32(2000) + Le32(uint32_t(body.size() + 32)) +
           Le32(uint32_t(items.size())) + Le32(0) + std::string(8, '\0');
}

// Tags as taggers write them, read as TagLib reads them from the whole file: the copy it is
// given holds what it needs, and the walk that makes the copy keeps what TagLib keeps.
TEST(TrackTags, EachFormIsReadAsTaggersWriteIt) {
    // The first byte, 01, says UTF-16 with a byte order mark, and FF FE is the little-endian mark.
    // Mark and letter each bring a 0xFF, so the title comes out wrong unless the inserted zeros
    // are removed.
    const std::string utf16Title =
        "\x01\xFF\xFE"
        "T" +
        std::string(1, '\0') + "\xFF" + std::string(1, '\0');  // "Tÿ", with a 0xFF to unsynchronise
    // The length is given because the data holds zero bytes. Both compressed cases state 11 as the
    // unpacked size: an encoding byte and the ten letters of "Compressed". In the ID3v2.4 case the
    // frame size is 4 + 19, as it includes the field with that unpacked size.
    const std::string compressed(
        "\x78\x9C\x63\x70\xCE\xCF\x2D\x28\x4A\x2D\x2E\x4E\x4D\x01\x00\x16\x00\x04\x16", 19);
    const std::string v1 = [] {
        // The title field is 30 bytes, 7 letters and 23 zeros, so the artist starts at offset 33.
        // The rest is filled with zeros to the fixed 128 bytes.
        std::string tag = "TAG" + std::string("V1Title") + std::string(23, '\0') + "V1Art";
        tag.resize(128, '\0');
        return tag;
    }();
    // Long enough to tell the two kinds of size apart, which agree below 128. The 300-byte TXXX
    // before it has the size bytes 01 2C, which read as sync-safe would mean 128 + 44 = 172 and
    // put the next frame in the middle of the x's.
    const std::string longTitle(200, 'T');
    const std::string items = Mp4TextItem(kMp4Title, "First") + Mp4TextItem(kMp4Artist, "Art") +
                              Mp4TextItem(kMp4Title, "Second");
    // The explicit lengths include the terminating zero of each literal. "A1" is then 3 bytes, so
    // its chunk is padded and the INAM after it is found only by a reader that skips the pad byte.
    const std::string info = Chunk("LIST", "INFO" + Chunk("INAM", std::string("Odd", 4)) +
                                               Chunk("IART", std::string("A1", 3)) +
                                               Chunk("INAM", std::string("Second", 7)));
    struct Case {
        const char* name;
        std::string bytes;
        // The initialisers below give the artist first and then the title. Only these two fields
        // are compared.
        TrackTags tags;
    };
    // What happens to a repeated field depends on the format: the first ID3v2 frame and the first
    // MP4 item win, the last APE item and the last INFO chunk win, and Vorbis comments are joined
    // with a space, as are several values inside one ID3v2 frame or APE item. Keys of APE and
    // Vorbis match in any case. "\x03" and "Art" are separate literals because A is a hex digit
    // and would be taken into the escape.
    const Case cases[] = {
        {"v22.mp3",
         Mp3With(Tag(2, Frame22("TT2", "\0Title22"s) + Frame22("TP1", "\0Art22"s))),
         {"Art22", "Title22"}},
        {"v23_unsynchronised.mp3",
         Mp3With(Tag(3, Unsynchronised(Frame23("TIT2", utf16Title) + Frame23("TPE1", "\0Art"s)),
                     '\x80')),
         {"Art", "T\xC3\xBF"}},
        {"v24_unsynchronised.mp3",
         Mp3With(Tag(4,
                     "TIT2" + SyncSafe(uint32_t(Unsynchronised(utf16Title).size())) + "\0\x02"s +
                         Unsynchronised(utf16Title) + Id3TextFrame("TPE1", "Art"),
                     '\x80')),
         {"Art", "T\xC3\xBF"}},
        {"v24_plain_sizes.mp3",
         Mp3With(Tag(4, Frame23("TXXX", std::string(300, 'x')) +
                            Frame23("TPE1",
                                    "\x03"
                                    "Art") +
                            Frame23("TIT2", "\0"s + longTitle))),
         {"Art", longTitle}},
        {"v23_with_v22_names.mp3",
         Mp3With(Tag(3, Frame23("TT2\0"s, "\0Old"s) + Frame23("TP1\0"s, "\0OldArt"s))),
         {"OldArt", "Old"}},
        {"v23_compressed.mp3",
         Mp3With(
             Tag(3, Frame23("TIT2", Be32(11) + compressed, "\0\x80"s) + Frame23("TPE1", "\0A"s))),
         {"A", "Compressed"}},
        {"v24_compressed.mp3",
         Mp3With(Tag(4, "TIT2" + SyncSafe(4 + 19) + "\0\x09"s + SyncSafe(11) + compressed)),
         {"", "Compressed"}},
        {"first_title_values_joined.mp3",
         Mp3With(Tag(4, Id3TextFrame("TIT2", "First") + Id3TextFrame("TIT2", "Second") +
                            Id3TextFrame("TPE1", "A\0B"s))),
         {"A B", "First"}},
        {"padding_ends_frames.mp3",
         Mp3With(Tag(
             4, Id3TextFrame("TIT2", "Pad") + std::string(50, '\0') + Id3TextFrame("TPE1", "No"))),
         {"", "Pad"}},
        {"chapter_titles.mp3",
         Mp3With(Tag(4, Id3v2Frame(4, "CTOC",
                                   "toc\0\x03\x01"s
                                   "c\0"s +
                                       Id3TextFrame("TIT2", "Inner")) +
                            Id3TextFrame("TIT2", "Outer"))),
         {"", "Outer"}},
        {"v23_extended_header.mp3",
         Mp3With(Tag(3, Be32(6) + std::string(6, '\0') + Frame23("TIT2", "\0Ext"s), '\x40')),
         {"", "Ext"}},
        {"v24_extended_header.mp3",
         Mp3With(Tag(4, SyncSafe(6) + "\x01\0"s + Id3TextFrame("TIT2", "Ext"), '\x40')),
         {"", "Ext"}},
        {"ape.mp3",
         Mp3With("") + ApeFooterTag({ApeItem("Title", "ApeT"), ApeItem("ARTIST", "A1\0A2"s),
                                     ApeItem("title", "ApeT2")}),
         {"A1 A2", "ApeT2"}},
        {"ape_and_v1.mp3",
         Mp3With("") + ApeFooterTag({ApeItem("Artist", "OnlyArt")}) + v1,
         {"OnlyArt", "V1Title"}},
        {"tags_at_the_end.ape",
         "MAC " + std::string(100, '\0') + ApeFooterTag({ApeItem("Title", "InApe")}),
         {"", "InApe"}},
        {"first_item.m4a",
         Mp4WithItems(items + Mp4Box("covr", std::string(1000, 'c'))),
         {"Art", "First"}},
        {"cut_in_cover.m4a",
         Mp4WithItems(items + Mp4Box("covr", std::string(1000, 'c'))).substr(0, 400),
         {"Art", "First"}},
        {"values.flac",
         FlacWith(FlacBlock(4, VorbisComment({"title=A", "TITLE=B", "Artist=Art"}), true)),
         {"Art", "A B"}},
        {"last_info.wav",
         Riff("WAVE", PcmWave(8000, 1, 8, 800).substr(12) + info),
         {"A1", "Second"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        std::optional<TrackTags> tags = ReadTrackTags(dir / c.name);
        // ASSERT ends the whole test here, since the lines below dereference the result.
        ASSERT_TRUE(tags) << c.name;
        EXPECT_EQ(tags->Title, c.tags.Title) << c.name;
        EXPECT_EQ(tags->Artist, c.tags.Artist) << c.name;
    }
}

std::string Popm(int rating) {
    // An owner's address with its terminator, the rating as one byte, and a play counter of zero.
    // The cast keeps the low 8 bits, so 255 is stored as FF.
    return "a@b" + std::string(1, '\0') + char(rating) + Be32(0);
}
std::string Txxx(const std::string& description, const std::string& value) {
    // 03 marks the text as UTF-8, in which one zero byte separates description and value. The
    // UTF-16 case below builds its own body, with a byte order mark before each of the two
    // strings.
    return "\x03" + description + std::string(1, '\0') + value;
}
std::string AsfRating(uint16_t type, const std::string& value) {
    const std::string name = Utf16("WM/SharedUserRating");
    // One object with one record: name length, name, value type, value length, value. The name's
    // 19 letters and its terminator make 40 bytes. Type 3 is a 32-bit number and type 0 is UTF-16
    // text, so the value has to be built to match.
    return AsfHeaderOf(
        AsfObject(kAsfExtendedContent, Le16(1) + Le16(uint16_t(name.size())) + name + Le16(type) +
                                           Le16(uint16_t(value.size())) + value),
        1);
}
std::string FlacRating(const std::string& field) {
    return FlacWith(FlacBlock(4, VorbisComment({field}), true));
}

// Ratings of every form on one scale, 0 to 100 with a star for 20, and nothing for a file that
// names no rating (POPM and WM/SharedUserRating's 0, or a value off every scale).
TEST(TrackTags, RatingsOfEveryFormOnOneScale) {
    struct Case {
        const char* name;
        std::string bytes;
        // An empty optional expects no rating at all, which is different from a rating of 0.
        std::optional<int> rating;
    };
    // A POPM byte maps in steps, not in proportion: 118 and 128 both give 60, and 196 gives 80. It
    // also outranks the FMPS_Rating frame written ahead of it, whose 0.2 would give 20. A RATING
    // of 3 counts as stars, 3 * 20 = 60, while 70 is taken as it stands and "0,9" is a fraction
    // with a decimal comma. FMPS_RATING is a fraction even when whole, so 1 gives 100.
    const Case cases[] = {
        {"popm_one_star.mp3", Mp3With(Id3v2Tag(4, Id3v2Frame(4, "POPM", Popm(1)), 0)), 20},
        {"popm_half_stars_up.mp3", Mp3With(Id3v2Tag(3, Id3v2Frame(3, "POPM", Popm(118)), 0)), 60},
        {"popm_five.mp3", Mp3With(Id3v2Tag(4, Id3v2Frame(4, "POPM", Popm(255)), 0)), 100},
        {"popm_unknown.mp3", Mp3With(Id3v2Tag(4, Id3v2Frame(4, "POPM", Popm(0)), 0)), {}},
        {"popm_before_text.mp3",
         Mp3With(Id3v2Tag(
             4,
             Id3v2Frame(4, "TXXX", Txxx("FMPS_Rating", "0.2")) + Id3v2Frame(4, "POPM", Popm(196)),
             0)),
         80},
        {"v22_pop.mp3", Mp3With(Tag(2, Frame22("POP", Popm(128)))), 60},
        {"txxx_utf16.mp3",
         Mp3With(Id3v2Tag(
             3,
             Id3v2Frame(3, "TXXX",
                        "\x01\xFF\xFE" + Utf16("FMPS_Rating") + "\xFF\xFE" + Utf16("0.45")),
             0)),
         45},
        {"other_txxx.mp3", Mp3With(Id3v2Tag(4, Id3v2Frame(4, "TXXX", Txxx("BPM", "0.5")), 0)), {}},
        {"stars.flac", FlacRating("RATING=3"), 60},
        {"share.flac", FlacRating("rating=70"), 70},
        {"fraction.flac", FlacRating("RATING=0,9"), 90},
        {"fmps_whole.flac", FlacRating("FMPS_RATING=1"), 100},
        {"off_scale.flac", FlacRating("RATING=255"), {}},
        {"no_number.flac", FlacRating("RATING=good"), {}},
        {"ape_rating.mp3", Mp3With("") + ApeFooterTag({ApeItem("Rating", "2")}), 40},
        {"shared_user.wma", AsfRating(3, Le32(99)), 100},
        {"shared_user_text.wma", AsfRating(0, Utf16("25")), 40},
        {"shared_user_none.wma", AsfRating(3, Le32(0)), {}},
        {"rate_item.m4a", Mp4WithItems(Mp4TextItem("rate", "60")), 60},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        std::optional<TrackTags> tags = ReadTrackTags(dir / c.name);
        ASSERT_TRUE(tags) << c.name;
        EXPECT_EQ(tags->Rating, c.rating) << c.name;
    }
}

// The other fields in the forms no encoder here writes: ID3v2.2 names (as iTunes writes them,
// also in ID3v2.3 tags), ASF's WM/Track counting from 0, INFO's ITRK, MP4's ID3v1 genre number,
// and each field from the first tag of a file that names it.
TEST(TrackTags, EveryFieldInTheRarerForms) {
    // "\0" stands apart from the digits because an octal escape would swallow them: "\007" is a
    // single byte. "07/10" has to give track 7, without the leading zero and the total, and "(8)"
    // is the ID3v1 number of Jazz.
    const std::string v22 = Frame22("TP2", "\0Band"s) + Frame22("TAL", "\0Album"s) +
                            Frame22("TRK",
                                    "\0"
                                    "07/10"s) +
                            Frame22("TPA",
                                    "\0"
                                    "1"s) +
                            Frame22("TYE",
                                    "\0"
                                    "1987"s) +
                            Frame22("TCO", "\0(8)"s);
    const std::string v23Old = Frame23("TP2\0"s, "\0Band"s) + Frame23("TAL\0"s, "\0Album"s) +
                               Frame23("TRK\0"s,
                                       "\0"
                                       "7"s) +
                               Frame23("TPA\0"s,
                                       "\0"
                                       "1/2"s) +
                               Frame23("TYE\0"s,
                                       "\0"
                                       "1987"s) +
                               Frame23("TCO\0"s, "\0Jazz"s);
    const std::string track0 = Utf16("WM/Track");
    // A single record of type 3, a 4-byte number. It stores 6, and the case expects track 7.
    const std::string wma =
        AsfHeaderOf(AsfObject(kAsfExtendedContent, Le16(1) + Le16(uint16_t(track0.size())) +
                                                       track0 + Le16(3) + Le16(4) + Le32(6)),
                    1);
    // The bodies include their terminators, so the date is 11 bytes and gets a pad byte. Only its
    // year, 1987, is expected back.
    const std::string info = Chunk("LIST", "INFO" + Chunk("ITRK", std::string("7", 2)) +
                                               Chunk("IPRD", std::string("Album", 6)) +
                                               Chunk("ICRD", std::string("1987-01-02", 11)));
    // The two zero words are the type and locale of the data box. The number is one more than the
    // ID3v1 genre, so 9 stands for 8, Jazz.
    const std::string gnre = Mp4Box("gnre", Mp4Box("data", Be32(0) + Be32(0) + Be16(9)));
    const std::string v1 = [] {
        std::string tag = "TAG" + std::string(30, '\0') + std::string(30, '\0') + "V1Album";
        // The album starts at offset 3 + 30 + 30 = 63. Filling up to 125 leaves exactly three
        // bytes: a zero, which shows that a track number follows, then the track and the genre.
        tag.resize(125, '\0');
        return tag + "\0\x09\x08"s;  // ID3v1.1: track 9, Jazz
    }();
    struct Case {
        const char* name;
        std::string bytes;
        const char* albumArtist;
        const char* album;
        int track, disc, year;
        const char* genre;
    };
    // Zero and the empty string expect a field that the file does not name. In the last case the
    // album stays with ID3v2, but its track "0" counts as not named, so track 9 and the genre come
    // from the ID3v1 tag behind it.
    const Case cases[] = {
        {"v22.mp3", Mp3With(Tag(2, v22)), "Band", "Album", 7, 1, 1987, "Jazz"},
        {"v23_old_names.mp3", Mp3With(Tag(3, v23Old)), "Band", "Album", 7, 1, 1987, "Jazz"},
        {"wm_track.wma", wma, "", "", 7, 0, 0, ""},
        {"itrk.wav", Riff("WAVE", PcmWave(8000, 1, 8, 800).substr(12) + info), "", "Album", 7, 0,
         1987, ""},
        {"gnre.m4a", Mp4WithItems(gnre), "", "", 0, 0, 0, "Jazz"},
        {"v2_then_v1.mp3",
         Mp3With(Tag(4, Id3TextFrame("TALB", "V2Album") + Id3TextFrame("TRCK", "0"))) + v1, "",
         "V2Album", 9, 0, 0, "Jazz"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        std::optional<TrackTags> tags = ReadTrackTags(dir / c.name);
        ASSERT_TRUE(tags) << c.name;
        EXPECT_EQ(tags->AlbumArtist, c.albumArtist) << c.name;
        EXPECT_EQ(tags->Album, c.album) << c.name;
        EXPECT_EQ(tags->Track, c.track) << c.name;
        EXPECT_EQ(tags->Disc, c.disc) << c.name;
        EXPECT_EQ(tags->Year, c.year) << c.name;
        EXPECT_EQ(tags->Genre, c.genre) << c.name;
    }
}

// MPEG audio of every layer takes its tags as MP3 does: an MP1 stream tagged by id3v2 (ID3v2.3
// and ID3v1, or ID3v1 alone), and an ID3v2.4 tag appended at the end of a stream, before its
// ID3v1 tag (which names other fields).
TEST(TrackTags, Mp1TagsAndAnAppendedId3v24Tag) {
    if (std::system("id3v2 --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "id3v2 (Debian's id3v2) is not installed";
    TempDir dir;
    const std::string mp1 = SilentMpegFrames(1, 1, 44100, false, std::vector<int>(40, 192));
    // Without a flag the tool writes both tags, and with -1 only ID3v1. The flag is also part of
    // the file name, so each round tags a fresh copy of the stream.
    for (const char* flag : {"", "-1"}) {
        const std::string path = dir / (std::string("layer1") + flag + ".mp1");
        WriteBytes(path, mp1);
        // The path is in single quotes for the shell. The values are short enough to fit ID3v1's
        // fixed fields, so both rounds can expect the same results.
        const std::string command = "id3v2 " + std::string(flag) +
                                    " -t Title1 -a Artist1 -A Album1 -y 1991 -T 4 '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::optional<TrackTags> tags = ReadTrackTags(path);
        ASSERT_TRUE(tags) << path;
        EXPECT_EQ(tags->Title, "Title1") << path;
        EXPECT_EQ(tags->Artist, "Artist1") << path;
        EXPECT_EQ(tags->Album, "Album1") << path;
        EXPECT_EQ(tags->Year, 1991) << path;
        EXPECT_EQ(tags->Track, 4) << path;
    }
    const std::string frames = Id3TextFrame("TIT2", "Appended") + Id3TextFrame("TPE1", "End");
    // Flag 0x10 announces a footer, which repeats the header with "3DI" in place of "ID3" so that
    // the tag can be found from its end. The size in both counts the frames alone, without the 10
    // bytes of header or footer.
    const std::string appended = "ID3\x04\0\x10"s + SyncSafe(uint32_t(frames.size())) + frames +
                                 "3DI\x04\0\x10"s + SyncSafe(uint32_t(frames.size()));
    // Title, artist and album are left empty, 90 bytes together, which puts the year at offset 93.
    // Only the year can then come from this tag, and the other two checks show that the appended
    // one was found in front of it.
    std::string v1 = "TAG" + std::string(90, '\0') + "1990";
    v1.resize(128, '\0');
    WriteBytes(dir / "appended.mp3", Mp3With("") + appended + v1);
    std::optional<TrackTags> tags = ReadTrackTags(dir / "appended.mp3");
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->Title, "Appended");
    EXPECT_EQ(tags->Artist, "End");
    EXPECT_EQ(tags->Year, 1990);
}

}  // namespace
