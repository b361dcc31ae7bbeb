#pragma once

// Small music files written byte by byte, for tests and benchmarks.

#include <cstdint>
#include <string>
#include <vector>

inline std::string Le16(uint32_t v) {
    return {char(v), char(v >> 8)};
}
inline std::string Le32(uint32_t v) {
    return Le16(v) + Le16(v >> 16);
}
inline std::string Be16(uint32_t v) {
    return {char(v >> 8), char(v)};
}
inline std::string Be32(uint32_t v) {
    return Be16(v >> 16) + Be16(v);
}

// A MIDI variable-length quantity.
inline std::string VarLen(uint32_t v) {
    std::string bytes(1, char(v & 0x7F));
    while (v >>= 7)
        bytes.insert(bytes.begin(), char(0x80 | (v & 0x7F)));
    return bytes;
}

inline std::string Riff(const std::string& kind, const std::string& chunks) {
    return "RIFF" + Le32(uint32_t(4 + chunks.size())) + kind + chunks;
}

// A PCM wave file holding dataBytes bytes of silence.
inline std::string PcmWave(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes) {
    const uint32_t blockAlign = channels * bits / 8u;
    std::string format = Le16(1) + Le16(channels) + Le32(rate) + Le32(rate * blockAlign) +
                         Le16(blockAlign) + Le16(bits);
    const char silence = bits == 8 ? '\x80' : '\0';
    return Riff("WAVE", "fmt " + Le32(16) + format + "data" + Le32(dataBytes) +
                            std::string(dataBytes, silence));
}

// MPEG audio frames of silence, one for each bitrate given (kbit/s), as an encoder lays them
// out: no CRC, zero side information and audio data (which decode to silence), and the padding
// bit set where the stream needs the extra byte to keep its average bitrate. version is 1, 2 or
// 25 (MPEG-2.5).
inline std::string SilentMpegFrames(int version, int layer, int sampleRate, bool mono,
                                    const std::vector<int>& kbps) {
    static const int kTables[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    };
    const int* table = kTables[version == 1 ? layer - 1 : (layer == 1 ? 3 : 4)];
    const int versionBits = version == 1 ? 3 : version == 2 ? 2 : 0;
    const int baseRate = sampleRate * (version == 1 ? 1 : version == 2 ? 2 : 4);
    const int rateIndex = baseRate == 44100 ? 0 : baseRate == 48000 ? 1 : 2;
    const int samples = layer == 1 ? 384 : (layer == 3 && version != 1) ? 576 : 1152;
    const int slot = layer == 1 ? 4 : 1;
    std::string frames;
    int64_t remainder = 0;
    for (int rate : kbps) {
        int index = 0;
        while (table[index] != rate)
            ++index;
        const int64_t perFrame = int64_t(samples) / 8 * rate * 1000 / slot;  // slots * rate
        remainder += perFrame % sampleRate;
        const bool padded = remainder >= sampleRate;
        if (padded)
            remainder -= sampleRate;
        std::string frame(size_t((perFrame / sampleRate + padded) * slot), '\0');
        frame[0] = '\xFF';
        frame[1] = char(0xE0 | versionBits << 3 | (4 - layer) << 1 | 1);
        frame[2] = char(index << 4 | rateIndex << 2 | int(padded) << 1);
        frame[3] = char(mono ? 0xC0 : 0x00);
        frames += frame;
    }
    return frames;
}

// The stream's first frame turned into a LAME-style Xing (VBR) or Info (CBR) frame: the
// frame and byte counts, and a LAME tag naming the encoder delay and padding in samples.
inline std::string InfoFrame(std::string frame, bool vbr, uint32_t frames, uint32_t bytes,
                             int delay, int padding) {
    const bool mpeg1 = (uint8_t(frame[1]) & 0x18) == 0x18;
    const bool mono = (uint8_t(frame[3]) >> 6) == 3;
    const size_t at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    std::string lame =
        "LAME3.100" + std::string(12, '\0') +
        std::string{char(delay >> 4), char((delay & 15) << 4 | padding >> 8), char(padding)} +
        std::string(12, '\0');
    std::string tag = (vbr ? "Xing" : "Info") + Be32(3) + Be32(frames) + Be32(bytes) + lame;
    frame.replace(at, tag.size(), tag);
    return frame;
}

// An ID3v2.3 or v2.4 tag (with a footer if asked) holding the given frames and padding.
inline std::string Id3v2Tag(int version, const std::string& frames, size_t padding,
                            bool footer = false) {
    const uint32_t size = uint32_t(frames.size() + padding);
    std::string syncsafe = {char(size >> 21 & 0x7F), char(size >> 14 & 0x7F),
                            char(size >> 7 & 0x7F), char(size & 0x7F)};
    const char flags = footer ? '\x10' : '\0';
    std::string tag = "ID3" + std::string{char(version), '\0', flags} + syncsafe + frames +
                      std::string(padding, '\0');
    if (footer)
        tag += "3DI" + std::string{char(version), '\0', flags} + syncsafe;
    return tag;
}

// An ID3v2 frame; v2.4 writes its size syncsafe.
inline std::string Id3v2Frame(int version, const std::string& id, const std::string& body) {
    const uint32_t n = uint32_t(body.size());
    std::string size = version == 4 ? std::string{char(n >> 21 & 0x7F), char(n >> 14 & 0x7F),
                                                  char(n >> 7 & 0x7F), char(n & 0x7F)}
                                    : Be32(n);
    return id + size + std::string(2, '\0') + body;
}

// A cover picture frame of a JPEG-like picture of the given size: its bytes hold markers and
// words that look like MPEG frame headers, as compressed pictures do.
inline std::string CoverPicture(int version, size_t bytes) {
    std::string picture = "\xFF\xD8\xFF\xE0";
    uint32_t random = 12345;
    while (picture.size() < bytes) {
        random = random * 1103515245u + 12345u;
        picture += (random >> 28) == 0 ? std::string("\xFF\xFB\x90\x64")
                                       : std::string(1, char(random >> 16));
    }
    picture.resize(bytes);
    return Id3v2Frame(version, "APIC", std::string("\0image/jpeg\0\x03\0", 14) + picture);
}

inline std::string Id3v1Tag() {
    std::string tag = "TAG" + std::string("Title") + std::string(25, ' ');
    tag.resize(128, '\0');
    return tag;
}

// An APEv2 tag with header and footer holding one text item.
inline std::string ApeTag() {
    const std::string item = Le32(5) + Le32(0) + "Title" + std::string(1, '\0') + "Hello";
    const uint32_t size = uint32_t(item.size() + 32);
    auto frame = [&](uint32_t flags) {
        return "APETAGEX" + Le32(2000) + Le32(size) + Le32(1) + Le32(flags) + std::string(8, '\0');
    };
    return frame(0xA0000000u) + item + frame(0x80000000u);
}

inline std::string Lyrics3v2Tag() {
    const std::string fields =
        "IND00002"
        "10"
        "LYR00011"
        "[00:01]Hey!";
    const std::string body = "LYRICSBEGIN" + fields;
    std::string size = std::to_string(body.size());
    return body + std::string(6 - size.size(), '0') + size + "LYRICS200";
}

// An MP4 box, and an iTunes text item (kind 1: UTF-8) of the list that moov/udta/meta holds.
inline std::string Mp4Box(const std::string& type, const std::string& body) {
    return Be32(uint32_t(8 + body.size())) + type + body;
}
inline std::string Mp4TextItem(const std::string& type, const std::string& text) {
    return Mp4Box(type, Mp4Box("data", Be32(1) + Be32(0) + text));
}
