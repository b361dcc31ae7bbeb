#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "tracks/TrackLength.h"

// Standard MIDI File length. Every count is saturated rather than allowed to wrap, so a
// hostile file gives a large length at worst, never undefined behaviour.

namespace {

constexpr uint64_t kSaturated = std::numeric_limits<int64_t>::max() / 4;
constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 bpm

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return a > kSaturated - std::min(b, kSaturated) ? kSaturated : a + b;
}

uint64_t SaturatingMul(uint64_t a, uint64_t b) {
    if (a == 0 || b == 0)
        return 0;
    return a > kSaturated / b ? kSaturated : a * b;
}

struct TempoChange {
    uint64_t tick;
    uint32_t microsPerQuarter;
};

// Reads a big-endian number of n bytes at p; the caller checks the bounds.
uint32_t ReadBe(const unsigned char* p, int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | p[i];
    return value;
}

uint32_t ReadLe32(const unsigned char* p) {
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A reader of one track's events that stops at the first byte that makes no sense.
class TrackReader {
public:
    TrackReader(const unsigned char* begin, const unsigned char* end) : p_(begin), end_(end) {}

    // Walks the track from startTick on: records its tempo changes and returns the tick of
    // its last complete event (the end-of-track event when there is one).
    uint64_t Read(uint64_t startTick, std::vector<TempoChange>& tempos) {
        uint64_t tick = startTick;
        uint64_t lastEventTick = startTick;
        unsigned char running = 0;
        while (p_ < end_) {
            uint32_t delta;
            if (!ReadVarLen(delta))
                break;
            tick = SaturatingAdd(tick, delta);
            if (p_ >= end_)
                break;
            unsigned char status = *p_;
            if (status & 0x80) {
                ++p_;
            } else if (running) {
                status = running;
            } else {
                break;  // a data byte without a status to repeat
            }
            if (status == 0xFF) {
                running = 0;
                if (p_ >= end_)
                    break;
                unsigned char type = *p_++;
                uint32_t length;
                if (!ReadVarLen(length) || length > size_t(end_ - p_))
                    break;
                if (type == 0x2F)
                    return tick;
                if (type == 0x51 && length >= 3)
                    tempos.push_back({tick, ReadBe(p_, 3)});
                p_ += length;
            } else if (status == 0xF0 || status == 0xF7) {
                running = 0;
                uint32_t length;
                if (!ReadVarLen(length) || length > size_t(end_ - p_))
                    break;
                p_ += length;
            } else if (status > 0xF0) {
                break;  // system common and real-time messages have no place in a file
            } else {
                running = status;
                size_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change, pressure
                if (dataBytes > size_t(end_ - p_))
                    break;
                p_ += dataBytes;
            }
            lastEventTick = tick;
        }
        return lastEventTick;
    }

private:
    // At most four bytes, as the file format allows.
    bool ReadVarLen(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ >= end_)
                return false;
            unsigned char byte = *p_++;
            value = value << 7 | (byte & 0x7F);
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }

    const unsigned char* p_;
    const unsigned char* end_;
};

// The MIDI data inside a RIFF "RMID" file, or the bytes as they are.
std::string_view UnwrapRmid(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "RMID")
        return bytes;
    size_t pos = 12;
    while (bytes.size() - pos >= 8) {
        auto* header = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
        uint32_t size = ReadLe32(header + 4);
        pos += 8;
        size_t available = bytes.size() - pos;
        if (bytes.substr(pos - 8, 4) == "data")
            return bytes.substr(pos, std::min<size_t>(size, available));
        if (size > available)
            break;
        pos += size + (size & 1);
        if (pos > bytes.size())
            break;
    }
    return {};
}

// Microseconds from tick 0 to endTick under the tempo changes (sorted by tick).
uint64_t MicrosAtTick(uint64_t endTick, const std::vector<TempoChange>& tempos, uint32_t division) {
    // Sum of ticks x tempo, divided once at the end, so no rounding piles up.
    uint64_t weighted = 0;
    uint64_t tick = 0;
    uint32_t tempo = kDefaultTempo;
    for (const TempoChange& change : tempos) {
        if (change.tick >= endTick)
            break;
        weighted = SaturatingAdd(weighted, SaturatingMul(change.tick - tick, tempo));
        tick = change.tick;
        tempo = change.microsPerQuarter;
    }
    weighted = SaturatingAdd(weighted, SaturatingMul(endTick - tick, tempo));
    return weighted / division;
}

// Microseconds of endTick ticks in SMPTE time: frames per second and ticks per frame.
uint64_t SmpteMicros(uint64_t endTick, uint32_t division) {
    int framesPerSecond = 256 - (division >> 8);  // the high byte is negative
    uint32_t ticksPerFrame = division & 0xFF;
    if (ticksPerFrame == 0)
        return 0;
    // 30 drop-frame runs at 29.97 frames per second; work in hundredths of frames.
    uint64_t hundredthsFramesPerSecond =
        framesPerSecond == 29 ? 2997 : uint64_t(framesPerSecond) * 100;
    return SaturatingMul(endTick, 100'000'000) / (hundredthsFramesPerSecond * ticksPerFrame);
}

}  // namespace

int64_t MidiLength(std::string_view file) {
    std::string_view bytes = UnwrapRmid(file);
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 14 || bytes.substr(0, 4) != "MThd")
        return 0;
    uint32_t headerLength = ReadBe(data + 4, 4);
    if (headerLength < 6)
        return 0;
    uint32_t format = ReadBe(data + 8, 2);
    uint32_t division = ReadBe(data + 12, 2);
    if (division == 0)
        return 0;

    std::vector<TempoChange> tempos;
    uint64_t endTick = 0;
    size_t pos = 8 + size_t(headerLength);
    while (pos <= bytes.size() && bytes.size() - pos >= 8) {
        uint32_t length = ReadBe(data + pos + 4, 4);
        bool isTrack = bytes.substr(pos, 4) == "MTrk";
        pos += 8;
        size_t available = bytes.size() - pos;
        if (isTrack) {
            const unsigned char* begin = data + pos;
            const unsigned char* end = begin + std::min<size_t>(length, available);
            // Format 2 holds independent sequences played one after another.
            uint64_t start = format == 2 ? endTick : 0;
            endTick = std::max(endTick, TrackReader(begin, end).Read(start, tempos));
        }
        if (length > available)
            break;
        pos += length;
    }

    // Later changes at the same tick win, in the order the tracks were read.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    uint64_t micros = (division & 0x8000) ? SmpteMicros(endTick, division)
                                          : MicrosAtTick(endTick, tempos, division);
    return static_cast<int64_t>((micros + 500) / 1000);
}
