// FLAC, Ogg Vorbis, Opus and MP4 files made with Debian's encoders (make_encoded.sh, run once by
// ctest before these tests), measured by our readers and checked against a full decode.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "files/FileIo.h"
#include "support/AudioBytes.h"
#include "support/TempDir.h"
#include "tracks/TrackLength.h"
#include "tracks/TrackTags.h"

namespace {

// The source of every file: 4 s of 44.1 kHz stereo.
constexpr double kSourceMs = 4000;

// The folder of the encoded files: made by ctest's fixture, or here when the test runs alone.
const std::string& Encoded() {
    static const std::string folder = [] {
        const std::string made = KORVALEN_ENCODED_DIR "/";
        if (FileExists(made + "complete"))  // the script's last file
            return made;
#ifdef _WIN32
        ADD_FAILURE() << "no encoded files in " << made << ": ctest's fixture makes them";
        return made;
#endif
        static TempDir own;
        const std::string command = "'" KORVALEN_MAKE_ENCODED "' '" + own.Path() + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "could not make the encoded files: " << command;
        return own.Path();
    }();
    return folder;
}

std::string Output(const std::string& command) {
#ifdef _WIN32
    (void)command;  // the decoders run in a POSIX shell; the tests that need them are skipped
    return {};
#else
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, read);
        pclose(pipe);
    }
    return out;
#endif
}

// Bytes a command writes to its standard output, not kept.
double OutputBytes(const std::string& command) {
    const std::string count = Output(command + " 2>/dev/null | wc -c");
    return count.empty() ? 0 : std::stod(count);
}

enum class Decoder {
    Ffmpeg,   // ffmpeg, which honours edit lists, Opus pre-skip and granule end trimming
    Oggdec,   // vorbis-tools' decoder (libvorbisfile): every link of a chained file
    Opusdec,  // opus-tools' decoder (opusfile): every link, at 48 kHz
};

// Milliseconds of audio that a full decode of the file gives. Every file here is stereo.
double DecodedMs(const std::string& path, Decoder decoder) {
    const std::string quoted = "'" + path + "'";
    switch (decoder) {
        case Decoder::Oggdec:
            return OutputBytes("oggdec -Q -R -o - " + quoted) / 4 / 44100 * 1000;
        case Decoder::Opusdec:
            return OutputBytes("opusdec --quiet --rate 48000 " + quoted + " -") / 4 / 48000 * 1000;
        case Decoder::Ffmpeg:
            break;
    }
    const std::string rate = Output(
        "ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 " +
        quoted + " 2>/dev/null");
    if (rate.empty() || std::stod(rate) <= 0)
        return 0;  // ffmpeg cannot read the file at all
    const double bytes =
        OutputBytes("ffmpeg -v error -i " + quoted + " -map 0:a:0 -f s16le -ac 1 -");
    return bytes / 2 / std::stod(rate) * 1000;
}

// One frame (the shortest stretch a decoder gives or drops) of each kind as encoded here.
constexpr double kFlacFrame = 4096 * 1000.0 / 44100;    // flac's block size
constexpr double kVorbisFrame = 1024 * 1000.0 / 44100;  // half of a long block
constexpr double kOpusFrame = 20;                       // opusenc's frame
constexpr double kAacFrame = 1024 * 1000.0 / 44100;
constexpr double kAlacFrame = 4096 * 1000.0 / 44100;
constexpr double kWmaFrame = 2048 * 1000.0 / 44100;  // also 1,024 samples at 22.05 kHz
constexpr double kMp3Frame = 1152 * 1000.0 / 44100;

struct Case {
    const char* file;
    double frameMs;
    Decoder decoder;
    double sourceMs;  // what the source held (two of it for a chain); 0 for a damaged file
};

// Each file within one frame of its full decode and, when it is whole, as long as its source.
TEST(EncodedTracks, LengthsWithinOneFrameOfAFullDecode) {
#ifdef _WIN32
    GTEST_SKIP() << "the full decodes run Linux decoders";
#endif
    const Case cases[] = {
        {"tagged.flac", kFlacFrame, Decoder::Ffmpeg, kSourceMs},
        {"piped.flac", kFlacFrame, Decoder::Ffmpeg, kSourceMs},
        {"cut.flac", kFlacFrame, Decoder::Ffmpeg, 0},
        {"piped_cut.flac", kFlacFrame, Decoder::Ffmpeg, 0},
        {"flac.oga", kFlacFrame, Decoder::Ffmpeg, kSourceMs},
        {"tagged.ogg", kVorbisFrame, Decoder::Ffmpeg, kSourceMs},
        {"tagged.oga", kVorbisFrame, Decoder::Ffmpeg, kSourceMs},
        {"second.ogg", kVorbisFrame, Decoder::Ffmpeg, kSourceMs},
        {"cut.ogg", kVorbisFrame, Decoder::Ffmpeg, 0},
        {"no_last_page.ogg", kVorbisFrame, Decoder::Ffmpeg, 0},
        {"late_start.ogg", kVorbisFrame, Decoder::Oggdec, kSourceMs},
        {"chained.ogg", kVorbisFrame, Decoder::Oggdec, 2 * kSourceMs},
        {"tagged.opus", kOpusFrame, Decoder::Ffmpeg, kSourceMs},
        {"cut.opus", kOpusFrame, Decoder::Ffmpeg, 0},
        {"no_last_page.opus", kOpusFrame, Decoder::Ffmpeg, 0},
        {"late_start.opus", kOpusFrame, Decoder::Opusdec, kSourceMs},
        {"chained.opus", kOpusFrame, Decoder::Opusdec, 2 * kSourceMs},
        {"edit_list.m4a", kAacFrame, Decoder::Ffmpeg, kSourceMs},
        {"index_first.m4a", kAacFrame, Decoder::Ffmpeg, kSourceMs},
        {"index_first_cut.m4a", kAacFrame, Decoder::Ffmpeg, 0},
        {"index_last_cut.m4a", kAacFrame, Decoder::Ffmpeg, 0},
        {"cut_in_tags.m4a", kAacFrame, Decoder::Ffmpeg, kSourceMs},
        {"alac.m4a", kAlacFrame, Decoder::Ffmpeg, kSourceMs},
        // Fragmented MP4: fragments alone (to a file and to a pipe), the first one in moov,
        // cut. Without an edit list the AAC encoder's delay plays, as the durations name it.
        {"frag.m4a", kAacFrame, Decoder::Ffmpeg, 0},
        {"frag_piped.m4a", kAacFrame, Decoder::Ffmpeg, 0},
        {"frag_alac.m4a", kAlacFrame, Decoder::Ffmpeg, kSourceMs},
        {"frag_first_in_moov.m4a", kAacFrame, Decoder::Ffmpeg, 0},
        {"frag_cut.m4a", kAacFrame, Decoder::Ffmpeg, 0},
        // WMA whole, cut short, written to a pipe (WMA 2 and 1) and that cut.
        {"fields.wma", kWmaFrame, Decoder::Ffmpeg, 0},
        {"cut.wma", kWmaFrame, Decoder::Ffmpeg, 0},
        {"piped.wma", kWmaFrame, Decoder::Ffmpeg, 0},
        {"piped_wmav1.wma", kWmaFrame, Decoder::Ffmpeg, 0},
        {"piped_cut.wma", kWmaFrame, Decoder::Ffmpeg, 0},
        // ADTS AAC, after an ID3v2 tag, cut, and named .mp3; FLAC named .ogg.
        {"adts.aac", kAacFrame, Decoder::Ffmpeg, 0},
        {"adts_id3.aac", kAacFrame, Decoder::Ffmpeg, 0},
        {"adts_cut.aac", kAacFrame, Decoder::Ffmpeg, 0},
        {"adts_named.mp3", kAacFrame, Decoder::Ffmpeg, 0},
        {"flac_named.ogg", kFlacFrame, Decoder::Ffmpeg, kSourceMs},
    };
    for (const Case& c : cases) {
        const std::string path = Encoded() + c.file;
        const double decoded = DecodedMs(path, c.decoder);
        const double measured = double(GetTrackLength(path));
        EXPECT_NEAR(measured, decoded, c.frameMs) << c.file;
        if (c.sourceMs > 0) {
            // Whole files name their exact end (FLAC's sample count, the last granule, the edit
            // list): the source's length to the millisecond, the encoder's delay taken off.
            EXPECT_NEAR(decoded, c.sourceMs, c.frameMs) << c.file << ", decoded";
            EXPECT_EQ(measured, c.sourceMs) << c.file;
        }
    }
}

// Players go by what a file holds: an MP3 named .wav, and MP3 streams after 3 MB of zeros (and
// after a tag and the zeros), play as the stream itself does. (ffmpeg does not decode the MP3
// named .wav, and decodes the stream after the zeros without its gapless header.)
TEST(EncodedTracks, StreamsByTheirContentAndAfterZeros) {
    const double stream = DecodedMs(Encoded() + "plain.mp3", Decoder::Ffmpeg);
    EXPECT_NEAR(stream, kSourceMs, kMp3Frame);
    for (const char* file : {"mp3_named.wav", "after_zeros.mp3", "tags_zeros.mp3"})
        EXPECT_NEAR(double(GetTrackLength(Encoded() + file)), stream, kMp3Frame) << file;
}

// The iTunes gapless tag names a delay of 1,024 samples, a padding of 752 and 176,400 samples
// that play, the source's 4 s. ffmpeg takes only the delay from it and decodes the padding too.
TEST(EncodedTracks, Mp4WithoutEditListTakesDelayAndPaddingFromTheItunesTag) {
#ifdef _WIN32
    GTEST_SKIP() << "the full decodes run Linux decoders";
#endif
    const std::string path = Encoded() + "gapless.m4a";
    EXPECT_NEAR(DecodedMs(path, Decoder::Ffmpeg), kSourceMs + 752 * 1000.0 / 44100, 0.1);
    EXPECT_EQ(GetTrackLength(path), 4000);
}

// A file cut anywhere plays up to its last whole frame, page or chunk: its length follows what
// a decoder makes of the cut file, and is 0 where nothing plays.
TEST(EncodedTracks, CutFilesGiveTheirPlayableLength) {
#ifdef _WIN32
    GTEST_SKIP() << "the full decodes run Linux decoders";
#endif
    const Case files[] = {
        {"tagged.flac", kFlacFrame, Decoder::Ffmpeg, 0},
        {"plain.ogg", kVorbisFrame, Decoder::Ffmpeg, 0},
        {"tagged.opus", kOpusFrame, Decoder::Ffmpeg, 0},
        {"index_first.m4a", kAacFrame, Decoder::Ffmpeg, 0},
    };
    TempDir dir;
    for (const Case& c : files) {
        const std::string bytes = ReadBytes(Encoded() + c.file);
        const std::string name = std::string(c.file);
        for (double fraction : {0.05, 0.3, 0.55, 0.8, 0.97}) {
            const std::string path = dir / ("cut_" + name);
            WriteBytes(path, bytes.substr(0, size_t(double(bytes.size()) * fraction)));
            EXPECT_NEAR(double(GetTrackLength(path)), DecodedMs(path, Decoder::Ffmpeg), c.frameMs)
                << name << " cut at " << fraction;
        }
    }
}

// Tags that other programs put around a FLAC stream are no audio, and the kind is told by the
// content where the extension of an Ogg file names another codec.
TEST(EncodedTracks, TagsAroundFlacAndOggKindsByContent) {
    TempDir dir;
    const std::string flac = ReadBytes(Encoded() + "tagged.flac");
    const std::string id3 = Id3v2Tag(3, CoverPicture(3, 300000), 1024);
    WriteBytes(dir / "id3.flac", id3 + flac + ApeTag() + Id3v1Tag());
    EXPECT_NEAR(double(GetTrackLength(dir / "id3.flac")), kSourceMs, kFlacFrame);
    std::filesystem::copy_file(Encoded() + "tagged.ogg", dir / "vorbis.opus");
    std::filesystem::copy_file(Encoded() + "tagged.opus", dir / "OPUS.OGG");
    EXPECT_NEAR(double(GetTrackLength(dir / "vorbis.opus")), kSourceMs, kVorbisFrame);
    EXPECT_NEAR(double(GetTrackLength(dir / "OPUS.OGG")), kSourceMs, kOpusFrame);
    // An audio book is an MP4 file by another name.
    std::filesystem::copy_file(Encoded() + "edit_list.m4a", dir / "book.m4b");
    EXPECT_EQ(GetTrackLength(dir / "book.m4b"), GetTrackLength(Encoded() + "edit_list.m4a"));
}

// Where the Ogg file at bytes has its page number index: the offset of its header.
size_t OggPage(const std::string& bytes, int index) {
    size_t at = 0;
    for (int i = 0; i < index; ++i) {
        const size_t segments = uint8_t(bytes[at + 26]);
        size_t body = 0;
        for (size_t j = 0; j < segments; ++j)
            body += uint8_t(bytes[at + 27 + j]);
        at += 27 + segments + body;
    }
    return at;
}

// Damage in the numbers a reader goes by: the length is what a decoder plays of the file, or
// none, never a length made of a damaged number.
TEST(EncodedTracks, DamagedHeadersGiveWhatPlaysOrNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "the full decodes run Linux decoders";
#endif
    const std::string flac = ReadBytes(Encoded() + "tagged.flac");
    const std::string opus = ReadBytes(Encoded() + "late_start.opus");
    auto damaged = [](std::string bytes, size_t at, char value) {
        bytes[at] ^= value;
        return bytes;
    };
    struct Damage {
        const char* name;
        std::string bytes;
        double frameMs;
    };
    const Damage cases[] = {
        // STREAMINFO starts at byte 8: the maximum block size at 10, the sample size and the
        // top of the sample count at 20 and 21.
        {"flac, STREAMINFO's sample size and count", damaged(flac, 21, '\x90'), kFlacFrame},
        {"flac, STREAMINFO's largest block", damaged(flac, 10, '\x40'), kFlacFrame},
        // The first audio page of a stream that starts an hour in: it is lost, and the start
        // comes from the next page.
        {"opus, first audio page", damaged(opus, OggPage(opus, 2) + 300, '\x55'), kOpusFrame},
        // The comment header's page names another stream: the headers are incomplete.
        {"opus, comment page's serial number", damaged(opus, OggPage(opus, 1) + 14, '\x01'),
         kOpusFrame},
    };
    TempDir dir;
    for (const Damage& c : cases) {
        const std::string path =
            dir / (std::string("damaged") + (c.frameMs == kOpusFrame ? ".opus" : ".flac"));
        WriteBytes(path, c.bytes);
        EXPECT_NEAR(double(GetTrackLength(path)), DecodedMs(path, Decoder::Ffmpeg), c.frameMs)
            << c.name;
    }
}

// Damaged files: no crash, no hang, no negative length, and the first half of one never plays
// longer than the whole (the sanitizer build makes this a memory check; the fuzz targets go much
// further).
TEST(EncodedTracks, DamagedFilesAreSafe) {
    std::mt19937 random(23);
    TempDir dir;
    for (const char* file :
         {"tagged.flac", "piped.flac", "flac.oga", "tagged.ogg", "chained.ogg", "tagged.opus",
          "edit_list.m4a", "index_first.m4a", "gapless.m4a", "alac.m4a"}) {
        const std::string bytes = ReadBytes(Encoded() + file);
        const std::string extension = std::filesystem::path(file).extension().string();
        for (int i = 0; i < 24; ++i) {
            std::string damaged = bytes;
            // The headers and the index are where a damaged byte changes most.
            const size_t reach = i % 2 ? damaged.size() : std::min<size_t>(damaged.size(), 4096);
            for (int j = 0; j < 1 + i; ++j)
                damaged[random() % reach] = char(random());
            const std::string path = dir / ("damaged" + extension);
            WriteBytes(path, damaged);
            const int64_t length = GetTrackLength(path);
            EXPECT_GE(length, 0) << file << " #" << i;
            WriteBytes(path, damaged.substr(0, damaged.size() / 2));
            EXPECT_LE(GetTrackLength(path), length) << file << " #" << i << ", cut in half";
        }
    }
}

// Titles and artists of every new kind come from its tags: Vorbis comments (FLAC, Ogg, Opus)
// and MP4 items.
TEST(EncodedTracks, TitlesAndArtistsFromEachKindsTags) {
    for (const char* file : {"tagged.flac", "flac.oga", "tagged.ogg", "tagged.oga", "tagged.opus",
                             "edit_list.m4a", "alac.m4a"}) {
        std::optional<TrackTags> tags = ReadTrackTags(Encoded() + file);
        ASSERT_TRUE(tags) << file;
        EXPECT_EQ(tags->Title, "Píseň o kůň") << file;
        EXPECT_EQ(tags->Artist, "Žluťoučký Umělec") << file;
        EXPECT_EQ(ReadArtist(Encoded() + file), "Žluťoučký Umělec") << file;
    }
}

// Every field the encoders and taggers write, read from each kind's own form of tags, covers
// and all: ID3v2.3 and 2.4, APE, ID3v1, Vorbis comments, MP4 items, INFO and id3 chunks, ASF.
TEST(EncodedTracks, EveryFieldOfEachKindsTags) {
    const std::string title = "Píseň o kůň", artist = "Žluťoučký Umělec";
    const std::string albumArtist = "Různí umělci", album = "Album z roku 1994";
    struct Case {
        const char* file;
        bool albumArtistAndDisc;  // the form has them
        std::optional<int> rating;
    };
    const Case cases[] = {
        {"lame_v23.mp3", true, 80},    {"ffmpeg_v24.mp3", true, 80}, {"ffmpeg_v23.mp3", true, {}},
        {"popm.mp3", true, 80},        {"ape.mp3", true, 80},        {"fields.flac", true, 80},
        {"fields.ogg", true, 80},      {"fields.opus", true, 80},    {"fields.m4a", true, 80},
        {"fields_alac.m4a", true, 80}, {"info.wav", false, {}},      {"id3_chunk.wav", true, 80},
        {"fields.wma", true, 80},
    };
    for (const Case& c : cases) {
        std::optional<TrackTags> tags = ReadTrackTags(Encoded() + c.file);
        ASSERT_TRUE(tags) << c.file;
        EXPECT_EQ(tags->Title, title) << c.file;
        EXPECT_EQ(tags->Artist, artist) << c.file;
        EXPECT_EQ(tags->AlbumArtist, c.albumArtistAndDisc ? albumArtist : "") << c.file;
        EXPECT_EQ(tags->Album, album) << c.file;
        EXPECT_EQ(tags->Track, 3) << c.file;
        EXPECT_EQ(tags->Disc, c.albumArtistAndDisc ? 2 : 0) << c.file;
        EXPECT_EQ(tags->Year, 1994) << c.file;
        EXPECT_EQ(tags->Genre, "Jazz") << c.file;
        EXPECT_EQ(tags->Rating, c.rating) << c.file;
    }
    // ID3v1 alone: Latin-1 in 30 letters, the genre by its number.
    std::optional<TrackTags> v1 = ReadTrackTags(Encoded() + "id3v1.mp3");
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->Title, "Pisen o kun");
    EXPECT_EQ(v1->Album, "Album z roku 1994");
    EXPECT_EQ(v1->Track, 3);
    EXPECT_EQ(v1->Year, 1994);
    EXPECT_EQ(v1->Genre, "Jazz");
}

// Reading a collection changes nothing in it: lengths and tags open every file for reading
// only, so that no program watching the folders (a file syncer, a media library) sees a file
// opened for writing and closed.
TEST(EncodedTracks, LengthsAndTagsOpenFilesForReadingOnly) {
#ifdef _WIN32
    GTEST_SKIP() << "the opens are watched with inotify";
#else
    TempDir dir;
    for (const char* file : {"tagged.flac", "tagged.ogg", "tagged.opus", "edit_list.m4a"})
        std::filesystem::copy_file(Encoded() + file, dir / file);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.Path().c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
    for (const char* file : {"tagged.flac", "tagged.ogg", "tagged.opus", "edit_list.m4a"}) {
        EXPECT_GT(GetTrackLength(dir / file), 0) << file;
        EXPECT_TRUE(ReadTrackTags(dir / file)) << file;
    }
    int closedAfterWriting = 0, closedAfterReading = 0;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t read; (read = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + read;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            closedAfterWriting += (event->mask & IN_CLOSE_WRITE) != 0;
            closedAfterReading += (event->mask & IN_CLOSE_NOWRITE) != 0;
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    EXPECT_EQ(closedAfterWriting, 0);
    EXPECT_GE(closedAfterReading, 4);  // the same event twice in a row comes once
#endif
}

}  // namespace
