#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "files/FileIo.h"
#include "tracks/FileBlocks.h"
#include "tracks/TrackLength.h"

// Wave files (RIFF WAVE, and RF64/BW64 for files over 4 GB), measured as a player plays them:
// the audio is what the data chunk holds, as far as the file holds it.
//  - A file cut short (a copy or download that stopped) plays what is there.
//  - A header written to a pipe cannot be finished: its data size stays 0 or 0xFFFFFFFF, and
//    the audio runs to the end of the file.
//  - RF64/BW64 give their sizes in the ds64 chunk; a data size of 0xFFFFFFFF points there.
//  - PCM, float, A-law and mu-law (also as a WAVE_FORMAT_EXTENSIBLE subformat) are counted in
//    whole sample frames; other codings by the fact chunk's sample count, else by their byte
//    rate.
// Chunks are read by their headers only: a file of many gigabytes costs a few small reads.

namespace {

constexpr int kMostChunks = 4096;

uint32_t Le16(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Le32(const unsigned char* p) {
    return Le16(p) | Le16(p + 2) << 16;
}
uint64_t Le64(const unsigned char* p) {
    return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32;
}

// The file's bytes as the reader asks for them: a few small reads of chunk headers.
class WaveFile {
public:
    explicit WaveFile(FileBlocks& file) : file_(file) {}
    int64_t Size() const { return file_.Size(); }

    // count bytes at offset; false when the file ends before them.
    bool Read(int64_t offset, unsigned char* bytes, size_t count) {
        return file_.IsOpen() && offset >= 0 && offset + int64_t(count) <= Size() &&
               file_.Copy(offset, count, bytes);
    }

private:
    FileBlocks& file_;
};

struct Format {
    uint32_t tag = 0;  // the coding; for WAVE_FORMAT_EXTENSIBLE, its subformat's
    uint32_t rate = 0;
    uint32_t byteRate = 0;
    uint32_t blockAlign = 0;
};

// KSDATAFORMAT_SUBTYPE_* GUIDs carry the coding in their first two bytes, followed by one of
// these (the ordinary one and the ambisonic B-format one).
constexpr unsigned char kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr unsigned char kAmbisonicTail[14] = {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                              0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

std::optional<Format> ReadFormat(WaveFile& file, int64_t at, uint64_t size) {
    unsigned char bytes[40] = {};
    if (size < 16 || !file.Read(at, bytes, size_t(std::min<uint64_t>(size, sizeof bytes))))
        return std::nullopt;
    Format format{Le16(bytes), Le32(bytes + 4), Le32(bytes + 8), Le16(bytes + 12)};
    if (format.tag == 0xFFFE && size >= 40 && Le16(bytes + 16) >= 22) {
        const unsigned char* guid = bytes + 24;
        const bool known = std::memcmp(guid + 2, kSubtypeTail, 14) == 0 ||
                           std::memcmp(guid + 2, kAmbisonicTail, 14) == 0;
        format.tag = known ? Le16(guid) : 0;
    }
    return format;
}

// Codings whose every sample frame takes blockAlign bytes.
bool IsSampleCoding(uint32_t tag) {
    return tag == 1 || tag == 3 || tag == 6 || tag == 7;  // PCM, float, A-law, mu-law
}

// What the headers say; sizes of 0xFFFFFFFF in the RIFF chunks mean "see ds64".
struct Layout {
    std::optional<Format> format;
    std::optional<uint64_t> factSamples;
    int64_t dataStart = -1;
    uint64_t dataSize = 0;
    uint64_t ds64DataSize = 0;
    uint64_t ds64Samples = 0;
};

// Whether the bytes at offset look like the header of a chunk that ends within the file.
bool ChunkFollows(WaveFile& file, int64_t offset) {
    unsigned char header[8];
    if (!file.Read(offset, header, 8))
        return false;
    for (int i = 0; i < 4; ++i)
        if (header[i] < 0x20 || header[i] > 0x7E)
            return false;
    return offset + 8 + int64_t(Le32(header + 4)) <= file.Size();
}

// The size the data chunk names (from ds64 where it points there); nothing when the header
// was written to a pipe and its size never filled in. (A data chunk that is truly empty is
// followed by another chunk or by nothing.)
std::optional<uint64_t> NamedDataSize(WaveFile& file, const Layout& layout) {
    uint64_t size = layout.dataSize;
    if (size == 0xFFFFFFFF && layout.ds64DataSize > 0)
        size = layout.ds64DataSize;
    if (size == 0xFFFFFFFF || (size == 0 && !ChunkFollows(file, layout.dataStart)))
        return std::nullopt;
    return size;
}

int64_t Milliseconds(uint64_t samples, uint32_t rate) {
    if (rate == 0 || samples > uint64_t(INT64_MAX) / 1000)
        return 0;
    return int64_t((samples * 1000 + rate / 2) / rate);
}

int64_t LengthOf(WaveFile& file, const Layout& layout) {
    const Format& format = *layout.format;
    const uint64_t inFile = uint64_t(file.Size() - layout.dataStart);
    const std::optional<uint64_t> named = NamedDataSize(file, layout);
    const uint64_t bytes = std::min(named.value_or(inFile), inFile);
    if (IsSampleCoding(format.tag) && format.blockAlign > 0)
        return Milliseconds(bytes / format.blockAlign, format.rate);
    uint64_t samples = layout.ds64Samples > 0 ? layout.ds64Samples : layout.factSamples.value_or(0);
    if (samples > 0 && named && *named > bytes)  // cut short: the part that is there
        samples = uint64_t(double(samples) * double(bytes) / double(*named));
    if (samples > 0)
        return Milliseconds(samples, format.rate);
    if (format.byteRate == 0 || bytes > uint64_t(INT64_MAX) / 1000)
        return 0;
    return int64_t((bytes * 1000 + format.byteRate / 2) / format.byteRate);
}

// Reads the chunk headers from the first chunk on, until the data chunk and the format are
// known. False when the file is no wave file.
bool ReadLayout(WaveFile& file, bool rf64, Layout& layout) {
    int64_t at = 12;
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        unsigned char header[8];
        if (!file.Read(at, header, 8))
            break;
        const uint64_t size = Le32(header + 4);
        const int64_t body = at + 8;
        if (std::memcmp(header, "ds64", 4) == 0 && rf64) {
            unsigned char ds64[24];
            if (size >= 24 && file.Read(body, ds64, 24)) {
                layout.ds64DataSize = Le64(ds64 + 8);
                layout.ds64Samples = Le64(ds64 + 16);
            }
        } else if (std::memcmp(header, "fmt ", 4) == 0) {
            layout.format = ReadFormat(file, body, size);
        } else if (std::memcmp(header, "fact", 4) == 0) {
            unsigned char samples[4];
            if (size >= 4 && file.Read(body, samples, 4))
                layout.factSamples = Le32(samples);
        } else if (std::memcmp(header, "data", 4) == 0 && layout.dataStart < 0) {
            layout.dataStart = body;
            layout.dataSize = size;
            // The format usually comes first; where it comes after the audio, the audio's
            // size must be known to find it.
            if (layout.format || size == 0xFFFFFFFF || size == 0)
                break;
        }
        at = body + int64_t(size) + int64_t(size & 1);
    }
    return layout.format.has_value() && layout.dataStart >= 0;
}

}  // namespace

int64_t WaveLength(const std::string& path) {
    FileBlocks file(path);
    return WaveLength(file);
}

int64_t WaveLength(FileBlocks& blocks) {
    try {
        WaveFile file(blocks);
        unsigned char riff[12];
        if (!file.Read(0, riff, 12) || std::memcmp(riff + 8, "WAVE", 4) != 0)
            return 0;
        const bool rf64 = std::memcmp(riff, "RF64", 4) == 0 || std::memcmp(riff, "BW64", 4) == 0;
        if (!rf64 && std::memcmp(riff, "RIFF", 4) != 0)
            return 0;
        Layout layout;
        return ReadLayout(file, rf64, layout) ? LengthOf(file, layout) : 0;
    } catch (...) {
        return 0;
    }
}
