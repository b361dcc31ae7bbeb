#include <mpg123.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files/FileIo.h"
#include "tracks/FileBlocks.h"
#include "tracks/TrackLength.h"

// MPEG audio (layers I to III), measured from the frame headers without decoding: the length
// is the number of samples the frames decode to.
//  - Tags at either end are set aside first (ID3v2 at the start, several and with footers;
//    ID3v1, APEv2, Lyrics3 and an appended ID3v2 at the end): a cover picture is not audio.
//  - A Xing/Info header gives the frame count, less the encoder delay and padding that its
//    LAME tag names (what a gapless decoder plays).
//    The header holds only while the audio bytes are the ones it names: a download cut short
//    or a second file appended with cat is measured from its frames.
//  - A stream whose bitrate is the same at its head, at seven places spread over it and at its
//    end is measured from its size, with the frame size its encoder used (some never pad).
//  - Any other stream is walked frame header by frame header, the file read in large blocks.
//    Where frames of another stream come in (a few stray frames before the music), the stream
//    that holds most of the audio is the one measured.
// Only a free-format stream (no bitrate in its headers) is left to libmpg123's frame scan.
// The first frame must come within kLongestJunk bytes after the leading tags and the zero bytes
// around them (up to kLongestZeros each: players find a stream after the megabytes of zeros a
// damaged copy or a tagger left); a file with no audio there has no length, and nothing after
// that is read.

namespace {

constexpr size_t kHeadBlock = 64 * 1024;   // the tags and headers at the start
constexpr size_t kWalkBlock = 256 * 1024;  // a walk of every frame: fewer, larger reads
constexpr size_t kSampleBlock = 8 * 1024;
constexpr int64_t kLongestJunk = 2 * 1024 * 1024;
constexpr int64_t kLongestZeros = 32 * 1024 * 1024;  // around the leading tags
constexpr int kMostTags = 32;                        // at each end
constexpr int kSamplePlaces = 7;                     // at 1/8 ... 7/8 of the stream
constexpr int kFramesPerSample = 8;
constexpr int kFramesAtHead = 64;
constexpr int kFramesToConfirmSync = 3;  // consecutive frames that make a sync believable

struct FrameHeader {
    int version = 0;  // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;
    int bitrateIndex = 0;
    int sampleRate = 0;
    int channelMode = 0;
    bool crc = false;
    bool padded = false;
    int samples = 0;   // per frame
    int64_t size = 0;  // 0 for free format, whose frame size the header does not give
};

constexpr std::array<std::array<int, 15>, 5> kBitrates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 II, III
}};

std::optional<FrameHeader> ParseHeader(const unsigned char* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    int versionBits = (p[1] >> 3) & 3;
    int layerBits = (p[1] >> 1) & 3;
    int bitrateIndex = p[2] >> 4;
    int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    FrameHeader h;
    h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    h.layer = 4 - layerBits;
    h.bitrateIndex = bitrateIndex;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    h.sampleRate = kRates[rateIndex] / (h.version == 10 ? 1 : h.version == 20 ? 2 : 4);
    h.channelMode = p[3] >> 6;
    h.crc = !(p[1] & 1);
    h.samples = h.layer == 1 ? 384 : (h.layer == 3 && h.version != 10) ? 576 : 1152;
    bool padding = (p[2] >> 1) & 1;
    h.padded = padding;
    int table = h.version == 10 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    int64_t bitrate = kBitrates[table][bitrateIndex] * 1000L;
    if (h.layer == 1)
        h.size = (12 * bitrate / h.sampleRate + padding) * 4;
    else
        h.size = h.samples / 8 * bitrate / h.sampleRate + padding;
    return h;
}

// Frames of one stream: a decoder drops frames of another version, layer or sample rate.
bool SameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// The file, read through two blocks: a block of blockSize bytes is read, into the one used
// less lately, where a request falls outside both (so the tags at the end are read without
// losing the block at the start). Seeks only where the reads do not follow each other.
class Reader {
public:
    // Reads the file that file has open (and keeps open), by blocks of its own; where the file
    // is read from is not known.
    explicit Reader(FileBlocks& file) : file_(file.Handle()), blocks_(ThreadBlocks()) {
        blocks_[0].length = blocks_[1].length = 0;
        if (file_)
            size_ = file.Size();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool IsOpen() const { return file_ && size_ >= 0; }
    int64_t Size() const { return size_; }
    void SetBlockSize(size_t bytes) { blockSize_ = bytes; }

    // count bytes at offset, or nullptr where the file ends before them. Valid until the next
    // request.
    const unsigned char* At(int64_t offset, size_t count) {
        if (offset < 0 || offset + int64_t(count) > size_)
            return nullptr;
        if (!blocks_[used_].Holds(offset, count)) {
            if (blocks_[1 - used_].Holds(offset, count))
                used_ = 1 - used_;
            else if (used_ = 1 - used_;
                     !Load(offset, std::max(count, blockSize_)) || blocks_[used_].length < count)
                return nullptr;
        }
        return blocks_[used_].bytes.get() + (offset - blocks_[used_].start);
    }

    // The bytes held from offset on (a block is read when offset is not held); 0 at the end.
    size_t Held(int64_t offset, const unsigned char** bytes) {
        *bytes = At(offset, 1);
        const Block& block = blocks_[used_];
        return *bytes ? size_t(block.start + int64_t(block.length) - offset) : 0;
    }

private:
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        size_t capacity = 0;
        int64_t start = 0;
        size_t length = 0;
        bool Holds(int64_t offset, size_t count) const {
            return offset >= start && offset + int64_t(count) <= start + int64_t(length);
        }
    };
    // The blocks' memory stays with the thread from file to file: fresh memory for every file
    // cost more than reading it (each page faulted in anew).
    static Block* ThreadBlocks() {
        thread_local Block blocks[2];
        return blocks;
    }

    bool Load(int64_t offset, size_t count) {
        Block& block = blocks_[used_];
        // A walk asks for the block after the one it walked a little beyond its end: read on
        // from where the file is rather than seek.
        if (position_ >= 0 && offset > position_ && offset - position_ < int64_t(count) / 4) {
            count += size_t(offset - position_);
            offset = position_;
        }
        count = size_t(std::min<int64_t>(int64_t(count), size_ - offset));
        if (block.capacity < count) {
            // Room for the little more that reading on asks, so that the memory stays.
            block.capacity = count + count / 4;
            block.bytes.reset(new unsigned char[block.capacity]);  // read over, not cleared
        }
        block.length = 0;
        if (offset != position_ && !SeekFile(file_, offset)) {
            position_ = -1;
            return false;
        }
        block.start = offset;
        block.length = std::fread(block.bytes.get(), 1, count, file_);
        position_ = block.length == count ? offset + int64_t(count) : -1;
        return true;
    }

    std::FILE* file_;
    int64_t size_ = -1;
    int64_t position_ = -1;  // of the file, where known
    Block* blocks_;          // two
    int used_ = 0;
    size_t blockSize_ = kHeadBlock;
};

// The frame at offset, when it fits the stream of like (any stream when like is null), ends
// by end, and is followed by kFramesToConfirmSync - 1 more frames of its stream (or by the
// end): a false sync word in the audio or in a tag seldom passes that.
std::optional<FrameHeader> ConfirmedFrame(Reader& reader, int64_t offset, int64_t end,
                                          const FrameHeader* like) {
    std::optional<FrameHeader> first;
    for (int i = 0; i < kFramesToConfirmSync; ++i) {
        if (first && offset == end)
            break;
        const unsigned char* p = offset + 4 <= end ? reader.At(offset, 4) : nullptr;
        std::optional<FrameHeader> h = p ? ParseHeader(p) : std::nullopt;
        if (!h || h->size == 0 || offset + h->size > end || (like && !SameStream(*h, *like)) ||
            (first && !SameStream(*h, *first)))
            return std::nullopt;
        if (!first)
            first = h;
        offset += h->size;
    }
    return first;
}

// The first confirmed frame that starts in [from, limit).
std::optional<int64_t> FindFrame(Reader& reader, int64_t from, int64_t limit, int64_t end,
                                 const FrameHeader* like) {
    for (int64_t at = from; at < limit;) {
        const unsigned char* bytes = nullptr;
        size_t held = std::min<int64_t>(reader.Held(at, &bytes), limit - at);
        if (held == 0)
            return std::nullopt;
        auto* sync = static_cast<const unsigned char*>(std::memchr(bytes, 0xFF, held));
        if (!sync) {
            at += int64_t(held);
            continue;
        }
        at += sync - bytes;
        if (ConfirmedFrame(reader, at, end, like))
            return at;
        ++at;
    }
    return std::nullopt;
}

int64_t Syncsafe(const unsigned char* p) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80)
        return -1;
    return int64_t(p[0]) << 21 | int64_t(p[1]) << 14 | int64_t(p[2]) << 7 | int64_t(p[3]);
}

uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool Is(const unsigned char* p, const char* text) {
    return p && std::memcmp(p, text, std::strlen(text)) == 0;
}

// The size of the ID3v2 tag at p (10 bytes), footer included; 0 when there is none.
int64_t Id3v2Size(const unsigned char* p, const char* magic) {
    if (!Is(p, magic) || p[3] == 0xFF || p[4] == 0xFF)
        return 0;
    int64_t size = Syncsafe(p + 6);
    return size < 0 ? 0 : 10 + size + ((p[5] & 0x10) ? 10 : 0);
}

// Where the zero bytes from at end, looking at most kLongestZeros of them.
int64_t SkipZeros(Reader& reader, int64_t at) {
    const int64_t lastZero = at + kLongestZeros;
    const unsigned char* bytes = nullptr;
    for (size_t held; at < lastZero && (held = reader.Held(at, &bytes)) > 0 && bytes[0] == 0;) {
        size_t zeros = 0;
        while (zeros < held && bytes[zeros] == 0)
            ++zeros;
        at += int64_t(zeros);
    }
    return at;
}

// Where the audio may start: after the ID3v2 tags at the start of the file, and after the
// zero bytes that some taggers leave between and after tags outside the tags' sizes, or that
// a damaged copy holds before the stream.
int64_t SkipLeadingTags(Reader& reader) {
    int64_t at = 0;
    for (int tags = 0; tags < kMostTags; ++tags) {
        at = SkipZeros(reader, at);
        int64_t size = Id3v2Size(reader.At(at, 10), "ID3");
        if (size == 0)
            return at;
        at += size;
    }
    return at;
}

// The size of the tag that ends at end (after start), or 0.
int64_t TrailingTagSize(Reader& reader, int64_t start, int64_t end) {
    const int64_t room = end - start;
    auto at = [&](int64_t back, size_t count) {
        return back <= room ? reader.At(end - back, count) : nullptr;
    };
    if (Is(at(128, 3), "TAG"))  // ID3v1
        return 128;
    if (const unsigned char* ape = at(32, 32); Is(ape, "APETAGEX")) {
        int64_t size = Le32(ape + 12) + ((Le32(ape + 20) & 0x80000000u) ? 32 : 0);
        if (size >= 32 && size <= room)
            return size;
    }
    if (Is(at(9, 9), "LYRICS200")) {  // Lyrics3 v2: six digits give the size before them
        const unsigned char* digits = at(15, 6);
        int64_t size = digits ? 0 : -1;
        for (int i = 0; digits && i < 6 && size >= 0; ++i)
            size = digits[i] >= '0' && digits[i] <= '9' ? size * 10 + (digits[i] - '0') : -1;
        if (size > 0 && Is(at(size + 15, 11), "LYRICSBEGIN"))
            return size + 15;
    }
    if (Is(at(9, 9), "LYRICSEND")) {  // Lyrics3 v1: at most 5100 bytes of lyrics
        const int64_t window = std::min<int64_t>(room, 5100 + 20);
        const unsigned char* bytes = at(window, size_t(window));
        for (int64_t i = window - 20; bytes && i >= 0; --i)
            if (Is(bytes + i, "LYRICSBEGIN"))
                return window - i;
    }
    if (const unsigned char* footer = at(10, 10); Id3v2Size(footer, "3DI") > 0) {
        int64_t size = Syncsafe(footer + 6) + 20;  // header, frames, footer
        if (size <= room && Is(at(size, 3), "ID3"))
            return size;
    }
    return 0;
}

// Where the audio ends: before the tags at the end of the file.
int64_t SkipTrailingTags(Reader& reader, int64_t start) {
    int64_t end = reader.Size();
    reader.At(std::max(start, end - int64_t(kSampleBlock)), 1);  // one read for the usual tags
    for (int tags = 0; tags < kMostTags; ++tags) {
        int64_t size = TrailingTagSize(reader, start, end);
        if (size == 0)
            break;
        end -= size;
    }
    return end;
}

// A Xing/Info header in a layer III stream's first frame: the frame is no audio, and it
// names the stream's frame count and bytes, and (in a LAME tag) the encoder's delay and
// padding in samples.
struct InfoHeader {
    int64_t frames = 0;
    int64_t bytes = 0;
    int64_t delay = 0;
    int64_t padding = 0;
};

InfoHeader ParseInfoHeader(const unsigned char* frame, int64_t at, int64_t size) {
    InfoHeader info;
    uint32_t flags = Be32(frame + at + 4);
    at += 8;
    if ((flags & 1) && at + 4 <= size)
        info.frames = Be32(frame + at);
    at += (flags & 1) ? 4 : 0;
    if ((flags & 2) && at + 4 <= size)
        info.bytes = Be32(frame + at);
    at += ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (at + 24 <= size && frame[at] != 0) {  // LAME tag: encoder, ..., delay and padding
        const unsigned char* gap = frame + at + 21;
        info.delay = gap[0] << 4 | gap[1] >> 4;
        info.padding = (gap[1] & 0x0F) << 8 | gap[2];
    }
    return info;
}

std::optional<InfoHeader> ReadInfoHeader(Reader& reader, int64_t offset, const FrameHeader& h) {
    if (h.layer != 3)
        return std::nullopt;
    const unsigned char* frame = reader.At(offset, size_t(h.size));
    if (!frame)
        return std::nullopt;
    bool mono = h.channelMode == 3;
    const int64_t sideInfo = h.version == 10 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    // The tag follows the side information. LAME puts it there as if the frame had no CRC even
    // when it has one; the layout of the standard has the CRC first. Either is taken.
    for (int64_t at : {4 + sideInfo, 6 + sideInfo}) {
        if (at + 8 <= h.size && (Is(frame + at, "Xing") || Is(frame + at, "Info")))
            return ParseInfoHeader(frame, at, h.size);
        if (!h.crc)
            break;
    }
    return std::nullopt;
}

// The header's counts hold only while the audio takes the bytes it names, within a frame: a
// download cut short, or a second file appended with cat, has other frames than it counts.
bool InfoHolds(const InfoHeader& info, const FrameHeader& h, int64_t audioBytes) {
    return info.frames > 0 && info.bytes > 0 && std::abs(audioBytes - info.bytes) < h.size;
}

// The frames walked by WalkChain: whether they kept like's bitrate, and how many were padded.
struct ChainWalk {
    bool constant = true;
    int64_t frames = 0;
    int64_t padded = 0;
};

// Walks up to maxFrames frames of like's stream from offset; returns where the walk stopped.
int64_t WalkChain(Reader& reader, const FrameHeader& like, int64_t offset, int64_t end,
                  int maxFrames, ChainWalk& walk) {
    for (int i = 0; i < maxFrames && offset + 4 <= end; ++i) {
        const unsigned char* p = reader.At(offset, 4);
        std::optional<FrameHeader> h = p ? ParseHeader(p) : std::nullopt;
        if (!h || h->size == 0 || offset + h->size > end || !SameStream(*h, like))
            break;
        walk.constant = walk.constant && h->bitrateIndex == like.bitrateIndex;
        ++walk.frames;
        walk.padded += h->padded;
        offset += h->size;
    }
    return offset;
}

// The average frame size of a constant bitrate stream. Encoders that pad set the padding bit
// so that the frames average the exact size; some never pad (twolame by default) and some
// pad every frame, which the frames walked show.
double AverageFrameBytes(const FrameHeader& first, const ChainWalk& walk) {
    const int slot = first.layer == 1 ? 4 : 1;
    const int table = first.version == 10 ? first.layer - 1 : (first.layer == 1 ? 3 : 4);
    const double exact = double(first.samples) / 8 * kBitrates[table][first.bitrateIndex] * 1000.0 /
                         first.sampleRate;
    const double unpadded = double(first.size - (first.padded ? slot : 0));
    // How many padded frames an encoder that pads would have written among those walked;
    // below a few, what was seen tells nothing.
    const double expected = (exact - unpadded) / slot * double(walk.frames);
    if (walk.padded == 0 && expected >= 3)
        return unpadded;
    if (walk.padded == walk.frames && double(walk.frames) - expected >= 3)
        return unpadded + slot;
    return exact;
}

// The frames of a stream whose bitrate is the same at its head, at places spread over it and
// at its end, counted from its size; nothing when the bitrate varies, when a place holds no
// frame or a frame of another stream, or when the end holds none of the stream.
std::optional<int64_t> ConstantBitrateFrames(Reader& reader, const FrameHeader& first,
                                             int64_t start, int64_t end) {
    ChainWalk walk;
    WalkChain(reader, first, start, end, kFramesAtHead, walk);
    reader.SetBlockSize(kSampleBlock);
    const int64_t length = end - start;
    for (int i = 1; i <= kSamplePlaces && walk.constant; ++i) {
        int64_t place = start + length / (kSamplePlaces + 1) * i;
        std::optional<int64_t> at =
            FindFrame(reader, place, place + int64_t(kSampleBlock), end, nullptr);
        if (at && SameStream(*ParseHeader(reader.At(*at, 4)), first))
            WalkChain(reader, first, *at, end, kFramesPerSample, walk);
        else
            walk.constant = false;
    }
    // The stream ends with the last whole frame: a cut frame or junk after it is no audio.
    int64_t place = std::max(start, end - int64_t(kSampleBlock));
    std::optional<int64_t> last =
        walk.constant ? FindFrame(reader, place, end, end, &first) : std::nullopt;
    if (last)
        end = WalkChain(reader, first, *last, end, INT32_MAX, walk);
    reader.SetBlockSize(kHeadBlock);
    if (!walk.constant || !last || first.bitrateIndex == 0)
        return std::nullopt;  // free format has no bitrate to count from: walked
    return int64_t(double(end - start) / AverageFrameBytes(first, walk) + 0.5);
}

// The frames of one stream met in a walk, and where its first frame was.
struct StreamCount {
    FrameHeader stream;
    int64_t firstFrame = 0;
    int64_t frames = 0;
    int64_t bytes = 0;
};

// The frame headers of one stream, told apart and sized from the header's bytes by a mask
// and a table: a walk over thousands of frames does little more than read the file.
class StreamShape {
public:
    explicit StreamShape(const unsigned char* header) : versionLayer_(header[1] & 0xFE) {
        const int rate = header[2] & 0x0C;
        unsigned char p[4] = {0xFF, versionLayer_, 0, header[3]};
        for (int third = 0; third < 256; ++third) {  // bitrate, sample rate, padding, private
            p[2] = (unsigned char)third;
            std::optional<FrameHeader> h = (third & 0x0C) == rate ? ParseHeader(p) : std::nullopt;
            sizes_[third] = h ? int32_t(h->size) : 0;  // 0: another stream, free format
        }
    }
    // The size of the frame at p when it is one of this stream's, else 0.
    int64_t SizeAt(const unsigned char* p) const {
        if (p[0] != 0xFF || (p[1] & 0xFE) != versionLayer_)
            return 0;
        return sizes_[p[2]];
    }

private:
    unsigned char versionLayer_;
    int32_t sizes_[256];
};

// Where a chain of three frames of shape's stream, within limit, starts at or after from and
// before searchEnd; nothing when none does.
std::optional<int64_t> ChainStart(const unsigned char* bytes, int64_t from, int64_t searchEnd,
                                  int64_t limit, const StreamShape& shape) {
    for (int64_t at = from; at < searchEnd && at + 4 <= limit; ++at) {
        int64_t next = at;
        int frames = 0;
        for (int64_t size;
             frames < 3 && next + 4 <= limit && (size = shape.SizeAt(bytes + next)) > 0;
             next += size)
            ++frames;
        if (frames == 3)
            return at;
    }
    return std::nullopt;
}

// Walks the frames of shape's stream that follow each other from at, as long as the block
// held reaches; adds them to count and gives where the walk stopped.
//
// Each frame's place depends on the size of the one before it, so a single walk waits for one
// memory read after another. Once a first stretch shows the stream going on, the rest of the
// block is walked as kPieces pieces at once, each from a frame found near its start; a piece
// counts only where the walk of the piece before it ends exactly on that frame (else what
// follows is walked again, one frame after another).
int64_t WalkHeld(Reader& reader, const StreamShape& shape, int64_t at, int64_t end,
                 StreamCount& count) {
    constexpr int kPieces = 4;
    constexpr int64_t kFirstStretch = 64;     // frames
    constexpr int64_t kLongestSearch = 4096;  // bytes, for a piece's first frame
    const unsigned char* bytes = nullptr;
    const int64_t held = std::min<int64_t>(int64_t(reader.Held(at, &bytes)), end - at);
    const int64_t room = end - at;
    int64_t start[kPieces + 1] = {0};
    int64_t place[kPieces] = {0}, stop[kPieces] = {held - 3}, frames[kPieces] = {};
    auto step = [&](int c) {
        const int64_t size = place[c] < stop[c] ? shape.SizeAt(bytes + place[c]) : 0;
        if (size == 0 || place[c] + size > room)
            return false;
        place[c] += size;
        ++frames[c];
        return true;
    };
    int pieces = 1;
    if (held >= 16 * kLongestSearch) {
        while (frames[0] < kFirstStretch && step(0)) {
        }
        for (int c = 1; c < kPieces && frames[0] == kFirstStretch; ++c) {
            const int64_t from = std::max(place[0], held / kPieces * c);
            std::optional<int64_t> first =
                ChainStart(bytes, from, from + kLongestSearch, held, shape);
            if (!first || *first <= start[pieces - 1])
                break;
            start[pieces++] = *first;
        }
    }
    start[pieces] = held;
    for (int c = 0; c < pieces; ++c) {
        place[c] = std::max(place[c], start[c]);
        stop[c] = std::min(start[c + 1], held - 3);
    }
    if (pieces == kPieces) {  // side by side while every piece goes on
        for (bool all = true; all;)
            for (int c = 0; c < kPieces; ++c)
                all = step(c) && all;
    }
    for (int c = 0; c < pieces; ++c)
        while (step(c)) {
        }
    int64_t i = 0;
    for (int c = 0; c < pieces; ++c) {
        count.frames += frames[c];
        i = place[c];
        if (c + 1 < pieces && place[c] != start[c + 1])
            break;  // the next piece started on no frame of this walk
    }
    count.bytes += i;
    return at + i;
}

// Walks every frame header from at to end. Where the next header is not where the frame
// before it ends, looks for the next confirmed frame (a decoder resyncs so too); a frame of
// another stream counts once it is confirmed. Gives the frames of each stream met.
std::vector<StreamCount> CountFrames(Reader& reader, const FrameHeader& first, int64_t at,
                                     int64_t end) {
    std::vector<StreamCount> counts{{first, at}};
    size_t current = 0;
    std::optional<StreamShape> shape;
    reader.SetBlockSize(kWalkBlock);
    while (at + 4 <= end) {
        if (shape) {
            const int64_t walked = WalkHeld(reader, *shape, at, end, counts[current]);
            if (walked != at) {
                at = walked;
                continue;  // on to the next block
            }
        }
        const unsigned char* p = reader.At(at, 4);
        std::optional<FrameHeader> h = p ? ParseHeader(p) : std::nullopt;
        const bool same = h && SameStream(*h, counts[current].stream);
        if (h && h->size > 0 && (same || ConfirmedFrame(reader, at, end, nullptr))) {
            if (at + h->size > end)
                break;  // a cut last frame does not play
            if (!same) {
                auto known = std::find_if(counts.begin(), counts.end(),
                                          [&](const auto& c) { return SameStream(c.stream, *h); });
                if (known == counts.end())
                    known = counts.insert(counts.end(), {*h, at});
                current = size_t(known - counts.begin());
            }
            shape.emplace(reader.At(at, 4));
            ++counts[current].frames;
            counts[current].bytes += h->size;
            at += h->size;
            continue;
        }
        std::optional<int64_t> next = FindFrame(reader, at + 1, end, end, nullptr);
        if (!next)
            break;
        at = *next;
    }
    return counts;
}

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// libmpg123's frame scan, for the free-format stream that the headers cannot measure.
int64_t ScanFreeFormat(std::FILE* file) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    Handle stream(mpg123_new(nullptr, &error));
    if (!stream)
        return 0;
    mpg123_param(stream.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // Read through the descriptor of the file open already, from its start; libmpg123 leaves
    // it open.
    if (!file || !SeekFile(file, 0) || mpg123_open_fd(stream.get(), fileno(file)) != MPG123_OK ||
        mpg123_getformat(stream.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        mpg123_scan(stream.get()) != MPG123_OK)
        return 0;
    off_t samples = mpg123_length(stream.get());
    return samples > 0 ? (int64_t(samples) * 1000 + rate / 2) / rate : 0;
}

bool FreeFormatAt(Reader& reader, int64_t start, int64_t end) {
    for (int64_t at = start; at < std::min(end, start + 4096) - 4; ++at) {
        const unsigned char* p = reader.At(at, 4);
        if (std::optional<FrameHeader> h = p ? ParseHeader(p) : std::nullopt)
            return h->bitrateIndex == 0;
    }
    return false;
}

int64_t Milliseconds(int64_t samples, int rate) {
    return samples > 0 ? (samples * 1000 + rate / 2) / rate : 0;
}

// What a gapless decoder leaves out at the start of a stream whose LAME tag names the encoder's
// delay: that delay and the decoder's own (528 + 1 samples in libmpg123 and ffmpeg alike). The
// padding the tag names belongs to the end of the stream it counted, so where its counts do
// not hold (cut, or another stream appended), only the start is taken off.
int64_t GaplessStart(int64_t delay) {
    return delay > 0 ? delay + 529 : 0;
}

// A length, or the first frame of another stream that holds more of the file's audio than
// the one measured.
struct Measured {
    int64_t ms = 0;
    std::optional<int64_t> otherStream = std::nullopt;
};

// The stream whose first frame is at first, up to end. When decided, the stream is measured
// even where another one holds more of the audio.
Measured MeasureFrom(Reader& reader, int64_t first, int64_t end, bool decided) {
    const FrameHeader header = *ParseHeader(reader.At(first, 4));
    int64_t audio = first;
    int64_t delay = 0;
    if (std::optional<InfoHeader> info = ReadInfoHeader(reader, first, header)) {
        if (InfoHolds(*info, header, end - first))
            return {Milliseconds(info->frames * header.samples - info->delay - info->padding,
                                 header.sampleRate)};
        audio += header.size;
        delay = GaplessStart(info->delay);
    }
    std::optional<int64_t> audioStart = FindFrame(reader, audio, end, end, nullptr);
    if (!audioStart)
        return {};
    const FrameHeader stream = *ParseHeader(reader.At(*audioStart, 4));
    if (!SameStream(stream, header)) {  // stray frames before the music
        if (!decided)
            return {0, *audioStart};
        delay = 0;
    }
    if (std::optional<int64_t> frames = ConstantBitrateFrames(reader, stream, *audioStart, end))
        return {Milliseconds(*frames * stream.samples - delay, stream.sampleRate)};
    std::vector<StreamCount> counts = CountFrames(reader, stream, *audioStart, end);
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.bytes < b.bytes; });
    if (!decided && most != counts.begin())
        return {0, most->firstFrame};
    return {Milliseconds(counts[0].frames * stream.samples - delay, stream.sampleRate)};
}

int64_t MeasureStream(FileBlocks& file) {
    Reader reader(file);
    if (!reader.IsOpen())
        return 0;
    const int64_t start = SkipLeadingTags(reader);
    const int64_t end = SkipTrailingTags(reader, start);
    std::optional<int64_t> first =
        FindFrame(reader, start, std::min(end, start + kLongestJunk), end, nullptr);
    if (!first)
        return FreeFormatAt(reader, start, end) ? ScanFreeFormat(file.Handle()) : 0;
    Measured measured = MeasureFrom(reader, *first, end, false);
    if (measured.otherStream)
        measured = MeasureFrom(reader, *measured.otherStream, end, true);
    return measured.ms;
}

}  // namespace

int64_t MpegLength(FileBlocks& file) {
    try {
        return MeasureStream(file);
    } catch (...) {
        return 0;
    }
}

int64_t MpegLength(const std::string& path) {
    FileBlocks file(path);
    return MpegLength(file);
}
