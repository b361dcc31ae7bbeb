#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "tracks/FileBlocks.h"
#include "tracks/TrackLength.h"

// Windows Media (ASF) lengths. The header's file properties name the play duration, less the
// preroll that the presentation times start after; a WMA 1 or 2 decoder gives no sound for
// its first frame, which is taken off too. Where the header's counts do not match the file (a
// file cut short, whose header still names the whole length; a file written to a pipe, whose
// header names no duration and no packets), the length is that of the audio the data packets
// hold: packets are of one size, so the last whole ones are found by their place, and the
// latest media object of the sound stream that one of them completes ends the audio.
// Every object, packet and payload is held to what holds it; nothing is read but the header's
// object headers, the two objects the length comes from and the last few packets.

namespace {

constexpr int kMostObjects = 4096;
constexpr uint32_t kLargestPacket = 1 << 20;
constexpr int kPacketsFromTheEnd = 16;  // looked at for the last whole media object

using Guid = unsigned char[16];
constexpr Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kData = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                        0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

bool Is(const unsigned char* p, const Guid& guid) {
    return p && std::memcmp(p, guid, 16) == 0;
}

struct AsfLayout {
    int64_t headerSize = 0;
    bool hasFileProperties = false;
    uint64_t packets = 0;
    uint64_t duration = 0;  // in 100 ns
    uint64_t preroll = 0;   // in ms
    bool broadcast = false;
    uint32_t packetSize = 0;  // 0 where packets are of several sizes
    bool hasAudio = false;
    int audioStream = 0;
    uint32_t codec = 0;
    uint32_t rate = 0;
    uint32_t byteRate = 0;
};

void ReadFileProperties(const unsigned char* p, AsfLayout& layout) {
    layout.hasFileProperties = true;
    // File id (16 bytes), file size, creation date, then the counts.
    layout.packets = ReadLe64(p + 32);
    layout.duration = ReadLe64(p + 40);
    layout.preroll = ReadLe64(p + 56);
    layout.broadcast = ReadLe32(p + 64) & 1;
    const uint32_t least = ReadLe32(p + 68), most = ReadLe32(p + 72);
    layout.packetSize = least == most && least <= kLargestPacket ? least : 0;
}

// The first audio stream's number and its WAVEFORMATEX: codec, sample rate, bytes a second.
void ReadStreamProperties(const unsigned char* p, uint64_t bodySize, AsfLayout& layout) {
    if (layout.hasAudio || !Is(p, kAudioMedia) || ReadLe32(p + 40) < 12 || bodySize < 54 + 12)
        return;
    layout.hasAudio = true;
    layout.audioStream = int(ReadLe16(p + 48) & 0x7F);
    layout.codec = ReadLe16(p + 54);
    layout.rate = ReadLe32(p + 58);
    layout.byteRate = ReadLe32(p + 62);
}

std::optional<AsfLayout> ReadLayout(FileBlocks& file) {
    const unsigned char* p = file.At(0, 30);
    if (!Is(p, kHeader))
        return std::nullopt;
    AsfLayout layout;
    layout.headerSize = int64_t(std::min<uint64_t>(ReadLe64(p + 16), uint64_t(INT64_MAX)));
    const uint32_t objects = ReadLe32(p + 24);
    if (layout.headerSize < 30 || layout.headerSize > file.Size())
        return std::nullopt;
    int64_t at = 30;
    for (uint32_t i = 0; i < objects && i < uint32_t(kMostObjects); ++i) {
        const unsigned char* o = layout.headerSize - at >= 24 ? file.At(at, 24) : nullptr;
        const uint64_t size = o ? ReadLe64(o + 16) : 0;
        if (!o || size < 24 || size > uint64_t(layout.headerSize - at))
            return std::nullopt;
        const bool properties = Is(o, kFileProperties), stream = Is(o, kStreamProperties);
        if ((properties && size >= 24 + 80) || (stream && size >= 24 + 54)) {
            const size_t wanted = size_t(std::min<uint64_t>(size - 24, 54 + 16));
            const unsigned char* body = file.At(at + 24, properties ? 80 : wanted);
            if (!body)
                return std::nullopt;
            if (properties)
                ReadFileProperties(body, layout);
            else
                ReadStreamProperties(body, std::min<uint64_t>(size - 24, wanted), layout);
        }
        at += int64_t(size);
    }
    if (!layout.hasFileProperties || !layout.hasAudio)
        return std::nullopt;
    return layout;
}

// The milliseconds of sound a WMA 1 or 2 decoder holds back at the start: its first frame
// (512 to 2,048 samples by the sample rate).
int64_t HeldBackMs(const AsfLayout& layout) {
    const bool first = layout.codec == 0x160;
    if ((!first && layout.codec != 0x161) || layout.rate == 0)
        return 0;
    const uint32_t rate = layout.rate;
    const int frameBits = rate <= 16000 ? 9 : (rate <= 22050 || (rate <= 32000 && first)) ? 10 : 11;
    return ((int64_t(1) << frameBits) * 1000 + rate / 2) / rate;
}

// Reads the numbers of a packet's fields, each 0, 1, 2 or 4 bytes long as its length type
// says, within the packet; ok turns false at its end.
struct PacketCursor {
    const unsigned char* p;
    size_t size;
    size_t at = 0;
    bool ok = true;

    uint32_t Take(int type) {
        static constexpr size_t kSizes[4] = {0, 1, 2, 4};
        const size_t bytes = kSizes[type & 3];
        if (!ok || size - at < bytes) {
            ok = false;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value |= uint32_t(p[at + i]) << (8 * i);
        at += bytes;
        return value;
    }
    void Skip(size_t bytes) {
        if (!ok || size - at < bytes)
            ok = false;
        else
            at += bytes;
    }
};

// The latest end, in ms of presentation time, of a media object of the sound stream that a
// payload of the packet completes; held is what the file holds of the packet (less than its
// size for the last packet of a cut file: its whole payloads count).
std::optional<double> LastObjectEnd(const unsigned char* p, size_t size, size_t held,
                                    const AsfLayout& layout) {
    PacketCursor c{p, held};
    const uint32_t correction = c.Take(1);
    if (correction & 0x80)
        c.Skip(correction & 0x0F);
    const uint32_t lengthTypes = c.Take(1), propertyTypes = c.Take(1);
    const uint32_t length = c.Take(int(lengthTypes >> 5));
    c.Take(int(lengthTypes >> 1));  // sequence
    const uint32_t padding = c.Take(int(lengthTypes >> 3));
    c.Take(3);  // send time (4 bytes)
    c.Take(2);  // duration
    const size_t end = std::min(length > 0 && length <= size ? length : size, held);
    const bool multiple = lengthTypes & 1;
    const uint32_t payloadFlags = multiple ? c.Take(1) : 1;
    std::optional<double> last;
    for (uint32_t i = 0; i < (payloadFlags & 0x3F) && c.ok && c.at < end; ++i) {
        const int stream = int(c.Take(1) & 0x7F);
        c.Take(int(propertyTypes >> 4));  // media object number
        const uint32_t offset = c.Take(int(propertyTypes >> 2));
        const uint32_t replicated = c.Take(int(propertyTypes));
        if (!c.ok || replicated == 1 || c.at > end || end - c.at < replicated)
            return last;  // compressed payloads: not what WMA writers write
        const uint32_t objectSize = replicated >= 8 ? ReadLe32(p + c.at) : 0;
        const uint32_t time = replicated >= 8 ? ReadLe32(p + c.at + 4) : 0;
        c.at += replicated;
        const size_t room = end - std::min(end, c.at);
        const size_t payload =
            multiple ? c.Take(int(payloadFlags >> 6)) : room - std::min<size_t>(room, padding);
        if (!c.ok || c.at > end || payload > end - c.at)
            return last;
        if (stream == layout.audioStream && objectSize > 0 &&
            uint64_t(offset) + payload == objectSize)
            last = std::max(last.value_or(0), time + objectSize * 1000.0 / layout.byteRate);
        c.at += payload;
    }
    return last;
}

// The length of the sound the whole packets of the file hold.
int64_t PacketsLength(FileBlocks& file, const AsfLayout& layout) {
    const unsigned char* data = file.At(layout.headerSize, 50);
    if (!Is(data, kData) || layout.packetSize == 0 || layout.byteRate == 0)
        return 0;
    const int64_t first = layout.headerSize + 50, size = layout.packetSize;
    // The packets there are, the last one perhaps cut.
    int64_t packets = (file.Size() - first + size - 1) / size;
    if (layout.packets > 0 && !layout.broadcast)
        packets =
            std::min<int64_t>(packets, int64_t(std::min<uint64_t>(layout.packets, INT64_MAX)));
    std::optional<double> end;
    for (int64_t i = packets - 1; i >= 0 && i >= packets - kPacketsFromTheEnd && !end; --i) {
        const int64_t at = first + i * size;
        const size_t held = size_t(std::min(size, file.Size() - at));
        const unsigned char* packet = file.At(at, held);
        end = packet ? LastObjectEnd(packet, size_t(size), held, layout) : std::nullopt;
    }
    if (!end)
        return 0;
    const double ms = *end - double(layout.preroll) - double(HeldBackMs(layout));
    return ms > 0 && ms < double(kLongestTrackMs) ? int64_t(std::llround(ms)) : 0;
}

// Whether the header's counts hold for the file: a duration and packets, all of them there.
bool CountsHold(FileBlocks& file, const AsfLayout& layout) {
    if (layout.broadcast || layout.duration == 0 || layout.packets == 0 || layout.packetSize == 0)
        return layout.packetSize == 0 && layout.duration > 0 && !layout.broadcast;
    const uint64_t room = uint64_t(file.Size() - layout.headerSize);
    return room >= 50 && (room - 50) / layout.packetSize >= layout.packets;
}

int64_t MeasureAsf(FileBlocks& file) {
    std::optional<AsfLayout> layout = ReadLayout(file);
    if (!layout)
        return 0;
    if (!CountsHold(file, *layout))
        return PacketsLength(file, *layout);
    // As the header names it: the duration less the preroll, to the nearest millisecond.
    const double named = double(layout->duration) / 10000.0 - double(layout->preroll);
    const int64_t ms = named > 0 && named < double(kLongestTrackMs) ? int64_t(named + 0.5) : 0;
    return ms > 0 ? std::max<int64_t>(0, ms - HeldBackMs(*layout)) : 0;
}

}  // namespace

int64_t AsfLength(FileBlocks& file) {
    try {
        return MeasureAsf(file);
    } catch (...) {
        return 0;
    }
}

int64_t AsfLength(const std::string& path) {
    FileBlocks file(path);
    return AsfLength(file);
}
