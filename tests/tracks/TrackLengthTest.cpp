#include "tracks/TrackLength.h"

#ifndef _WIN32
#include <fcntl.h>
#endif
#include <gtest/gtest.h>
#include <mpg123.h>
#ifndef _WIN32
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/FileIo.h"
#include "support/AudioBytes.h"
#include "support/TaggedMp3.h"
#include "support/TempDir.h"
#include "tracks/TrackTags.h"

namespace {

const std::string kDataDir = KORVALEN_TEST_DATA_DIR "/tracks/";

// MIDI building blocks: a header, a track chunk and a few events with their delta times.
std::string MidiHeader(int format, int tracks, uint32_t division) {
    return "MThd" + Be32(6) + Be16(format) + Be16(tracks) + Be16(division);
}
std::string MidiTrack(const std::string& events) {
    return "MTrk" + Be32(events.size()) + events;
}
std::string NoteOn(uint32_t delta) {
    return VarLen(delta) + "\x90\x3C\x64";
}
std::string NoteOff(uint32_t delta) {
    return VarLen(delta) + "\x80\x3C\x40";
}
std::string Tempo(uint32_t delta, uint32_t micros) {
    return VarLen(delta) + "\xFF\x51\x03" + Be32(micros).substr(1);
}
std::string EndOfTrack(uint32_t delta) {
    return VarLen(delta) + std::string("\xFF\x2F\x00", 3);
}

// One note of 96 ticks and 96 ticks of silence: 1 s at 96 ticks a quarter and 120 bpm.
std::string OneSecondMidi() {
    return MidiHeader(0, 1, 96) + MidiTrack(NoteOn(0) + NoteOff(96) + EndOfTrack(96));
}

// IMA ADPCM: the length comes from the fact chunk's sample count.
std::string AdpcmWave(uint32_t rate, uint32_t samples) {
    const uint32_t blockAlign = 256, samplesPerBlock = 505;
    uint32_t blocks = (samples + samplesPerBlock - 1) / samplesPerBlock;
    std::string format = Le16(0x11) + Le16(1) + Le32(rate) +
                         Le32(rate * blockAlign / samplesPerBlock) + Le16(blockAlign) + Le16(4) +
                         Le16(2) + Le16(samplesPerBlock);
    return Riff("WAVE", "fmt " + Le32(20) + format + "fact" + Le32(4) + Le32(samples) + "data" +
                            Le32(blocks * blockAlign) + std::string(blocks * blockAlign, '\0'));
}

std::string CdTrack(uint32_t frames) {
    std::string format = Le16(1) + Le16(3) + Le32(0x1234ABCD) + Le32(33950) + Le32(frames) +
                         std::string("\x00\x10\x13\x00\x00\x01\x3D\x00", 8);
    return Riff("CDDA", "fmt " + Le32(24) + format);
}

std::string WriteFile(const TempDir& dir, const std::string& name, const std::string& bytes) {
    WriteBytes(dir / name, bytes);
    return dir / name;
}

// What libmpg123 plays from the file, decoding every frame: milliseconds of audio, and the
// length of one frame.
struct Decoded {
    double ms = 0;
    double frameMs = 0;
};
Decoded DecodeWithLibmpg123(const std::string& path) {
    Decoded decoded;
    mpg123_handle* stream = mpg123_new(nullptr, nullptr);
    mpg123_param(stream, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    if (mpg123_open(stream, path.c_str()) == MPG123_OK) {
        std::vector<unsigned char> buffer(1 << 16);
        size_t bytes = 0, done = 0;
        int result = MPG123_OK;
        while (result == MPG123_OK || result == MPG123_NEW_FORMAT) {
            result = mpg123_read(stream, buffer.data(), buffer.size(), &done);
            bytes += done;
        }
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(stream, &rate, &channels, &encoding) == MPG123_OK && rate > 0) {
            decoded.ms = double(bytes) / (channels * mpg123_encsize(encoding)) * 1000 / rate;
            decoded.frameMs = mpg123_spf(stream) * 1000.0 / rate;
        }
    }
    mpg123_close(stream);
    mpg123_delete(stream);
    return decoded;
}

// Runs a shell command in folder, its output thrown away; true when it succeeds.
bool RunIn(const std::string& folder, const std::string& command) {
#ifdef _WIN32
    (void)folder;  // the encoders run in a POSIX shell
    (void)command;
    return false;
#else
    return std::system(("cd '" + folder + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
#endif
}

// The encoders and editors the fixtures are made with; ./dev installs them.
std::string MissingTool(std::initializer_list<const char*> tools) {
#ifdef _WIN32
    return "a POSIX shell for " + std::string(*tools.begin());
#else
    for (const char* tool : tools)
        if (!RunIn("/", std::string("command -v ") + tool))
            return tool;
    return {};
#endif
}

std::vector<int> Repeat(int kbps, int frames) {
    return std::vector<int>(size_t(frames), kbps);
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every MPEG stream comes within one frame of what libmpg123 decodes from it, whatever tags
// surround it: tags and padding at either end are no audio.
TEST(TrackLength, MpegStreamsWithinOneFrameOfTheirDecodedLength) {
    const std::string cbr = SilentMpegFrames(1, 3, 44100, false, Repeat(128, 38));  // 1 s
    // Constant at the head, louder in the middle: only the samples over the file show it.
    const std::vector<int> vbrRates = Repeat(128, 100) + Repeat(320, 40) + Repeat(96, 60);
    const std::string vbr = SilentMpegFrames(1, 3, 44100, false, vbrRates);
    // The headers name the bytes of their stream, their own frame included.
    const std::string info =
        InfoFrame(cbr.substr(0, 417), false, 38, uint32_t(417 + cbr.size()), 576, 1000) + cbr;
    const std::string xing = InfoFrame(vbr.substr(0, 417), true, uint32_t(vbrRates.size()),
                                       uint32_t(417 + vbr.size()), 576, 300) +
                             vbr;
    const std::string mpeg2 = SilentMpegFrames(2, 3, 22050, true, Repeat(32, 120));
    const std::string mpeg25 =
        SilentMpegFrames(25, 3, 8000, true, Repeat(8, 20) + Repeat(32, 30) + Repeat(16, 40));
    const std::string layer1 = SilentMpegFrames(1, 1, 48000, false, Repeat(384, 150));
    const std::string layer2 = SilentMpegFrames(1, 2, 44100, false, Repeat(192, 50));
    // Every frame holding a copy of its own header inside: a second chain of headers beside the
    // stream, which a walk must not take for it (long enough to be walked in large blocks).
    std::string shadowed;
    for (int i = 0; i < 1500; ++i) {
        std::string frame = SilentMpegFrames(1, 3, 48000, false, {i % 3 ? 128 : 160});
        shadowed += frame.replace(200, 4, frame.substr(0, 4));
    }
    auto fixture = [](const char* name) { return ReadBytes(kDataDir + name); };

    const std::string title = Id3v2Frame(3, "TIT2", std::string("\0Song", 5));
    const std::string cover = Id3v2Tag(3, title + CoverPicture(3, 300000), 2048);
    const std::string v24Footer = Id3v2Tag(
        4, Id3v2Frame(4, "TIT2", std::string("\3Song", 5)) + CoverPicture(4, 20000), 0, true);
    const std::string twoTags =
        Id3v2Tag(3, title, 100) + std::string(300, '\0') + Id3v2Tag(4, CoverPicture(4, 50000), 0);
    const std::string endTags = ApeTag() + Lyrics3v2Tag() + Id3v1Tag();

    struct Case {
        const char* name;
        std::string before;  // tags
        std::string stream;
        std::string after;
        double decodedMs;
    };
    const Case cases[] = {
        {"CBR", "", cbr, "", 992.653},
        {"CBR with a 300 KB cover", cover, cbr, "", 992.653},
        {"CBR, APEv2, Lyrics3 v2 and ID3v1 at the end", "", cbr, endTags, 992.653},
        {"VBR without header, cover and ID3v1", cover, vbr, Id3v1Tag(), 5224.490},
        {"VBR without header, ID3v2.4 appended with footer", "", vbr, v24Footer + Id3v1Tag(),
         5224.490},
        {"Info header, ID3v2.4 with footer", v24Footer, info, "", 956.916},
        {"Xing header, two ID3v2 tags", twoTags, xing, "", 5199.433},
        {"Xing header of a cut download", twoTags, xing.substr(0, xing.size() / 2), "", 2796.168},
        {"MPEG-2 CBR, cover", cover, mpeg2, endTags, 3134.694},
        {"MPEG-2.5 VBR, APEv2", "", mpeg25, ApeTag(), 6480.000},
        {"layer I, ID3v1", "", layer1, Id3v1Tag(), 1200.000},
        {"layer II, cover", cover, layer2, "", 1306.122},
        {"VBR whose frames hold a copy of their header", "", shadowed, "", 36000.000},
        {"lame: VBR without header, cover and every end tag", cover,
         fixture("layer3_vbr_noheader.mp3"), endTags, 4068.000},
        {"lame: VBR with Xing header, two tags", twoTags, fixture("layer3_vbr_xing.mp3"), "",
         4000.000},
        {"lame: MPEG-2 CBR with Info header", "", fixture("layer3_cbr_info.mp3"), Id3v1Tag(),
         4000.000},
        {"lame: MPEG-2 CBR without header, ID3v2.4 with footer", v24Footer,
         fixture("layer3_cbr_noheader.mp3"), "", 4075.102},
        {"lame: MPEG-2.5 VBR without header", "", fixture("layer3_mpeg25_vbr_noheader.mp3"), "",
         4176.000},
        {"ffmpeg: MPEG-2 layer II", cover, fixture("layer2_cbr.mp2"), "", 4022.857},
        {"layer I by hand", "", fixture("layer1_cbr.mp1"), "", 3000.000},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // libmpg123 decodes the bare stream: it would take a cover picture after padding for
        // audio.
        const Decoded decoded = DecodeWithLibmpg123(WriteFile(dir, "bare.mp3", c.stream));
        EXPECT_NEAR(decoded.ms, c.decodedMs, 0.5) << c.name;
        const std::string path = WriteFile(dir, "tagged.mp3", c.before + c.stream + c.after);
        EXPECT_NEAR(double(GetTrackLength(path)), decoded.ms, decoded.frameMs) << c.name;
    }
}

// Files as encoders and editors make them, each within one frame of a full decode of its own
// stream: files joined with cat, a download cut short, MP2 whose encoder never pads, stray
// frames of another stream before the music, and frames with CRC protection.
TEST(TrackLength, EncodedMpegFilesWithinOneFrameOfTheirDecode) {
    if (std::string tool = MissingTool({"sox", "lame", "twolame"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed (./dev installs it)";
    TempDir dir;
    const std::string made[] = {
        // Pink noise, so that a VBR encoder varies its bitrate; 8 s and 5 s at 44.1 kHz.
        "sox -n -r 44100 -c 2 a.wav synth 8 pinknoise vol 0.3",
        "sox -n -r 44100 -c 2 b.wav synth 5 pinknoise vol 0.5",
        "sox -n -r 48000 -c 2 c.wav synth 1 sine 500",
        "lame --quiet -V 4 a.wav a.mp3 && lame --quiet -V 4 b.wav b.mp3",
        "lame --quiet -b 128 a.wav a_cbr.mp3 && lame --quiet -b 128 b.wav b_cbr.mp3",
        "lame --quiet -t -V 4 a.wav a_bare.mp3 && lame --quiet -b 320 c.wav c48.mp3",
        "cat a.mp3 b.mp3 >joined.mp3 && cat a_cbr.mp3 b_cbr.mp3 >joined_cbr.mp3",
        "head -c $(($(stat -c %s a.mp3) * 91 / 100)) a.mp3 >cut.mp3",
        "head -c $(($(stat -c %s a_cbr.mp3) * 91 / 100)) a_cbr.mp3 >cut_cbr.mp3",
        "twolame --quiet a.wav a.mp2 && twolame --quiet -m m -b 64 b.wav b.mp2",
        "head -c 2048 c48.mp3 >stray && cat stray a_cbr.mp3 >stray_cbr.mp3",
        "cat stray a_bare.mp3 >stray_vbr.mp3 && cat stray a.mp3 >stray_xing.mp3",
        "lame --quiet -p -V 2 a.wav crc_vbr.mp3 && lame --quiet -p -b 128 a.wav crc_cbr.mp3",
        "lame --quiet -p -m m -V 2 b.wav crc_mono.mp3",
    };
    for (const std::string& command : made)
        ASSERT_TRUE(RunIn(dir.Path(), command)) << command;
    struct Case {
        const char* file;
        const char* stream;  // the file that holds the stream alone, decoded for the truth
    };
    const Case cases[] = {
        {"joined.mp3", "joined.mp3"},
        {"joined_cbr.mp3", "joined_cbr.mp3"},
        {"cut.mp3", "cut.mp3"},
        {"cut_cbr.mp3", "cut_cbr.mp3"},
        {"a.mp2", "a.mp2"},
        {"b.mp2", "b.mp2"},
        {"stray_cbr.mp3", "a_cbr.mp3"},
        {"stray_vbr.mp3", "a_bare.mp3"},
        {"stray_xing.mp3", "a.mp3"},
        {"crc_vbr.mp3", "crc_vbr.mp3"},
        {"crc_cbr.mp3", "crc_cbr.mp3"},
        {"crc_mono.mp3", "crc_mono.mp3"},
    };
    for (const Case& c : cases) {
        const Decoded decoded = DecodeWithLibmpg123(dir / c.stream);
        ASSERT_GT(decoded.ms, 4000) << c.stream;
        EXPECT_NEAR(double(GetTrackLength(dir / c.file)), decoded.ms, decoded.frameMs) << c.file;
    }
}

// Audio must begin within the first megabytes after the leading tags; a large file that holds
// none there has no length and is not read through.
TEST(TrackLength, AudioIsLookedForOnlyNearTheStart) {
    std::mt19937 random(7);
    auto junk = [&](size_t bytes) {
        std::string noise(bytes, '\0');
        for (char& c : noise)
            c = char(random());
        return noise;
    };
    const std::string cover = Id3v2Tag(3, CoverPicture(3, 300000), 0);
    const std::string cbr = SilentMpegFrames(1, 3, 44100, false, Repeat(128, 38));
    TempDir dir;
    EXPECT_NEAR(GetTrackLength(WriteFile(dir, "late.mp3", cover + junk(500000) + cbr)), 993, 27);
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "too_late.mp3", cover + junk(3000000) + cbr)), 0);
    const std::string big = WriteFile(dir, "zeros.mp3", cover);
    std::filesystem::resize_file(big, 1ull << 32);  // sparse: 4 GiB without audio
    EXPECT_EQ(GetTrackLength(big), 0);
}

// WMA lengths come from the ASF header's file and stream properties, read by our own walk of
// its objects: records damaged inside the objects the length does not come from (a count of
// 65,535 attributes in a file of 419 bytes, which cost TagLib 60 MB and a quarter of a second
// when it still read the header) leave the length as it plays; objects that overrun the
// header, or a header that overruns the file, give none.
TEST(TrackLength, WmaFromItsHeaderAndDamagedHeadersRefused) {
    const std::string wma = ReadBytes(kDataDir + "wmav2.wma");
    // The fixture's header: 5 objects from byte 30; the header extension at 134, the extended
    // content description at 180, the codec list at 394.
    auto damaged = [&](size_t at, const std::string& bytes) {
        return wma.substr(0, at) + bytes + wma.substr(at + bytes.size());
    };
    // Decoded by ffmpeg (make.sh). The header's duration counts a first frame that the decoder
    // gives no sound for (32 to 64 ms by the sample rate).
    struct Case {
        const char* name;
        std::string bytes;
        double ms;
    };
    const Case cases[] = {
        {"WMA 2, 22.05 kHz", wma, 3993.832},
        {"WMA 1, 16 kHz", ReadBytes(kDataDir + "wmav1_16k.wma"), 992.000},
        {"WMA 2, 44.1 kHz", ReadBytes(kDataDir + "wmav2_44k.wma"), 975.238},
        {"65,535 attributes announced", damaged(180 + 24, "\xFF\xFF"), 3993.832},
        {"codec entries beyond the codec list", damaged(394 + 40, Le32(0xFFFFFFFF)), 3993.832},
        {"more objects announced than the header holds", damaged(24, Le32(6)), 0},
        {"header extension data beyond its object", damaged(134 + 42, Le32(1000)), 3993.832},
        {"object beyond the header", damaged(180 + 16, Le32(1000)), 0},
        {"header beyond the file", wma.substr(0, 419), 0},
    };
    TempDir dir;
    for (const Case& c : cases)
        EXPECT_NEAR(double(GetTrackLength(WriteFile(dir, "song.wma", c.bytes))), c.ms, 2) << c.name;
}

// Wave files play as far as their audio goes: the fixtures as ffmpeg writes them (to a file,
// to a pipe, as RF64, as float), others as sox writes them, and files cut short or damaged as
// they come from copies and recorders. Each against the length a decoder gives.
TEST(TrackLength, WaveFilesPlayAsFarAsTheirAudioGoes) {
    if (std::string tool = MissingTool({"sox"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed (./dev installs it)";
    TempDir dir;
    const std::string made[] = {
        "sox -n -r 8000 -c 4 -b 24 four.wav synth 0.3 sine 440",  // WAVE_FORMAT_EXTENSIBLE
        "sox -n -r 8000 -c 1 -e float -b 64 double.wav synth 0.3 sine 440",
        // From a pipe of unknown length: sox writes a data size of 0x7FFFF000.
        "sox -n -r 8000 -c 1 -e signed -b 16 -t raw - synth 0.3 sine 440 | "
        "sox -t raw -r 8000 -c 1 -e signed -b 16 - -t wav - >piped.wav",
    };
    for (const std::string& command : made)
        ASSERT_TRUE(RunIn(dir.Path(), command)) << command;
    const std::string info = ReadBytes(kDataDir + "wave_info.wav");
    const size_t audio = info.find("data") + 8;  // 2,000 samples of 16 bits follow
    auto patched = [](std::string bytes, size_t at, const std::string& with) {
        return bytes.replace(at, with.size(), with);
    };
    const std::string pcm = PcmWave(8000, 1, 16, 8000);  // 500 ms
    struct Case {
        const char* name;
        std::string bytes;
        int64_t ms;
    };
    const Case cases[] = {
        {"ffmpeg, LIST/INFO before the audio", info, 250},
        {"ffmpeg into a pipe: sizes 0xFFFFFFFF", ReadBytes(kDataDir + "wave_pipe.wav"), 250},
        {"ffmpeg RF64", ReadBytes(kDataDir + "wave_rf64.wav"), 250},
        {"BW64", patched(ReadBytes(kDataDir + "wave_rf64.wav"), 0, "BW64"), 250},
        {"RF64 into a pipe: ds64 sizes 0",
         patched(ReadBytes(kDataDir + "wave_rf64.wav"), 20, std::string(24, '\0')), 250},
        {"ffmpeg float, extensible", ReadBytes(kDataDir + "wave_float.wav"), 250},
        {"sox 24 bits in four channels, extensible", ReadBytes(dir / "four.wav"), 300},
        {"sox 64-bit float", ReadBytes(dir / "double.wav"), 300},
        {"sox from a pipe of unknown length", ReadBytes(dir / "piped.wav"), 300},
        {"cut short", info.substr(0, audio + 1601), 100},
        {"cut inside the data chunk's header", info.substr(0, audio - 2), 0},
        {"data size 0 (a recorder stopped before it wrote it)", patched(pcm, 40, Le32(0)), 500},
        {"data size beyond the file", patched(pcm, 40, Le32(0x10000000)), 500},
        {"an empty data chunk before another chunk",
         Riff("WAVE", pcm.substr(12, 24) + "data" + Le32(0) + "LIST" + Le32(4) + "INFO"), 0},
        {"the format after the audio",
         Riff("WAVE", pcm.substr(36) + "LIST" + Le32(4) + "INFO" + pcm.substr(12, 24)), 500},
        {"ADPCM cut to half its blocks", AdpcmWave(11025, 33075).substr(0, 60 + 33 * 256), 1500},
        {"no format", Riff("WAVE", pcm.substr(36)), 0},
        {"RIFF but no WAVE", patched(pcm, 8, "AVI "), 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GetTrackLength(WriteFile(dir, "song.wav", c.bytes)), c.ms, 1) << c.name;
}

// Titles and artists of wave files: a LIST/INFO chunk (ffmpeg, sox and most editors), an ID3v2
// chunk ("id3 " or "ID3 "), or both, each field from the ID3v2 tag where it has one.
TEST(TrackTags, WaveFilesNameTheirTracksInInfoAndId3Chunks) {
    const std::string info = ReadBytes(kDataDir + "wave_info.wav");
    const std::string pcm = PcmWave(8000, 1, 16, 800);
    auto id3Chunk = [](const char* name, const std::string& frames) {
        std::string tag = Id3v2Tag(3, frames, 0);
        return name + Le32(uint32_t(tag.size())) + tag;
    };
    auto text = [](const char* id, const std::string& utf16) {
        return Id3v2Frame(3, id, "\x01\xFF\xFE" + utf16 + std::string(2, '\0'));
    };
    const std::string title = text("TIT2", std::string("S\0o\0n\0g\0", 8));
    const std::string artist = text("TPE1", std::string("B\0a\0n\0d\0", 8));
    struct Case {
        const char* name;
        std::string bytes;
        TrackTags tags;
    };
    const Case cases[] = {
        {"ffmpeg's LIST/INFO", info, {"Dvořák", "Píseň"}},
        {"ffmpeg's LIST/INFO, into a pipe",
         ReadBytes(kDataDir + "wave_pipe.wav"),
         {"Dvořák", "Píseň"}},
        {"ffmpeg's LIST/INFO in RF64", ReadBytes(kDataDir + "wave_rf64.wav"), {"Dvořák", "Píseň"}},
        {"an id3 chunk",
         Riff("WAVE", pcm.substr(12) + id3Chunk("id3 ", title + artist)),
         {"Band", "Song"}},
        {"an ID3 chunk before the audio",
         Riff("WAVE", id3Chunk("ID3 ", artist) + pcm.substr(12)),
         {"Band", ""}},
        {"the title from ID3v2, the artist from INFO",
         info.substr(0, 4) + Le32(uint32_t(info.size() - 8 + 8 + Id3v2Tag(3, title, 0).size())) +
             info.substr(8) + id3Chunk("id3 ", title),
         {"Dvořák", "Song"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = WriteFile(dir, "song.wav", c.bytes);
        std::optional<TrackTags> tags = ReadTrackTags(path);
        ASSERT_TRUE(tags) << c.name;
        EXPECT_EQ(tags->Artist, c.tags.Artist) << c.name;
        EXPECT_EQ(tags->Title, c.tags.Title) << c.name;
        EXPECT_EQ(ReadArtist(path), c.tags.Artist) << c.name;
    }
}

TEST(TrackLength, WaveAndCdTracksFromTheirHeaders) {
    TempDir dir;
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "pcm.wav", PcmWave(8000, 1, 16, 12000))), 750);
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "adpcm.wav", AdpcmWave(11025, 33075))), 3000);
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "track03.cda", CdTrack(4575))), 61000);
    EXPECT_EQ(CdaLength(CdTrack(1)), 13);  // 13.33 ms
    EXPECT_EQ(CdaLength(CdTrack(0xFFFFFFFF)), 57266230600);
    EXPECT_EQ(CdaLength(Riff("WAVE", CdTrack(4575).substr(12))), 0);
    EXPECT_EQ(CdaLength(CdTrack(4575).substr(0, 35)), 0);
}

TEST(TrackLength, MidiLengthRule) {
    struct Case {
        const char* name;
        std::string bytes;
        int64_t ms;
    };
    const std::string oneSecond = OneSecondMidi();
    const Case cases[] = {
        {"trailing silence up to the end-of-track counts", oneSecond, 1000},
        {"tempo changes in one track apply to all, the longest track counts",
         MidiHeader(1, 3, 96) + MidiTrack(Tempo(0, 1000000) + Tempo(96, 250000) + EndOfTrack(0)) +
             MidiTrack(NoteOn(0) + NoteOff(288) + EndOfTrack(0)) + MidiTrack(EndOfTrack(384)),
         1000 + 750},
        {"format 2 plays its tracks one after another, the tempo carrying on",
         MidiHeader(2, 2, 96) + MidiTrack(Tempo(0, 1000000) + EndOfTrack(96)) +
             MidiTrack(NoteOn(0) + EndOfTrack(48)),
         1000 + 500},
        {"SMPTE 25 frames of 40 ticks ignores tempo",
         MidiHeader(0, 1, 0xE728) + MidiTrack(Tempo(0, 1000000) + EndOfTrack(2500)), 2500},
        {"SMPTE 30 drop-frame runs at 29.97",
         MidiHeader(0, 1, 0xE364) + MidiTrack(EndOfTrack(2997)), 1000},
        {"running status",
         MidiHeader(0, 1, 96) +
             MidiTrack(NoteOn(0) + VarLen(96) + std::string("\x3C\x00", 2) + VarLen(96) +
                       "\xC0\x05" + VarLen(0) + "\x07" + EndOfTrack(0)),
         1000},
        {"sysex, escapes and meta events are passed over",
         MidiHeader(0, 1, 96) +
             MidiTrack(VarLen(0) + "\xF0" + VarLen(3) + "\x43\x12\xF7" + VarLen(96) + "\xF7" +
                       VarLen(2) + "\x01\x02" + VarLen(0) + "\xFF\x03" + VarLen(4) + "Name" +
                       NoteOn(96) + EndOfTrack(0)),
         1000},
        {"no end-of-track: the last event ends the track",
         MidiHeader(0, 1, 96) + MidiTrack(NoteOn(0) + NoteOff(192)), 1000},
        {"a truncated last event does not count",
         MidiHeader(0, 1, 96) + MidiTrack(NoteOn(0) + NoteOff(96) + VarLen(96) + "\x90\x3C"), 500},
        {"a track chunk longer than the file is read to the file's end",
         MidiHeader(0, 1, 96) + "MTrk" + Be32(100000) + NoteOn(0) + NoteOff(96) + EndOfTrack(96),
         1000},
        {"unknown chunks are passed over",
         MidiHeader(0, 1, 96) + "XFIH" + Be32(3) + "abc" + MidiTrack(EndOfTrack(192)), 1000},
        {"a tempo change after the end does not count",
         MidiHeader(1, 2, 96) + MidiTrack(EndOfTrack(96)) +
             MidiTrack(Tempo(192, 100000) + EndOfTrack(0)),
         1000},
        {"RIFF RMID wrapper",
         Riff("RMID", "LIST" + Le32(4) + "INFO" + "data" + Le32(oneSecond.size()) + oneSecond),
         1000},
        {"a longer header is passed over",
         "MThd" + Be32(8) + Be16(0) + Be16(1) + Be16(96) + "xx" + MidiTrack(EndOfTrack(96)), 500},
        {"empty", "", 0},
        {"no header", MidiTrack(EndOfTrack(96)), 0},
        {"division 0", MidiHeader(0, 1, 0) + MidiTrack(EndOfTrack(96)), 0},
        {"RMID without data", Riff("RMID", "LIST" + Le32(4) + "INFO"), 0},
        {"a status byte where a track must not have one",
         MidiHeader(0, 1, 96) + MidiTrack(NoteOff(96) + VarLen(96) + "\xF8" + EndOfTrack(96)), 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MidiLength(c.bytes), c.ms) << c.name;

    TempDir dir;
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "song.mid", oneSecond)), 1000);
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "song.RMI",
                                       Riff("RMID", "data" + Le32(oneSecond.size()) + oneSecond))),
              1000);
}

TEST(TrackLength, ExtensionInAnyCaseAndNamesThatAreNotUtf8) {
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8 exist only on POSIX systems (on Windows every name "
                    "is Unicode)";
#endif
    TempDir dir;
    for (const char* name : {"UPPER.MP1", "\xe8\xed\x9a.mp1"}) {
        std::filesystem::copy_file(kDataDir + "layer1_cbr.mp1", dir / name);
        EXPECT_EQ(GetTrackLength(dir / name), 3000) << name;
    }
}

TEST(TrackLength, NothingReadableGivesZero) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.mp3");
    EXPECT_EQ(GetTrackLength(dir / "folder.mp3"), 0);
    EXPECT_EQ(GetTrackLength(dir / "missing.mp3"), 0);
    EXPECT_EQ(GetTrackLength(""), 0);
    for (const char* name :
         {"empty.mp3", "empty.wav", "empty.wma", "empty.mid", "empty.cda", "empty.ogg", "empty"})
        EXPECT_EQ(GetTrackLength(WriteFile(dir, name, "")), 0) << name;
    const std::string text = "This is a text file and no music at all.\r\n";
    for (const char* name : {"text.mp3", "text.mp2", "text.wav", "text.wma", "text.mid", "text.cda",
                             "text.flac", "text.txt"})
        EXPECT_EQ(GetTrackLength(WriteFile(dir, name, text)), 0) << name;
}

// A track list may name anything. A FIFO, and a regular file whose reads wait for data
// (/proc/kmsg, under any name), give no length and no title, at once.
TEST(TrackLength, FilesWhoseReadsWouldWaitAreNeverWaitedFor) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs are POSIX only";
#else
    TempDir dir;
    std::vector<std::string> paths;
    ASSERT_EQ(mkfifo((dir / "pipe.mp3").c_str(), 0644), 0);
    paths.push_back(dir / "pipe.mp3");
    // The kernel's log waits for the next message once every one has been read; reading it
    // here takes those messages from a logger that reads this file (journald does not).
    int kmsg = open("/proc/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (kmsg >= 0) {
        char buffer[4096];
        while (read(kmsg, buffer, sizeof buffer) > 0) {
        }
        close(kmsg);
        paths.push_back("/proc/kmsg");
        for (const char* name : {"k.mp3", "k.wav", "k.wma", "k.mid", "k.cda", "k.ogg"}) {
            std::filesystem::create_symlink("/proc/kmsg", dir / name);
            paths.push_back(dir / name);
        }
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(120);  // a reader that waits is stopped here, and the test fails
        bool nothing = true;
        for (const std::string& path : paths) {
            std::optional<TrackTags> tags = ReadTrackTags(path);
            nothing = nothing && GetTrackLength(path) == 0 &&
                      (!tags || (tags->Artist.empty() && tags->Title.empty()));
        }
        _exit(nothing ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "a reader waited on a file";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a length or tags were read";
    if (kmsg < 0)
        GTEST_SKIP() << "/proc/kmsg cannot be read here (it needs root): only the FIFO was tried";
#endif
}

// Lengths and tags never open a track for writing: a file watcher sees no write, and a file the
// user may not write is read all the same.
TEST(TrackLength, TracksAreOpenedReadOnly) {
#ifdef _WIN32
    GTEST_SKIP() << "the opens are watched with inotify";
#else
    TempDir dir;
    WriteBytes(dir / "tagged.mp3", TaggedMp3("Artist", "Title"));
    WriteBytes(dir / "silence.wav", PcmWave(8000, 1, 8, 8000));
    for (const char* name : {"wmav2.wma", "layer3_vbr_xing.mp3"})
        std::filesystem::copy_file(kDataDir + name, dir / name);
    std::filesystem::copy_file(kDataDir + "layer2_cbr.mp2", dir / "other.ogg");
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.Path().c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
    for (const char* name :
         {"tagged.mp3", "silence.wav", "wmav2.wma", "layer3_vbr_xing.mp3", "other.ogg"}) {
        GetTrackLength(dir / name);
        ReadTrackTags(dir / name);
        ReadArtist(dir / name);
    }
    EXPECT_EQ(ReadTrackTags(dir / "tagged.mp3")->Title, "Title");
    EXPECT_EQ(GetTrackLength(dir / "silence.wav"), 1000);
    int writes = 0, reads = 0;
    alignas(inotify_event) char buffer[1 << 16];
    ssize_t length;
    while ((length = read(watch, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + length;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            writes += (event->mask & IN_CLOSE_WRITE) != 0;
            reads += (event->mask & IN_CLOSE_NOWRITE) != 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(writes, 0);
    EXPECT_GT(reads, 0);
#endif
}

// Truncated, damaged and random files with every extension: no crash, no hang, no negative
// length, and a file cut short never plays longer than the whole one: a reader goes by what
// the file holds, not by what its header promises. (The sanitizer build makes this a memory
// safety check.)
TEST(TrackLength, TruncatedDamagedAndRandomFilesAreSafe) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> samples;  // extension, bytes
    for (const char* file : {"layer1_cbr.mp1", "layer2_cbr.mp2", "layer3_cbr_info.mp3",
                             "layer3_vbr_xing.mp3", "layer3_vbr_noheader.mp3", "wmav2.wma"}) {
        std::string name = file;
        samples.emplace_back(name.substr(name.rfind('.')), ReadBytes(kDataDir + file));
    }
    samples.emplace_back(".wav", PcmWave(8000, 1, 16, 4000));
    samples.emplace_back(".wav", AdpcmWave(11025, 5000));
    samples.emplace_back(".mid", OneSecondMidi());
    samples.emplace_back(".cda", CdTrack(4575));

    std::mt19937 random(12345);
    int index = 0;
    for (const auto& [extension, bytes] : samples) {
        const int64_t whole = GetTrackLength(WriteFile(dir, "whole" + extension, bytes));
        EXPECT_GT(whole, 0) << extension;
        for (size_t cut : {size_t(1), size_t(4), size_t(10), size_t(40), size_t(44), size_t(417),
                           bytes.size() / 2, bytes.size() - 1}) {
            if (cut >= bytes.size())
                continue;
            const std::string path =
                WriteFile(dir, "cut" + std::to_string(index++) + extension, bytes.substr(0, cut));
            const int64_t length = GetTrackLength(path);
            EXPECT_GE(length, 0) << path;
            EXPECT_LE(length, whole) << path << ", cut at " << cut;
            // (A WMA file's length is the one its header gives.)
            if (cut == bytes.size() / 2 && extension != ".wma") {
                EXPECT_LT(length, whole) << path << ", cut at " << cut;
            }
        }
        std::vector<std::string> variants;
        for (int i = 0; i < 8; ++i) {
            std::string damaged = bytes;
            for (int j = 0; j < 16; ++j)
                damaged[random() % damaged.size()] = char(random());
            variants.push_back(damaged);
        }
        std::string noise(4096, '\0');
        for (char& c : noise)
            c = char(random());
        variants.push_back(noise);
        for (const std::string& variant : variants) {
            std::string path = WriteFile(dir, "v" + std::to_string(index++) + extension, variant);
            EXPECT_GE(GetTrackLength(path), 0) << path;
        }
    }
}

// The MIDI and CD track readers take any bytes, and the start of a file never plays longer than
// the whole: a quick mutation run here, the long one with libFuzzer (tests/fuzz).
TEST(TrackLength, MidiAndCdReadersTakeAnyBytes) {
    std::mt19937 random(2024);
    const std::string seeds[] = {
        OneSecondMidi(),
        MidiHeader(2, 2, 0xE728) + MidiTrack(Tempo(0, 1) + EndOfTrack(0xFFFFFFF)) +
            MidiTrack(NoteOn(0xFFFFFFF) + VarLen(5) + std::string("\x3C\x00", 2) +
                      EndOfTrack(0xFFFFFFF)),
        Riff("RMID", "data" + Le32(OneSecondMidi().size()) + OneSecondMidi()),
        CdTrack(4575),
    };
    for (const std::string& seed : seeds) {
        for (int i = 0; i < 3000; ++i) {
            std::string bytes = seed;
            int edits = 1 + int(random() % 8);
            for (int j = 0; j < edits; ++j) {
                size_t at = random() % bytes.size();
                switch (random() % 3) {
                    case 0:
                        bytes[at] = char(random());
                        break;
                    case 1:
                        bytes.erase(at, 1 + random() % 4);
                        break;
                    default:
                        bytes.insert(at, 1 + random() % 4, char(random()));
                        break;
                }
                if (bytes.empty())
                    bytes = "M";
            }
            const int64_t midi = MidiLength(bytes);
            EXPECT_GE(midi, 0);
            EXPECT_GE(CdaLength(bytes), 0);
            // What a part of the file holds never plays longer than the whole.
            const std::string_view start =
                std::string_view(bytes).substr(0, random() % bytes.size());
            EXPECT_LE(MidiLength(start), midi) << "seed " << &seed - seeds << ", edit " << i;
            EXPECT_LE(CdaLength(start), CdaLength(bytes))
                << "seed " << &seed - seeds << ", edit " << i;
        }
    }
}

}  // namespace
