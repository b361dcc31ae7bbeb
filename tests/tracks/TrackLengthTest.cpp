#include "tracks/TrackLength.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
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
    const std::string info = InfoFrame(cbr.substr(0, 417), false, 38, 38 * 418, 576, 1000) + cbr;
    const std::string xing =
        InfoFrame(vbr.substr(0, 417), true, uint32_t(vbrRates.size()), 80000, 576, 300) + vbr;
    const std::string mpeg2 = SilentMpegFrames(2, 3, 22050, true, Repeat(32, 120));
    const std::string mpeg25 =
        SilentMpegFrames(25, 3, 8000, true, Repeat(8, 20) + Repeat(32, 30) + Repeat(16, 40));
    const std::string layer1 = SilentMpegFrames(1, 1, 48000, false, Repeat(384, 150));
    const std::string layer2 = SilentMpegFrames(1, 2, 44100, false, Repeat(192, 50));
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

// WMA lengths come from the ASF header. A header whose sizes or counts overrun the object that
// holds them is refused before TagLib reads it: a damaged file of 419 bytes that announced
// 65,535 attributes cost TagLib 60 MB and a quarter of a second.
TEST(TrackLength, WmaFromItsHeaderAndDamagedHeadersRefused) {
    const std::string wma = ReadBytes(kDataDir + "wmav2.wma");
    // The fixture's header: 5 objects from byte 30; the header extension at 134, the extended
    // content description at 180, the codec list at 394.
    auto damaged = [&](size_t at, const std::string& bytes) {
        return wma.substr(0, at) + bytes + wma.substr(at + bytes.size());
    };
    struct Case {
        const char* name;
        std::string bytes;
        double ms;
    };
    const Case cases[] = {
        {"intact", wma, 3993.832},
        {"65,535 attributes announced", damaged(180 + 24, "\xFF\xFF"), 0},
        {"codec entries beyond the codec list", damaged(394 + 40, Le32(0xFFFFFFFF)), 0},
        {"more objects announced than the header holds", damaged(24, Le32(6)), 0},
        {"header extension data beyond its object", damaged(134 + 42, Le32(1000)), 0},
        {"object beyond the header", damaged(180 + 16, Le32(1000)), 0},
        {"header beyond the file", wma.substr(0, 419), 0},
    };
    TempDir dir;
    for (const Case& c : cases)
        EXPECT_NEAR(double(GetTrackLength(WriteFile(dir, "song.wma", c.bytes))), c.ms, 100)
            << c.name;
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
}

// Lengths and tags never open a track for writing: a file watcher sees no write, and a file the
// user may not write is read all the same.
TEST(TrackLength, TracksAreOpenedReadOnly) {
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
}

// Truncated, damaged and random files with every extension: no crash, no hang, no negative
// length. (The sanitizer build makes this a memory safety check.)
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
        std::vector<std::string> variants;
        for (size_t cut : {size_t(1), size_t(4), size_t(10), size_t(40), size_t(44), size_t(417),
                           bytes.size() / 2, bytes.size() - 1})
            if (cut < bytes.size())
                variants.push_back(bytes.substr(0, cut));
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

// The MIDI and CD track readers take any bytes: a quick mutation run here, the long one with
// libFuzzer (tests/fuzz).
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
            EXPECT_GE(MidiLength(bytes), 0);
            EXPECT_GE(CdaLength(bytes), 0);
        }
    }
}

}  // namespace
