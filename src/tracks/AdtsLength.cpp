#include <algorithm>

#include "tracks/FileBlocks.h"
#include "tracks/TagCopies.h"
#include "tracks/TrackLength.h"

// AAC in ADTS frames (.aac, and what a broadcast recorder writes): each frame's header names
// its size, its sample rate and its raw blocks of 1,024 samples, so the length is the sum of
// the whole frames' samples, as a decoder plays them (ADTS names no encoder delay). The first
// frame, after ID3v2 tags, must come within kLongestJunk bytes and be followed by another (or
// the end); the walk ends at the first byte that is not a frame of the stream (a tag at the
// end, a cut frame). A walk reads the whole file, in large blocks.

namespace {

constexpr int64_t kLongestJunk = 1024 * 1024;
constexpr size_t kWalkBlock = 256 * 1024;
constexpr int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                            22050, 16000, 12000, 11025, 8000,  7350};

struct AdtsHeader {
    int rateIndex = 0;
    int64_t size = 0;
    int blocks = 1;
};

std::optional<AdtsHeader> ParseHeader(const unsigned char* p) {
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0)
        return std::nullopt;
    AdtsHeader h;
    h.rateIndex = (p[2] >> 2) & 0x0F;
    h.size = int64_t(p[3] & 0x03) << 11 | int64_t(p[4]) << 3 | p[5] >> 5;
    h.blocks = (p[6] & 0x03) + 1;
    const int64_t header = (p[1] & 1) ? 7 : 9;  // a CRC follows unless absent
    if (h.rateIndex >= 13 || h.size < header)
        return std::nullopt;
    return h;
}

// The frame at offset, when it is one and the next one (or the end) follows it.
std::optional<AdtsHeader> FrameAt(FileBlocks& file, int64_t offset) {
    const unsigned char* p = file.At(offset, 7);
    std::optional<AdtsHeader> h = p ? ParseHeader(p) : std::nullopt;
    if (!h || h->size > file.Size() - offset)
        return std::nullopt;
    const int64_t next = offset + h->size;
    const unsigned char* q = file.Size() - next >= 7 ? file.At(next, 7) : nullptr;
    std::optional<AdtsHeader> after = q ? ParseHeader(q) : std::nullopt;
    if (next != file.Size() && (!after || after->rateIndex != h->rateIndex))
        return std::nullopt;
    return h;
}

int64_t MeasureAdts(FileBlocks& file) {
    const int64_t start = Id3v2TagsEnd(file, 0);
    file.SetBlockSize(kWalkBlock);
    std::optional<AdtsHeader> first;
    int64_t at = start;
    for (const int64_t limit = std::min(file.Size(), start + kLongestJunk); at < limit && !first;)
        if (!(first = FrameAt(file, at)))
            ++at;
    if (!first)
        return 0;
    int64_t samples = 0;
    while (const unsigned char* p = file.At(at, 7)) {
        std::optional<AdtsHeader> h = ParseHeader(p);
        if (!h || h->rateIndex != first->rateIndex || h->size > file.Size() - at)
            break;
        samples += 1024 * h->blocks;
        at += h->size;
    }
    return SamplesToMilliseconds(samples, kRates[first->rateIndex]);
}

}  // namespace

int64_t AdtsLength(FileBlocks& file) {
    try {
        return MeasureAdts(file);
    } catch (...) {
        return 0;
    }
}
