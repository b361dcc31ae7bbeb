#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "tracks/FileBlocks.h"
#include "tracks/TagCopies.h"
#include "tracks/TrackLength.h"

// FLAC, measured from its headers without decoding: STREAMINFO names the sample count, and the
// last frame that the file holds whole says where the stream really ends.
//  - ID3v2 tags before the stream are passed over (some taggers put them there); the metadata
//    blocks (cover pictures of megabytes among them) are passed over by their headers.
//  - The frames near the end of the file are looked for backwards; a frame counts when its
//    header's CRC-8 is right, it fits STREAMINFO, and its CRC-16 is right up to the end of the
//    file (before an ID3v1 or APEv2 tag) or up to the sync code of the next frame. Its header's
//    frame or sample number and its block size give the sample at which the stream ends.
//  - That end is the length when it is found: a cut file plays up to its last whole frame,
//    and a stream written to a pipe has 0 in STREAMINFO. When no whole frame is found near
//    the end, STREAMINFO's count is the length; when that is 0 too, the search goes on back
//    to the first frame.

namespace {

constexpr int kMostTags = 8;
constexpr int kMostMetadataBlocks = 4096;
constexpr size_t kFirstChunk = 16 * 1024;  // most last frames begin in the last 16 KiB
constexpr size_t kScanChunk = 64 * 1024;
// How far back from the end a frame is looked for when STREAMINFO names the sample count.
constexpr int64_t kTailReach = 1024 * 1024;
// Candidate frames checked with their CRC-16 before the search gives up: a damaged file full of
// false frame headers costs a bounded time.
constexpr int kMostCandidates = 64;
// A frame header (at least 6 bytes), one subframe header byte, and the CRC-16.
constexpr size_t kShortestFrame = 9;

struct StreamInfo {
    uint32_t minBlock = 0;
    uint32_t maxBlock = 0;
    uint32_t fixedBlock = 0;  // the block size of a fixed block size stream's frames
    uint32_t maxFrame = 0;    // 0: unknown
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint64_t total = 0;  // samples per channel; 0: unknown
};

constexpr std::array<uint8_t, 256> MakeCrc8Table() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = uint8_t(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        table[size_t(i)] = crc;
    }
    return table;
}

// CRC-16 of the frames (polynomial 0x8005, most significant bit first), eight bytes at a step:
// tables[k][i] is the CRC of byte i followed by k zero bytes.
using Crc16Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Crc16Tables MakeCrc16Tables() {
    Crc16Tables tables{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
        tables[0][size_t(i)] = crc;
    }
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i)
            tables[k][i] = uint16_t(tables[k - 1][i] << 8) ^ tables[0][tables[k - 1][i] >> 8];
    return tables;
}

uint8_t Crc8(const unsigned char* p, size_t count) {
    static constexpr std::array<uint8_t, 256> kTable = MakeCrc8Table();
    uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = kTable[crc ^ p[i]];
    return crc;
}

uint16_t Crc16(uint16_t crc, const unsigned char* p, size_t count) {
    static constexpr Crc16Tables kTables = MakeCrc16Tables();
    for (; count >= 8; p += 8, count -= 8)
        crc = kTables[7][p[0] ^ (crc >> 8)] ^ kTables[6][p[1] ^ (crc & 0xFF)] ^ kTables[5][p[2]] ^
              kTables[4][p[3]] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^
              kTables[0][p[7]];
    for (; count > 0; ++p, --count)
        crc = uint16_t(crc << 8) ^ kTables[0][(crc >> 8) ^ *p];
    return crc;
}

// True when a whole frame starts at offset: the CRC-16 of its bytes comes to 0 (the frame ends
// with the CRC of what comes before it) at the end of the audio or just before the sync code of
// the next frame, whole or cut. Looked for within longest bytes.
bool FrameIsWhole(FileBlocks& file, int64_t offset, int64_t end, int64_t longest) {
    const size_t span = size_t(std::min(end - offset, longest + 2));  // and the next sync code
    const unsigned char* bytes = span >= kShortestFrame ? file.At(offset, span) : nullptr;
    if (!bytes)
        return false;
    const bool toEnd = int64_t(span) == end - offset;
    uint16_t crc = 0;
    size_t done = 0;
    // Only where the audio ends or a sync code follows can the frame end.
    for (size_t next = kShortestFrame; next <= span; ++next) {
        const bool last = toEnd && next == span;
        if (!last && (next == span || bytes[next] != 0xFF ||
                      (next + 1 < span && (bytes[next + 1] & 0xFE) != 0xF8)))
            continue;
        crc = Crc16(crc, bytes + done, next - done);
        done = next;
        if (crc == 0)
            return true;
    }
    return false;
}

// STREAMINFO, and where the first frame starts (after the last metadata block).
std::optional<std::pair<StreamInfo, int64_t>> ReadMetadata(FileBlocks& file) {
    int64_t at = Id3v2TagsEnd(file, 0);
    const unsigned char* p = file.At(at, 8 + 34);
    if (!p || std::memcmp(p, "fLaC", 4) != 0 || (p[4] & 0x7F) != 0 || ReadBe24(p + 5) < 34)
        return std::nullopt;
    const unsigned char* s = p + 8;
    StreamInfo info;
    info.minBlock = ReadBe16(s);
    info.maxBlock = ReadBe16(s + 2);
    info.fixedBlock = info.maxBlock;
    info.maxFrame = ReadBe24(s + 7);
    info.rate = ReadBe24(s + 10) >> 4;
    info.channels = ((s[12] >> 1) & 7) + 1;
    info.bits = (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
    info.total = uint64_t(s[13] & 0x0F) << 32 | ReadBe32(s + 14);
    if (info.rate == 0 || info.maxBlock < 16)
        return std::nullopt;
    at += 4;
    for (int blocks = 0; blocks < kMostMetadataBlocks; ++blocks) {
        const unsigned char* header = file.At(at, 4);
        if (!header)
            return std::nullopt;  // cut inside the metadata: no audio
        at += 4 + int64_t(ReadBe24(header + 1));
        if (header[0] & 0x80)
            return std::make_pair(info, at);
    }
    return std::nullopt;
}

struct FrameHeader {
    uint64_t firstSample = 0;
    uint32_t blockSize = 0;
};

// The number coded as in UTF-8 (extended to 36 bits) at p, and its length in bytes.
std::optional<std::pair<uint64_t, size_t>> CodedNumber(const unsigned char* p, size_t room) {
    int length = 0;
    while (length < 8 && (p[0] & (0x80 >> length)))
        ++length;
    if (length == 1 || length == 8)
        return std::nullopt;
    length = std::max(length, 1);
    if (size_t(length) > room)
        return std::nullopt;
    uint64_t value = length == 1 ? p[0] : p[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return std::nullopt;
        value = value << 6 | (p[i] & 0x3F);
    }
    return std::make_pair(value, size_t(length));
}

// The frame header at p (room bytes readable), when it is one of this stream's.
std::optional<FrameHeader> ParseFrameHeader(const unsigned char* p, size_t room,
                                            const StreamInfo& info) {
    static constexpr uint32_t kRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                            22050, 24000, 32000,  44100,  48000, 96000};
    static constexpr uint32_t kBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};
    if (room < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8)
        return std::nullopt;
    const bool variable = p[1] & 1;
    const int blockCode = p[2] >> 4, rateCode = p[2] & 0x0F;
    const int channelCode = p[3] >> 4, bitsCode = (p[3] >> 1) & 7;
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || bitsCode == 3 || (p[3] & 1) ||
        (channelCode < 8 ? uint32_t(channelCode + 1) : 2u) != info.channels ||
        (bitsCode != 0 && kBits[bitsCode] != info.bits) ||
        (rateCode > 0 && rateCode < 12 && kRates[rateCode] != info.rate))
        return std::nullopt;
    std::optional<std::pair<uint64_t, size_t>> number = CodedNumber(p + 4, room - 4);
    if (!number || (!variable && number->second > 6))
        return std::nullopt;
    size_t at = 4 + number->second;
    FrameHeader h;
    const size_t extraBlock = blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    const size_t extraRate = rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    if (at + extraBlock + extraRate + 1 > room)
        return std::nullopt;
    if (blockCode == 1)
        h.blockSize = 192;
    else if (blockCode <= 5)
        h.blockSize = 576u << (blockCode - 2);
    else if (blockCode == 6)
        h.blockSize = p[at] + 1u;
    else if (blockCode == 7)
        h.blockSize = ReadBe16(p + at) + 1u;
    else
        h.blockSize = 256u << (blockCode - 8);
    at += extraBlock;
    const uint32_t rate = rateCode == 12   ? p[at] * 1000u
                          : rateCode == 13 ? ReadBe16(p + at)
                          : rateCode == 14 ? ReadBe16(p + at) * 10u
                                           : info.rate;
    at += extraRate;
    if (rate != info.rate || h.blockSize > info.maxBlock || Crc8(p, at) != p[at])
        return std::nullopt;
    h.firstSample = variable ? number->first : number->first * info.fixedBlock;
    return h;
}

// Where the audio ends: before an ID3v1 or APEv2 tag at the end of the file.
int64_t SkipTrailingTags(FileBlocks& file, int64_t start) {
    int64_t end = file.Size();
    for (int i = 0; i < kMostTags; ++i) {
        if (const unsigned char* p = end - 128 >= start ? file.At(end - 128, 3) : nullptr;
            p && std::memcmp(p, "TAG", 3) == 0) {
            end -= 128;
            continue;
        }
        const unsigned char* ape = end - 32 >= start ? file.At(end - 32, 32) : nullptr;
        if (!ape || std::memcmp(ape, "APETAGEX", 8) != 0)
            break;
        int64_t size = int64_t(ReadLe32(ape + 12)) + ((ReadLe32(ape + 20) & 0x80000000u) ? 32 : 0);
        if (size < 32 || size > end - start)
            break;
        end -= size;
    }
    return end;
}

// The longest a frame of the stream can be: its samples stored verbatim (a side channel takes a
// bit more), with headers.
int64_t LongestFrame(const StreamInfo& info) {
    if (info.maxFrame > 0)
        return info.maxFrame;
    return int64_t(info.maxBlock) * info.channels * (info.bits + 1) / 8 + 64 + 8 * info.channels;
}

// The sample at which the stream ends, from the last frame held whole in [start, end) that
// begins at or after reachStart; nothing when none is found.
std::optional<uint64_t> LastFrameEnd(FileBlocks& file, const StreamInfo& info, int64_t start,
                                     int64_t end, int64_t reachStart) {
    std::vector<unsigned char> chunk;
    int candidates = 0;
    constexpr size_t kLongestHeader = 16;
    for (int64_t chunkEnd = end; chunkEnd > std::max(start, reachStart);) {
        const int64_t chunkBytes = int64_t(chunkEnd == end ? kFirstChunk : kScanChunk);
        const int64_t chunkStart = std::max({start, reachStart, chunkEnd - chunkBytes});
        const int64_t readEnd = std::min(end, chunkEnd + int64_t(kLongestHeader));
        const unsigned char* bytes = file.At(chunkStart, size_t(readEnd - chunkStart));
        if (!bytes)
            return std::nullopt;
        chunk.assign(bytes, bytes + (readEnd - chunkStart));
        for (int64_t i = chunkEnd - chunkStart - 1; i >= 0; --i) {
            if (chunk[size_t(i)] != 0xFF)
                continue;
            std::optional<FrameHeader> h =
                ParseFrameHeader(&chunk[size_t(i)], chunk.size() - size_t(i), info);
            if (!h)
                continue;
            if (FrameIsWhole(file, chunkStart + i, end, LongestFrame(info)))
                return h->firstSample + h->blockSize;
            if (++candidates >= kMostCandidates)
                return std::nullopt;
        }
        chunkEnd = chunkStart;
    }
    return std::nullopt;
}

std::optional<FrameHeader> FrameAt(FileBlocks& file, const StreamInfo& info, int64_t offset,
                                   int64_t end) {
    const size_t room = size_t(std::min<int64_t>(end - offset, 16));
    const unsigned char* p = room > 0 ? file.At(offset, room) : nullptr;
    return p ? ParseFrameHeader(p, room, info) : std::nullopt;
}

int64_t MeasureFlac(FileBlocks& file) {
    if (!file.IsOpen())
        return 0;
    std::optional<std::pair<StreamInfo, int64_t>> metadata = ReadMetadata(file);
    if (!metadata)
        return 0;
    auto& [info, audioStart] = *metadata;
    if (audioStart >= file.Size())
        return 0;  // cut inside the metadata
    const int64_t end = SkipTrailingTags(file, audioStart);
    if (info.minBlock != info.maxBlock) {
        // A variable block size, or a damaged STREAMINFO: a fixed block size stream's frames
        // are numbered in blocks of its first frame's size.
        std::optional<FrameHeader> first = FrameAt(file, info, audioStart, end);
        if (first && first->firstSample == 0)
            info.fixedBlock = first->blockSize;
    }
    const int64_t reachStart = info.total > 0 ? end - kTailReach : audioStart;
    std::optional<uint64_t> last = LastFrameEnd(file, info, audioStart, end, reachStart);
    if (!last && !FrameAt(file, info, audioStart, end))
        return 0;  // not even the first frame fits STREAMINFO: it describes no stream here
    uint64_t samples = last ? *last : info.total;
    return SamplesToMilliseconds(int64_t(std::min<uint64_t>(samples, uint64_t(1) << 40)),
                                 info.rate);
}

}  // namespace

int64_t FlacLength(FileBlocks& file) {
    try {
        return MeasureFlac(file);
    } catch (...) {
        return 0;
    }
}

int64_t FlacLength(const std::string& path) {
    FileBlocks file(path);
    return FlacLength(file);
}
