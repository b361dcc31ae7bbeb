// Numbers a file names that no track can have: sample counts, time scales, granules and
// gapless counts at the ends of their ranges. The length is 0 or what the rest of the file
// says, never one that an overflow made (the sanitizer build and the fuzz targets check that
// no arithmetic on them overflows).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/FileIo.h"
#include "support/AudioBytes.h"
#include "support/TempDir.h"
#include "tracks/FileBlocks.h"
#include "tracks/TrackLength.h"

namespace {

constexpr int64_t kMax = INT64_MAX;

TEST(ImpossibleNumbers, MillisecondsOfAnySampleCount) {
    struct Case {
        int64_t samples, rate, ms;
    };
    const Case cases[] = {
        {0, 44100, 0},
        {-5, 44100, 0},
        {44100, 0, 0},
        {22050, 44100, 500},
        {1, 3, 333},
        {2, 3, 667},
        {1'000'000'000'000'000'000, 1000, 1'000'000'000'000'000'000},
        {kMax, 48000, 192'153'584'101'141'163},
        {kMax, kMax, 1000},
        {kMax - 1, kMax, 1000},
        {kMax, 1, kMax},  // does not fit: held to the largest number
        {kMax / 1000, 1, kMax},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamplesToMilliseconds(c.samples, c.rate), c.ms) << c.samples << " / " << c.rate;
}

// An MP4 file of one sound track: its media's time scale, its time-to-sample table (runs of
// samples: count and duration each), and boxes added to the track and to the movie.
std::string Mp4Track(uint32_t mediaScale, const std::vector<std::pair<uint32_t, uint32_t>>& runs,
                     const std::string& inTrack = "", const std::string& inMovie = "",
                     uint32_t movieScale = 1000) {
    const std::string mvhd = Mp4Box(
        "mvhd", Be32(0) + Be32(0) + Be32(0) + Be32(movieScale) + Be32(0) + std::string(80, '\0'));
    const std::string mdhd =
        Mp4Box("mdhd", Be32(0) + Be32(0) + Be32(0) + Be32(mediaScale) + Be32(0) + Be32(0));
    const std::string hdlr = Mp4Box("hdlr", Be32(0) + Be32(0) + "soun" + std::string(13, '\0'));
    std::string stts = Be32(0) + Be32(uint32_t(runs.size()));
    for (const auto& [count, delta] : runs)
        stts += Be32(count) + Be32(delta);
    const std::string stbl = Mp4Box("stbl", Mp4Box("stts", stts));
    const std::string trak =
        Mp4Box("trak", inTrack + Mp4Box("mdia", mdhd + hdlr + Mp4Box("minf", stbl)));
    return Mp4Box("ftyp", "M4A " + std::string(4, '\0')) + Mp4Box("moov", mvhd + trak + inMovie);
}

// The iTunes gapless tag in moov/udta/meta/ilst.
std::string GaplessTag(const std::string& text) {
    const std::string item =
        Mp4Box("----", Mp4Box("mean", std::string(4, '\0') + "com.apple.iTunes") +
                           Mp4Box("name", std::string(4, '\0') + "iTunSMPB") +
                           Mp4Box("data", Be32(1) + Be32(0) + text));
    return Mp4Box("udta", Mp4Box("meta", std::string(4, '\0') + Mp4Box("ilst", item)));
}

// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, most significant bit first).
uint32_t OggCrc(const std::string& page) {
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// An Ogg page holding one packet (under 255 bytes).
std::string OggPage(uint8_t flags, int64_t granule, uint32_t sequence, const std::string& packet) {
    std::string page = "OggS" + std::string(1, '\0') + char(flags) + Le32(uint32_t(granule)) +
                       Le32(uint32_t(uint64_t(granule) >> 32)) + Le32(7) + Le32(sequence) +
                       Le32(0) + char(1) + char(packet.size()) + packet;
    const uint32_t crc = OggCrc(page);
    return page.replace(22, 4, Le32(crc));
}

// An Opus stream of two audio pages, whose granules are the ones given; the first holds a
// packet of 20 ms, or with firstEmpty one of no frames.
std::string OpusWith(int64_t firstGranule, int64_t lastGranule, bool firstEmpty = false) {
    const std::string head =
        "OpusHead" + std::string{1, 1} + Le16(312) + Le32(48000) + Le16(0) + std::string(1, '\0');
    const std::string tags = "OpusTags" + Le32(0) + Le32(0);
    const std::string audio = std::string(1, '\xF8') + std::string(20, '\0');  // CELT, 20 ms
    const std::string empty = std::string("\xFB\x00", 2);  // frames of their own count: none
    return OggPage(2, 0, 0, head) + OggPage(0, 0, 1, tags) +
           OggPage(0, firstGranule, 2, firstEmpty ? empty : audio) +
           OggPage(4, lastGranule, 3, audio);
}

TEST(ImpossibleNumbers, LengthsOfFilesThatNameThem) {
    const std::string second = Mp4Track(48000, {{48000, 1}});
    struct Case {
        const char* name;
        std::string bytes;
        int64_t ms;
    };
    const Case cases[] = {
        {"sane.m4a", second, 1000},
        // 2^62 - 1 units at one a second: its milliseconds do not fit in 64 bits.
        {"scale_of_one.m4a", Mp4Track(1, {{0x7FFFFFFF, 0x80000001}}), 0},
        // An edit as long as an edit can be, in a movie of one unit a second: in the media's
        // scale more units than 64 bits hold; the media's second plays.
        {"endless_edit.m4a",
         Mp4Track(48000, {{48000, 1}},
                  Mp4Box("edts", Mp4Box("elst", Be32(1u << 24) + Be32(1) + Be32(1u << 30) +
                                                    Be32(0) + Be32(0) + Be32(0) + Be32(1 << 16))),
                  "", 1),
         1000},
        // A gapless tag whose delay, padding and count add up past 64 bits is damaged.
        {"wrapping_gapless.m4a",
         Mp4Track(48000, {{48000, 1}}, "",
                  GaplessTag(" 00000000 FFFFFFFFFFFFFFFF 00000001 00000000000003E8")),
         1000},
        {"sane.opus", OpusWith(960, 48000 + 312), 1000},  // less the pre-skip of 312 samples
        // The first granule at the end of its range, the last at its start.
        {"granules_backwards.opus", OpusWith(kMax, 0, true), 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        EXPECT_EQ(GetTrackLength(dir / c.name), c.ms) << c.name;
    }
}

}  // namespace
