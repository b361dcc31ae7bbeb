#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tracks/FileBlocks.h"
#include "tracks/OggPages.h"
#include "tracks/TrackLength.h"

// Ogg files (Vorbis, Opus, or FLAC in Ogg), measured from the granule positions of their
// pages without decoding:
//  - The pages at the head give the stream's kind, its rate and, for Opus, the pre-skip; the
//    first page that completes audio packets gives the granule of the stream's first sample
//    (its granule less the samples of those packets: a stream cut out of a longer one, such
//    as a recorded broadcast, does not start at 0). Comment packets, cover pictures in them
//    included, are counted by their pages' lacing values and not read.
//  - The last whole page of the stream, found backwards from the end of the file with its
//    CRC checked, gives the granule of the stream's last sample: a cut file plays up to its
//    last whole page, which is where its length ends.
//  - A file whose last page belongs to another stream holds several streams one after another
//    (a chained file) or side by side: then every page is walked, and the lengths of the
//    links' first audio streams are added up.
// The length is (last granule - first granule - pre-skip) at the stream's rate (Opus: 48 kHz).

namespace {

constexpr int kMostHeadPages = 4096;
constexpr size_t kFirstChunk = 16 * 1024;
constexpr size_t kScanChunk = 64 * 1024;
constexpr int64_t kTailReach = 1024 * 1024;  // beyond that, the file is walked
constexpr size_t kKeptHead = 64;             // of each packet that is read
constexpr size_t kKeptSetupTail = 512;       // of a Vorbis setup header: its modes
constexpr size_t kMostStreamsInLink = 64;
// Places that look like a page and are none, checked before a search gives up: a damaged file
// full of false capture patterns costs a bounded time.
constexpr int kMostFalsePages = 4096;

enum class Codec { Unknown, Vorbis, Opus, Flac };

// The page checksum (CRC-32, polynomial 0x04C11DB7, most significant bit first), eight bytes
// at a step: every page that counts is checked, and a page can hold 64 kB.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        tables[0][i] = crc;
    }
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] << 8) ^ tables[0][tables[k - 1][i] >> 24];
    return tables;
}

uint32_t OggCrc(uint32_t crc, const unsigned char* p, size_t count) {
    static constexpr CrcTables kTables = MakeCrcTables();
    for (; count >= 8; p += 8, count -= 8) {
        const uint32_t a = crc ^ ReadBe32(p), b = ReadBe32(p + 4);
        crc = kTables[7][a >> 24] ^ kTables[6][(a >> 16) & 0xFF] ^ kTables[5][(a >> 8) & 0xFF] ^
              kTables[4][a & 0xFF] ^ kTables[3][b >> 24] ^ kTables[2][(b >> 16) & 0xFF] ^
              kTables[1][(b >> 8) & 0xFF] ^ kTables[0][b & 0xFF];
    }
    for (; count > 0; ++p, --count)
        crc = (crc << 8) ^ kTables[0][(crc >> 24) ^ *p];
    return crc;
}

// The page's bytes when its CRC is right; nullptr otherwise. Valid until the next read.
const unsigned char* SoundPage(FileBlocks& file, const Page& page) {
    const unsigned char* p = file.At(page.offset, size_t(page.size));
    if (!p)
        return nullptr;
    static constexpr unsigned char kZeros[4] = {};
    uint32_t crc = OggCrc(0, p, 22);
    crc = OggCrc(crc, kZeros, 4);
    crc = OggCrc(crc, p + 26, size_t(page.size) - 26);
    return crc == ReadLe32(p + 22) ? p : nullptr;
}

int ILog(uint32_t value) {
    int bits = 0;
    for (; value; value >>= 1)
        ++bits;
    return bits;
}

// The block flags of a Vorbis stream's modes, from the end of its setup header. The modes are
// the last fields before the framing bit, 41 bits each with 32 of them zero, after a 6-bit
// count: read backwards, the most modes that look sound and match the count before them.
std::vector<bool> VorbisModes(const std::string& tail) {
    auto bit = [&](size_t at) { return (uint8_t(tail[at / 8]) >> (at % 8)) & 1; };
    auto bits = [&](size_t at, int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= uint32_t(bit(at + size_t(i))) << i;
        return value;
    };
    if (tail.empty() || tail.back() == 0)
        return {};
    const size_t framing = (tail.size() - 1) * 8 + size_t(ILog(uint8_t(tail.back()))) - 1;
    size_t found = 0;
    for (size_t modes = 1; modes <= 64 && framing >= 41 * modes + 6; ++modes) {
        const size_t mode = framing - 41 * modes;
        if (bits(mode + 1, 16) != 0 || bits(mode + 17, 16) != 0 || bits(mode + 33, 8) > 63)
            break;
        if (bits(mode - 6, 6) + 1 == modes)
            found = modes;
    }
    std::vector<bool> longBlocks(found);
    for (size_t i = 0; i < found; ++i)
        longBlocks[i] = bit(framing - 41 * (found - i));
    return longBlocks;
}

// Samples in an Opus packet, from its table of contents.
int64_t OpusPacketSamples(const std::string& packet) {
    static constexpr int kSilk[4] = {480, 960, 1920, 2880};
    static constexpr int kCelt[4] = {120, 240, 480, 960};
    if (packet.empty())
        return 0;
    const int config = uint8_t(packet[0]) >> 3;
    const int frame = config < 12   ? kSilk[config % 4]
                      : config < 16 ? (config % 2 ? 960 : 480)
                                    : kCelt[config % 4];
    const int code = uint8_t(packet[0]) & 3;
    int frames = code == 0 ? 1 : code < 3 ? 2 : packet.size() > 1 ? uint8_t(packet[1]) & 0x3F : 0;
    return std::min(int64_t(frames) * frame, int64_t(5760));
}

// One logical stream, fed its pages in order: learns its kind and rate from its first packet
// and where it starts from its first audio page.
class LogicalStream {
public:
    explicit LogicalStream(uint32_t serial) : serial_(serial) {}

    uint32_t Serial() const { return serial_; }
    Codec Kind() const { return codec_; }
    bool StartKnown() const { return startKnown_; }
    void SetLastGranule(int64_t granule) { lastGranule_ = granule; }

    // Reads what the stream still needs from the page.
    enum class Taken {
        Read,
        Damaged,  // its bytes were needed and are damaged: the page is lost
        Broken,   // a header of the stream was lost: nothing of it can be decoded
    };
    Taken Take(FileBlocks& file, const Page& page);

    // The stream's length, ending at its last granule; nothing when it is no audio or has none.
    std::optional<int64_t> Milliseconds() const {
        if (codec_ == Codec::Unknown || broken_ || lastGranule_ < 0)
            return std::nullopt;
        // Both granules come from the file: the samples between them are counted only when
        // the last is past the first.
        const int64_t start = startKnown_ ? start_ : 0;
        if (lastGranule_ - start <= preSkip_)
            return 0;
        return SamplesToMilliseconds(lastGranule_ - start - preSkip_, rate_);
    }

private:
    bool Wants(int64_t packet) const {
        return packet == 0 || (codec_ == Codec::Vorbis && packet == 2) ||
               (packet >= headers_ && !startKnown_ && codec_ != Codec::Flac &&
                codec_ != Codec::Unknown);
    }
    void Append(const unsigned char* bytes, size_t count);
    void Lose();
    void Finish();  // the packet being read is complete
    void Identify();

    uint32_t serial_;
    Codec codec_ = Codec::Unknown;
    int64_t rate_ = 0;
    int64_t preSkip_ = 0;
    int64_t headers_ = 1;
    std::array<int64_t, 2> blockSizes_{};
    std::vector<bool> modes_;
    int64_t packet_ = 0;  // the index of the packet being read
    std::string head_;    // its first bytes
    std::string tail_;    // the last bytes of a Vorbis setup header
    int64_t audioSamples_ = 0;
    int previousBlock_ = -1;
    bool startKnown_ = false;
    int64_t start_ = 0;
    int64_t lastGranule_ = -1;
    std::optional<uint32_t> nextSequence_;
    bool lost_ = false;    // the packet being read lost its start with a damaged or missing page
    bool broken_ = false;  // its headers were lost: nothing of it can be decoded
};

LogicalStream::Taken LogicalStream::Take(FileBlocks& file, const Page& page) {
    // Which packets have bytes on this page: read them only when one of those is wanted.
    bool wanted = false;
    int64_t packet = packet_;
    for (int i = 0; i < page.segments && !wanted; ++i) {
        wanted = Wants(packet);
        packet += page.lacing[size_t(i)] < 255;
    }
    const unsigned char* bytes = wanted ? SoundPage(file, page) : nullptr;
    const bool missed = nextSequence_ && page.sequence != *nextSequence_;
    nextSequence_ = page.sequence + 1;
    if (missed || (wanted && !bytes)) {
        // Packets were lost, as a decoder loses them: they do not count, and the decoder
        // starts anew with the next whole packet. Lost headers leave nothing to decode.
        if (packet_ < headers_ || codec_ == Codec::Unknown) {
            broken_ = true;
            return Taken::Broken;
        }
        Lose();
        if (!bytes)
            return Taken::Damaged;
    }
    if (!page.Continued())
        lost_ = false;  // the packet before ended with its page: a new one begins here
    if (!page.Continued() || lost_) {
        head_.clear();
        tail_.clear();
    }
    const unsigned char* body = bytes ? bytes + kPageHeader + page.segments : nullptr;
    int64_t completedAudio = 0;
    for (int i = 0, at = 0; i < page.segments; at += page.lacing[size_t(i)], ++i) {
        if (body && Wants(packet_))
            Append(body + at, page.lacing[size_t(i)]);
        if (page.lacing[size_t(i)] < 255) {
            completedAudio += packet_ >= headers_;
            Finish();
        }
    }
    if (!startKnown_ && codec_ != Codec::Unknown && completedAudio > 0 && page.granule >= 0) {
        // Vorbis without readable modes cannot count its first samples: taken to start at 0.
        const bool counted = codec_ == Codec::Opus || (codec_ == Codec::Vorbis && !modes_.empty());
        start_ = counted ? std::max<int64_t>(0, page.granule - audioSamples_) : 0;
        startKnown_ = true;
    }
    if (page.granule >= 0 && codec_ != Codec::Unknown)
        lastGranule_ = page.granule;
    return Taken::Read;
}

void LogicalStream::Lose() {
    lost_ = true;
    head_.clear();
    tail_.clear();
    previousBlock_ = -1;
}

void LogicalStream::Append(const unsigned char* bytes, size_t count) {
    if (head_.size() < kKeptHead)
        head_.append(reinterpret_cast<const char*>(bytes),
                     std::min(count, kKeptHead - head_.size()));
    if (codec_ == Codec::Vorbis && packet_ == 2) {
        tail_.append(reinterpret_cast<const char*>(bytes), count);
        if (tail_.size() > kKeptSetupTail)
            tail_.erase(0, tail_.size() - kKeptSetupTail);
    }
}

void LogicalStream::Finish() {
    if (lost_)
        lost_ = false;  // the rest of a lost packet: a decoder passes over it
    else if (packet_ == 0)
        Identify();
    else if (codec_ == Codec::Vorbis && packet_ == 2)
        modes_ = VorbisModes(tail_);
    else if (packet_ >= headers_ && !startKnown_ && codec_ == Codec::Opus)
        audioSamples_ += OpusPacketSamples(head_);
    else if (packet_ >= headers_ && !startKnown_ && codec_ == Codec::Vorbis && !modes_.empty() &&
             !head_.empty() && (head_[0] & 1) == 0) {
        const size_t mode =
            (uint8_t(head_[0]) >> 1) & ((1u << ILog(uint32_t(modes_.size() - 1))) - 1);
        if (mode < modes_.size()) {  // a decoder passes over a packet of no mode
            const int block = modes_[mode] ? 1 : 0;
            if (previousBlock_ >= 0)
                audioSamples_ +=
                    blockSizes_[size_t(previousBlock_)] / 4 + blockSizes_[size_t(block)] / 4;
            previousBlock_ = block;
        }
    }
    ++packet_;
    head_.clear();
    tail_.clear();
}

void LogicalStream::Identify() {
    const auto* p = reinterpret_cast<const unsigned char*>(head_.data());
    const size_t size = head_.size();
    if (size >= 30 && std::memcmp(p, "\x01vorbis", 7) == 0 && ReadLe32(p + 7) == 0 && p[11] > 0) {
        blockSizes_ = {int64_t(1) << (p[28] & 0x0F), int64_t(1) << (p[28] >> 4)};
        if (blockSizes_[0] >= 64 && blockSizes_[0] <= blockSizes_[1] && blockSizes_[1] <= 8192) {
            codec_ = Codec::Vorbis;
            rate_ = ReadLe32(p + 12);
            headers_ = 3;
        }
    } else if (size >= 19 && std::memcmp(p, "OpusHead", 8) == 0 && (p[8] >> 4) == 0 && p[9] > 0) {
        codec_ = Codec::Opus;
        rate_ = 48000;
        preSkip_ = ReadLe16(p + 10);
        headers_ = 2;
    } else if (size >= 51 &&
               std::memcmp(p,
                           "\x7F"
                           "FLAC",
                           5) == 0 &&
               std::memcmp(p + 9, "fLaC", 4) == 0) {
        codec_ = Codec::Flac;
        rate_ = ReadBe24(p + 27) >> 4;
        headers_ = 1 + int64_t(ReadBe16(p + 7));
    }
    if (rate_ <= 0)
        codec_ = Codec::Unknown;
}

// The next whole page with a right CRC at or after offset, searching for its capture pattern
// past damaged bytes (as a decoder resyncs).
std::optional<Page> NextSoundPage(FileBlocks& file, int64_t offset, int& falsePages) {
    while (offset + int64_t(kPageHeader) <= file.Size()) {
        if (std::optional<Page> page = ReadPageHeader(file, offset); page && SoundPage(file, *page))
            return page;
        if (++falsePages > kMostFalsePages)
            return std::nullopt;
        // The next "OggS" after offset.
        int64_t at = offset + 1;
        for (;;) {
            size_t count = size_t(std::min<int64_t>(int64_t(kScanChunk), file.Size() - at));
            const unsigned char* bytes = count >= 4 ? file.At(at, count) : nullptr;
            if (!bytes)
                return std::nullopt;
            static constexpr char kCapture[] = "OggS";
            const unsigned char* found = std::search(bytes, bytes + count, kCapture, kCapture + 4);
            if (found != bytes + count) {
                offset = at + (found - bytes);
                break;
            }
            at += int64_t(count) - 3;
        }
    }
    return std::nullopt;
}

// Every page of the file in turn: the lengths of each link's first audio stream, added up.
int64_t WalkLinks(FileBlocks& file) {
    file.SetBlockSize(kScanChunk);
    int64_t total = 0;
    std::vector<LogicalStream> link;
    bool lastWasFirst = false;
    int falsePages = 0;
    auto closeLink = [&] {
        for (const LogicalStream& stream : link)
            if (std::optional<int64_t> ms = stream.Milliseconds()) {
                total = *ms < INT64_MAX - total ? total + *ms : INT64_MAX;
                break;
            }
        link.clear();
    };
    for (std::optional<Page> page = NextSoundPage(file, 0, falsePages); page;
         page = NextSoundPage(file, page->offset + page->size, falsePages)) {
        if (page->First()) {
            if (!lastWasFirst)
                closeLink();
            if (link.size() < kMostStreamsInLink)
                link.emplace_back(page->serial);
        }
        lastWasFirst = page->First();
        auto stream = std::find_if(link.begin(), link.end(), [&](const LogicalStream& s) {
            return s.Serial() == page->serial;
        });
        if (stream != link.end())
            stream->Take(file, *page);
    }
    closeLink();
    return total;
}

// The first audio stream of the file, read from the head until its start is known.
std::optional<LogicalStream> ReadHead(FileBlocks& file) {
    std::optional<LogicalStream> audio;
    int64_t at = 0;
    int falsePages = 0;
    for (int pages = 0; pages < kMostHeadPages && !(audio && audio->StartKnown()); ++pages) {
        std::optional<Page> page = ReadPageHeader(file, at);
        if (!page && audio)  // damaged: on from the next sound page, as a decoder resyncs
            page = NextSoundPage(file, at, falsePages);
        if (!page)
            break;
        at = page->offset + page->size;
        if (!audio && page->First()) {
            LogicalStream candidate(page->serial);
            if (candidate.Take(file, *page) == LogicalStream::Taken::Read &&
                candidate.Kind() != Codec::Unknown)
                audio = candidate;
        } else if (audio && page->serial == audio->Serial()) {
            LogicalStream::Taken taken = audio->Take(file, *page);
            if (taken == LogicalStream::Taken::Broken)
                return std::nullopt;
            if (taken == LogicalStream::Taken::Damaged)
                at = page->offset + 1;  // its sizes may be damaged too: look for the next page
        }
        if (!audio && !page->First())
            break;  // the first pages of a file are the streams' first pages
    }
    return audio;
}

// The last whole, sound page with a granule in [from, end): found backwards in chunks; nothing
// when there is none within reach.
std::optional<Page> LastPage(FileBlocks& file, int64_t from, int64_t end, int64_t reach) {
    std::vector<unsigned char> chunk;
    int falsePages = 0;
    const int64_t lowest = std::max(from, end - reach);
    for (int64_t chunkEnd = end; chunkEnd > lowest;) {
        const int64_t chunkBytes = int64_t(chunkEnd == end ? kFirstChunk : kScanChunk);
        const int64_t chunkStart = std::max(lowest, chunkEnd - chunkBytes);
        const int64_t readEnd = std::min(end, chunkEnd + 3);
        const unsigned char* bytes = file.At(chunkStart, size_t(readEnd - chunkStart));
        if (!bytes)
            return std::nullopt;
        chunk.assign(bytes, bytes + (readEnd - chunkStart));
        for (int64_t i = chunkEnd - chunkStart - 1; i >= 0; --i) {
            if (chunk[size_t(i)] != 'O' || size_t(i) + 4 > chunk.size() ||
                std::memcmp(&chunk[size_t(i)], "OggS", 4) != 0)
                continue;
            std::optional<Page> page = ReadPageHeader(file, chunkStart + i);
            if (page && page->granule >= 0 && SoundPage(file, *page))
                return page;
            if (++falsePages > kMostFalsePages / 16)
                return std::nullopt;
        }
        chunkEnd = chunkStart;
    }
    return std::nullopt;
}

int64_t MeasureOgg(FileBlocks& file) {
    if (!file.IsOpen())
        return 0;
    std::optional<LogicalStream> audio = ReadHead(file);
    if (!audio)
        return 0;
    std::optional<Page> last = LastPage(file, 0, file.Size(), kTailReach);
    if (!last || last->serial != audio->Serial())
        return WalkLinks(file);
    audio->SetLastGranule(last->granule);
    return audio->Milliseconds().value_or(0);
}

}  // namespace

int64_t OggLength(FileBlocks& file) {
    try {
        return MeasureOgg(file);
    } catch (...) {
        return 0;
    }
}

int64_t OggLength(const std::string& path) {
    FileBlocks file(path);
    return OggLength(file);
}
