/*
 * Checks the lengths in milliseconds that GetTrackLength gives for files on disk, and those
 * MidiLength and CdaLength give for bytes in memory. The helpers at the top build MIDI, ADPCM and
 * CD track images byte by byte, so each expected length can be worked out by hand, while the MPEG
 * and WMA cases use recorded fixtures. Images that must go through a path are written to a TempDir
 * owned by the test. The first tests pin exact or near values, the later ones feed in unreadable,
 * cut and mutated input, where the rule is zero or at least not negative.
 */
#include "playlist/TrackLength.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "files/FileIo.h"
#include "support/AudioBytes.h"
#include "support/TempDir.h"

namespace {

// The names are appended directly, so the closing slash has to stay.
const std::string kDataDir = KORVALEN_TEST_DATA_DIR "/playlist/";

// MIDI building blocks: a header, a track chunk and a few events with their delta times.
std::string MidiHeader(int format, int tracks, uint32_t division) {
    // The length 6 covers the three 16-bit fields that follow. The case with a longer header
    // spells out its own bytes instead.
    return "MThd" + Be32(6) + Be16(format) + Be16(tracks) + Be16(division);
}
// The chunk length always matches the events here, so a case that needs a wrong length must write
// its "MTrk" by hand.
std::string MidiTrack(const std::string& events) {
    return "MTrk" + Be32(events.size()) + events;
}
std::string NoteOn(uint32_t delta) {
    return VarLen(delta) + "\x90\x3C\x64";
}
std::string NoteOff(uint32_t delta) {
    return VarLen(delta) + "\x80\x3C\x40";
}
// The tempo is a 24-bit number, so the first of the four big-endian bytes is dropped: 1000000 is
// 00 0F 42 40 and leaves 0F 42 40. A value above 0xFFFFFF would lose its top bits.
std::string Tempo(uint32_t delta, uint32_t micros) {
    return VarLen(delta) + "\xFF\x51\x03" + Be32(micros).substr(1);
}
// The explicit size keeps the final zero byte, at which a plain literal would end.
std::string EndOfTrack(uint32_t delta) {
    return VarLen(delta) + std::string("\xFF\x2F\x00", 3);
}

// One note of 96 ticks and 96 ticks of silence: 1 s at 96 ticks a quarter and 120 bpm.
std::string OneSecondMidi() {
    // 192 ticks at 96 a quarter are 2 quarters of 500 ms each, the tempo that holds when the track
    // sets none.
    return MidiHeader(0, 1, 96) + MidiTrack(NoteOn(0) + NoteOff(96) + EndOfTrack(96));
}

// IMA ADPCM: the length comes from the fact chunk's sample count.
std::string AdpcmWave(uint32_t rate, uint32_t samples) {
    // A mono block of 256 bytes starts with a 4-byte header holding one sample; the other 252
    // bytes hold two samples each, which makes 505.
    const uint32_t blockAlign = 256, samplesPerBlock = 505;
    // Rounded up, so the last block is usually only partly used. 33075 samples need 66 blocks with
    // room for 33330, which would be 3023 ms at 11025 Hz; the expected 3000 ms is reached only
    // from the fact chunk.
    uint32_t blocks = (samples + samplesPerBlock - 1) / samplesPerBlock;
    std::string format = Le16(0x11) + Le16(1) + Le32(rate) +
                         Le32(rate * blockAlign / samplesPerBlock) + Le16(blockAlign) + Le16(4) +
                         Le16(2) + Le16(samplesPerBlock);
    return Riff("WAVE", "fmt " + Le32(20) + format + "fact" + Le32(4) + Le32(samples) + "data" +
                            Le32(blocks * blockAlign) + std::string(blocks * blockAlign, '\0'));
}

// Only the frame count varies; the last eight bytes stay the same whatever it is. The count sits
// at offset 32 of a 44-byte image, which the truncation check relies on.
std::string CdTrack(uint32_t frames) {
    std::string format = Le16(1) + Le16(3) + Le32(0x1234ABCD) + Le32(33950) + Le32(frames) +
                         std::string("\x00\x10\x13\x00\x00\x01\x3D\x00", 8);
    return Riff("CDDA", "fmt " + Le32(24) + format);
}

std::string WriteFile(const TempDir& dir, const std::string& name, const std::string& bytes) {
    WriteBytes(dir / name, bytes);
    return dir / name;
}

TEST(TrackLength, EveryMpegAndWmaFixtureWithinToleranceOfItsDecodedLength) {
    struct Case {
        const char* file;
        double decodedMs;
        double tolerance;
    };
    const Case cases[] = {
        {"layer1_cbr.mp1", 3000.000, 50},
        {"layer2_cbr.mp2", 4022.857, 50},
        {"layer3_cbr_info.mp3", 4000.000, 50},
        {"layer3_cbr_noheader.mp3", 4075.102, 50},
        {"layer3_vbr_xing.mp3", 4000.000, 50},
        {"layer3_vbr_noheader.mp3", 4068.000, 50},
        {"layer3_mpeg25_vbr_noheader.mp3", 4176.000, 50},
        {"wmav2.wma", 3993.832, 100},
    };
    for (const Case& c : cases) {
        const std::string path = kDataDir + c.file;
        // A missing file also gives length 0, so without this stop a lost fixture would look like
        // a wrong length.
        ASSERT_TRUE(FileExists(path)) << "missing fixture " << path;
        EXPECT_NEAR(double(GetTrackLength(path)), c.decodedMs, c.tolerance) << c.file;
    }
}

TEST(TrackLength, WaveAndCdTracksFromTheirHeaders) {
    TempDir dir;
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "pcm.wav", PcmWave(8000, 1, 16, 12000))), 750);
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "adpcm.wav", AdpcmWave(11025, 33075))), 3000);
    // A CD has 75 frames a second, and 4575 / 75 is 61 s.
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "track03.cda", CdTrack(4575))), 61000);
    EXPECT_EQ(CdaLength(CdTrack(1)), 13);  // 13.33 ms
    // 4294967295 * 1000 / 75 no longer fits 32 bits, so both the product and the result need a
    // 64-bit type.
    EXPECT_EQ(CdaLength(CdTrack(0xFFFFFFFF)), 57266230600);
    // The first 12 bytes, the RIFF header with its form type, are replaced, so the same fmt chunk
    // stands in a file of the wrong form.
    EXPECT_EQ(CdaLength(Riff("WAVE", CdTrack(4575).substr(12))), 0);
    // 35 bytes end one byte short of the complete frame count, which takes up offsets 32 to 35.
    EXPECT_EQ(CdaLength(CdTrack(4575).substr(0, 35)), 0);
}

TEST(TrackLength, MidiLengthRule) {
    struct Case {
        const char* name;
        std::string bytes;
        int64_t ms;
    };
    const std::string oneSecond = OneSecondMidi();
    // Some sums: in the tempo case 96 ticks at 1 s a quarter give 1000 ms, and the remaining 288
    // of the longest track's 384 ticks are 3 quarters of 250 ms. In format 2 the second track's 48
    // ticks are half a quarter at the first track's 1 s. Division 0xE728 is -25 and 40, so 1000
    // ticks a second; 0xE364 is -29 and 100, so 2997 ticks a second. Where a track breaks off at a
    // bad or truncated event, that event's delta time is left out too, hence 500.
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
    // The same bytes again, now through a path, with an upper-case extension for the wrapped form.
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "song.mid", oneSecond)), 1000);
    EXPECT_EQ(GetTrackLength(WriteFile(dir, "song.RMI",
                                       Riff("RMID", "data" + Le32(oneSecond.size()) + oneSecond))),
              1000);
}

TEST(TrackLength, ExtensionInAnyCaseAndNamesThatAreNotUtf8) {
    TempDir dir;
    // The second name holds single bytes above 0x7F that do not form valid UTF-8, so it must reach
    // the file system unconverted.
    for (const char* name : {"UPPER.MP1", "\xe8\xed\x9a.mp1"}) {
        std::filesystem::copy_file(kDataDir + "layer1_cbr.mp1", dir / name);
        EXPECT_EQ(GetTrackLength(dir / name), 3000) << name;
    }
}

TEST(TrackLength, NothingReadableGivesZero) {
    TempDir dir;
    // The path exists and has a music extension, yet it cannot be read as a file.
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

// Truncated, damaged and random files with every extension: no crash, no hang, no negative
// length. (The sanitizer build makes this a memory safety check.)
TEST(TrackLength, TruncatedDamagedAndRandomFilesAreSafe) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> samples;  // extension, bytes
    for (const char* file : {"layer1_cbr.mp1", "layer2_cbr.mp2", "layer3_cbr_info.mp3",
                             "layer3_vbr_xing.mp3", "layer3_vbr_noheader.mp3", "wmav2.wma"}) {
        std::string name = file;
        // The extension keeps its dot, because it is appended as it is to the variant's name.
        samples.emplace_back(name.substr(name.rfind('.')), ReadBytes(kDataDir + file));
    }
    samples.emplace_back(".wav", PcmWave(8000, 1, 16, 4000));
    samples.emplace_back(".wav", AdpcmWave(11025, 5000));
    samples.emplace_back(".mid", OneSecondMidi());
    samples.emplace_back(".cda", CdTrack(4575));

    // A fixed seed, and plain modulo instead of a library distribution, give the same bytes on
    // every run, so a failing variant can be made again.
    std::mt19937 random(12345);
    int index = 0;
    for (const auto& [extension, bytes] : samples) {
        std::vector<std::string> variants;
        // Cuts at or past the end are skipped: the 44-byte CD track takes neither 44 nor 417.
        for (size_t cut : {size_t(1), size_t(4), size_t(10), size_t(40), size_t(44), size_t(417),
                           bytes.size() / 2, bytes.size() - 1})
            if (cut < bytes.size())
                variants.push_back(bytes.substr(0, cut));
        // Each round damages a fresh copy, so the changes do not pile up. The modulo needs a
        // sample that is not empty.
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
            // The index runs on across all samples, so no variant overwrites another and a failure
            // message names one file.
            std::string path = WriteFile(dir, "v" + std::to_string(index++) + extension, variant);
            EXPECT_GE(GetTrackLength(path), 0) << path;
        }
    }
}

// The MIDI and CD track readers take any bytes: a quick mutation run here, the long one with
// libFuzzer (tests/playlist/fuzz).
TEST(TrackLength, MidiAndCdReadersTakeAnyBytes) {
    std::mt19937 random(2024);
    // 0xFFFFFFF is the largest delta time that four variable-length bytes can hold, so the second
    // seed starts with extreme tick counts.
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
                        // A count that runs past the end is cut to what is left, so this can empty
                        // the string.
                        bytes.erase(at, 1 + random() % 4);
                        break;
                    default:
                        bytes.insert(at, 1 + random() % 4, char(random()));
                        break;
                }
                // The next edit takes a position modulo the size, so the string must never stay
                // empty.
                if (bytes.empty())
                    bytes = "M";
            }
            // Both readers get every mutant, so each also meets damaged input of the other's
            // format.
            EXPECT_GE(MidiLength(bytes), 0);
            EXPECT_GE(CdaLength(bytes), 0);
        }
    }
}

}  // namespace
