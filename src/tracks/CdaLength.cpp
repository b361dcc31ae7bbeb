#include <cstdint>
#include <string_view>

#include "tracks/TrackLength.h"

// The 44-byte file: "RIFF", size, "CDDA", "fmt ", 24, then version (u16), track number (u16),
// disc serial (u32), track start in frames (u32 at byte 28), track length in frames (u32 at
// byte 32), and start and length once more as minute:second:frame (bytes 36 and 40).

namespace {

constexpr size_t kLengthOffset = 32;
constexpr int64_t kFramesPerSecond = 75;

uint32_t ReadLe32(std::string_view bytes, size_t at) {
    auto byte = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i]));
    };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

}  // namespace

int64_t CdaLength(std::string_view bytes) {
    if (bytes.size() < kLengthOffset + 4)
        return 0;
    if (bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "CDDA")
        return 0;
    int64_t frames = ReadLe32(bytes, kLengthOffset);
    return (frames * 1000 + kFramesPerSecond / 2) / kFramesPerSecond;
}
