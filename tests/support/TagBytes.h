#pragma once

// Tags and the file structures around them written byte by byte, for tests and benchmarks:
// as taggers write them, and as no tagger writes them (nested without end).

#include <cstdint>
#include <string>
#include <vector>

#include "support/AudioBytes.h"
#include "support/TaggedMp3.h"

// ID3v2.4 chapter frames (CHAP) each holding the next, depth deep, the innermost holding a
// title: what a reader that descends into every frame's frames recurses into.
inline std::string NestedChapterFrames(size_t depth) {
    const std::string inner = Id3TextFrame("TIT2", "Deep");
    std::vector<std::string> heads;
    uint32_t size = uint32_t(inner.size());
    for (size_t i = 0; i < depth; ++i) {
        const std::string fields = std::string("c\0", 2) + std::string(16, '\xFF');
        size += uint32_t(fields.size());
        heads.push_back("CHAP" + SyncSafe(size) + std::string(2, '\0') + fields);
        size += 10;
    }
    std::string frames;
    frames.reserve(size);
    for (auto head = heads.rbegin(); head != heads.rend(); ++head)
        frames += *head;
    return frames + inner;
}

// An MP4 file whose movie box holds before, then udta/meta/ilst with the items, then after;
// following comes after the movie box.
inline std::string Mp4WithItems(const std::string& items, const std::string& before = "",
                                const std::string& after = "", const std::string& following = "") {
    const std::string handler =
        Mp4Box("hdlr", std::string(8, '\0') + "mdirappl" + std::string(9, '\0'));
    const std::string meta = Mp4Box("meta", std::string(4, '\0') + handler + Mp4Box("ilst", items));
    return Mp4Box("ftyp", "M4A " + std::string(4, '\0')) +
           Mp4Box("moov", before + Mp4Box("udta", meta) + after) + following;
}

// The names of the iTunes title and artist items.
inline const std::string kMp4Title = "\251nam";
inline const std::string kMp4Artist = "\251ART";

// Boxes nested depth deep, each the only child of the one before.
inline std::string NestedBoxes(const std::string& type, size_t depth) {
    std::string boxes;
    boxes.reserve(depth * 8);
    for (size_t i = 0; i < depth; ++i)
        boxes += Be32(uint32_t(8 * (depth - i))) + type;
    return boxes;
}

inline std::string FlacBlock(int type, const std::string& body, bool last = false) {
    return char(type | (last ? 0x80 : 0)) + Be32(uint32_t(body.size())).substr(1) + body;
}

// A FLAC stream's head: STREAMINFO (44.1 kHz stereo, 16 bits, no sample count) and the blocks.
inline std::string FlacWith(const std::string& blocks) {
    const std::string info = Be16(4096) + Be16(4096) + std::string(6, '\0') +
                             std::string("\x0A\xC4\x42\xF0", 4) + std::string(20, '\0');
    return "fLaC" + FlacBlock(0, info) + blocks;
}

inline std::string VorbisComment(const std::vector<std::string>& fields) {
    std::string comment = Le32(0) + Le32(uint32_t(fields.size()));
    for (const std::string& field : fields)
        comment += Le32(uint32_t(field.size())) + field;
    return comment;
}

// ASF: a GUID in its stored order, from hex digits; an object; the header object of objects.
inline std::string AsfGuidBytes(const char* hex) {
    std::string bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        bytes += char(std::stoi(std::string(p, 2), nullptr, 16));
    return bytes;
}
inline std::string AsfObject(const std::string& guid, const std::string& body) {
    return guid + Le32(uint32_t(24 + body.size())) + Le32(0) + body;
}
inline std::string AsfHeaderOf(const std::string& objects, uint32_t count) {
    return AsfObject(AsfGuidBytes("3026B2758E66CF11A6D900AA0062CE6C"),
                     Le32(count) + "\x01\x02" + objects);
}
inline const std::string kAsfContentDescription = AsfGuidBytes("3326B2758E66CF11A6D900AA0062CE6C");
inline const std::string kAsfExtendedContent = AsfGuidBytes("40A4D0D207E3D21197F000A0C95EA850");

// An extended content description of 65,535 attributes without a name or a value.
inline std::string EmptyAsfAttributes() {
    std::string records = Le16(65535);
    for (int i = 0; i < 65535; ++i)
        records += Le16(0) + Le16(0) + Le16(0);
    return AsfObject(kAsfExtendedContent, records);
}
