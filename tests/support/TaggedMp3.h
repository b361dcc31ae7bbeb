#pragma once

// An MP3 file as tagging programs write it, for tests and benchmarks.

#include <cstdint>
#include <string>

// A 28-bit number in the four 7-bit bytes of an ID3v2 size.
inline std::string SyncSafe(uint32_t v) {
    return {char(v >> 21 & 0x7F), char(v >> 14 & 0x7F), char(v >> 7 & 0x7F), char(v & 0x7F)};
}

inline std::string Id3TextFrame(const std::string& id, const std::string& utf8) {
    std::string body = "\x03" + utf8;  // 3: UTF-8
    return id + SyncSafe(uint32_t(body.size())) + std::string(2, '\0') + body;
}

// An ID3v2.4 tag with the artist (TPE1) and title (TIT2) as UTF-8 frames, then frames of
// silent MPEG-1 layer III audio at 128 kbit/s, 44.1 kHz (40 frames: 1.045 s).
inline std::string TaggedMp3(const std::string& artist, const std::string& title, int frames = 40) {
    std::string tagFrames = Id3TextFrame("TPE1", artist) + Id3TextFrame("TIT2", title);
    std::string file =
        std::string("ID3\x04\x00\x00", 6) + SyncSafe(uint32_t(tagFrames.size())) + tagFrames;
    for (int i = 0; i < frames; ++i)
        file += std::string("\xff\xfb\x90\x00", 4) + std::string(413, '\0');
    return file;
}
