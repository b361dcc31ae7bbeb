#include <algorithm>
#include <cstring>
#include <vector>

#include "files/Ascii.h"
#include "tracks/TagCopies.h"

// ID3v2, APE and ID3v1 tags: found where TagLib looks for them, walked frame by frame (item by
// item) by their headers as TagLib walks them, and copied with the frames (items) of the
// fields alone.
// Frames are never descended into: chapter frames (CHAP, CTOC) that hold frames that hold
// frames, as deep as a file likes, are passed over by their sizes like any other frame.

namespace {

constexpr int kMostTags = 8;  // ID3v2 tags one after another

uint32_t SyncSafe32(const unsigned char* p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 |
           uint32_t(p[3] & 0x7F);
}

void AppendBe(std::string& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += char(value >> (8 * i));
}

void AppendSyncSafe(std::string& out, uint32_t value) {
    for (int i = 3; i >= 0; --i)
        out += char((value >> (7 * i)) & 0x7F);
}

void AppendLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += char(value >> (8 * i));
}

struct Id3v2Header {
    int version = 0;  // 2, 3 or 4
    uint8_t flags = 0;
    int64_t bodySize = 0;
};

// The header of the ID3v2 tag at offset, when it is one TagLib reads.
std::optional<Id3v2Header> ReadId3v2Header(FileBlocks& file, int64_t offset) {
    const unsigned char* p = file.At(offset, 10);
    if (!p || std::memcmp(p, "ID3", 3) != 0 || p[3] < 2 || p[3] > 4 || p[4] == 0xFF ||
        ((p[6] | p[7] | p[8] | p[9]) & 0x80))
        return std::nullopt;
    return Id3v2Header{p[3], p[5], SyncSafe32(p + 6)};
}

bool IsFrameIdByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsFrameIdAt(FileBlocks& tag, int64_t at, int64_t end) {
    const unsigned char* p = end - at >= 4 ? tag.At(at, 4) : nullptr;
    return p && std::all_of(p, p + 4, IsFrameIdByte);
}

// The frames of the fields, by their ID3v2.3 and 2.4 names and their ID3v2.2 names, which
// iTunes also writes in ID3v2.3 tags. TXXX is kept only for a rating (IsRatingFrame).
struct FrameName {
    const char* name;
    const char* oldName;
    TagField field;
};
constexpr FrameName kFrameNames[] = {
    {"TIT2", "TT2", TagField::Title},       {"TPE1", "TP1", TagField::Artist},
    {"TPE2", "TP2", TagField::AlbumArtist}, {"TALB", "TAL", TagField::Album},
    {"TRCK", "TRK", TagField::Track},       {"TPOS", "TPA", TagField::Disc},
    {"TYER", "TYE", TagField::Year},        {"TDRC", "", TagField::Year},
    {"TCON", "TCO", TagField::Genre},       {"POPM", "POP", TagField::Rating},
    {"TXXX", "TXX", TagField::Rating},
};

std::optional<TagField> FieldOf(const unsigned char* id, int version) {
    const bool old = version == 2 || (version == 3 && id[3] == 0);
    for (const FrameName& frame : kFrameNames)
        if (old ? *frame.oldName && std::memcmp(id, frame.oldName, 3) == 0
                : std::memcmp(id, frame.name, 4) == 0)
            return frame.field;
    return std::nullopt;
}

// The ASCII of a TXXX frame's description (the body's encoding byte, then the text up to its
// end), where its body is stored plainly; "" for another.
std::string TxxxDescription(const unsigned char* body, size_t size) {
    constexpr size_t kLongest = 32;
    std::string ascii;
    if (size < 2)
        return ascii;
    const unsigned char encoding = body[0];
    const bool wide = encoding == 1 || encoding == 2;
    size_t at = 1;
    bool bigEndian = encoding == 2;
    if (encoding == 1 && size >= 3 && (body[1] == 0xFE || body[1] == 0xFF)) {
        bigEndian = body[1] == 0xFE;
        at = 3;
    }
    for (; at + (wide ? 1 : 0) < size && ascii.size() <= kLongest; at += wide ? 2 : 1) {
        const unsigned char c = wide ? body[at + (bigEndian ? 1 : 0)] : body[at];
        const unsigned char other = wide ? body[at + (bigEndian ? 0 : 1)] : 0;
        if (c == 0 && other == 0)
            return ascii;
        if (other != 0 || c >= 0x80)
            return {};
        ascii += char(c);
    }
    return {};
}

// A TXXX frame that holds a rating (FMPS_Rating, RATING), or one whose body cannot be told
// without decoding it (compressed, encrypted, unsynchronised on its own).
bool IsRatingFrame(const unsigned char* header, int version, const unsigned char* body,
                   uint32_t size) {
    if (std::memcmp(header, "TXX", 3) != 0)
        return true;  // POPM
    const bool coded = version == 4 ? (header[9] & 0x0F) : version == 3 && (header[9] & 0xC0);
    if (coded)
        return true;
    const std::string description = TxxxDescription(body, size);
    return EqualsIgnoringAsciiCase(description, "FMPS_Rating") ||
           EqualsIgnoringAsciiCase(description, "RATING");
}

bool IsFrameId(const unsigned char* id, int version) {
    const int letters = version == 2 ? 3 : 4;
    if (std::all_of(id, id + letters, IsFrameIdByte))
        return true;
    return version == 3 && std::all_of(id, id + 3, IsFrameIdByte) && id[3] == 0;
}

// The size of an ID3v2.4 frame: synchsafe as the standard says; a plain number where a byte
// has its top bit set, or where only the plain number leads to the next frame (as iTunes
// writes them).
uint32_t FrameSize24(FileBlocks& tag, int64_t at, int64_t end, const unsigned char* bytes) {
    const uint32_t plain = ReadBe32(bytes);
    if ((bytes[0] | bytes[1] | bytes[2] | bytes[3]) & 0x80)
        return plain;
    const uint32_t safe = SyncSafe32(bytes);
    if (safe > 127 && !IsFrameIdAt(tag, at + 10 + safe, end) &&
        IsFrameIdAt(tag, at + 10 + plain, end))
        return plain;
    return safe;
}

// A kept frame: its header written anew, with its size as the version writes sizes.
void AppendFrame(std::string& out, const unsigned char* header, int version,
                 const unsigned char* body, uint32_t size) {
    if (version == 2) {
        out.append(reinterpret_cast<const char*>(header), 3);
        AppendBe(out, size, 3);
    } else {
        out.append(reinterpret_cast<const char*>(header), 4);
        if (version == 3)
            AppendBe(out, size, 4);
        else
            AppendSyncSafe(out, size);
        out.append(reinterpret_cast<const char*>(header) + 8, 2);  // the flags
    }
    out.append(reinterpret_cast<const char*>(body), size);
}

// The frames of the fields of the frames in [at, end), walked as TagLib walks them: up to
// padding, or to the first frame that is not sound.
std::string KeptFrames(FileBlocks& tag, int version, int64_t at, int64_t end) {
    const int64_t headerSize = version == 2 ? 6 : 10;
    std::string kept;
    int count[kTagFields] = {};
    for (int i = 0; i < kMostTagEntries && end - at > headerSize; ++i) {
        const unsigned char* p = tag.At(at, size_t(headerSize));
        if (!p || p[0] == 0)  // padding
            break;
        unsigned char header[10];
        std::memcpy(header, p, size_t(headerSize));
        if (!IsFrameId(header, version))
            break;
        const uint32_t size = version == 2   ? ReadBe24(header + 3)
                              : version == 3 ? ReadBe32(header + 4)
                                             : FrameSize24(tag, at, end, header + 4);
        const bool lengthGiven = version == 4 && (header[9] & 0x01);
        const bool packed =
            (version == 3 && (header[9] & 0x80)) || (version == 4 && (header[9] & 0x08));
        if (size <= (lengthGiven ? 4u : 0u) || size > uint64_t(end - at - headerSize))
            break;
        const std::optional<TagField> field = FieldOf(header, version);
        int* kinds = field ? &count[int(*field)] : nullptr;
        if (kinds && *kinds < kMostTagFieldsKept &&
            size <= (packed ? kLongestPackedTagField : kLongestTagField)) {
            const unsigned char* body = tag.At(at + headerSize, size);
            if (!body)
                break;
            if (*field != TagField::Rating || IsRatingFrame(header, version, body, size)) {
                AppendFrame(kept, header, version, body, size);
                ++*kinds;
            }
        }
        at += headerSize + size;
    }
    return kept;
}

// Where the frames start after the extended header, from the body's start; end when the
// frames cannot be told (an ID3v2.2 tag marked compressed, which no reader reads).
int64_t FramesStart(FileBlocks& tag, const Id3v2Header& header, int64_t start, int64_t end) {
    if (!(header.flags & 0x40))
        return start;
    const unsigned char* p = header.version > 2 && end - start >= 4 ? tag.At(start, 4) : nullptr;
    if (!p)
        return end;
    // ID3v2.3 counts the extended header without its size field, ID3v2.4 with it.
    const int64_t size = header.version == 3 ? 4 + int64_t(ReadBe32(p)) : int64_t(SyncSafe32(p));
    return size >= 6 && size <= end - start ? start + size : end;
}

// Undoes an ID3v2 tag's unsynchronisation: every 0xFF 0x00 back to 0xFF.
void Resynchronise(std::vector<unsigned char>& bytes) {
    size_t to = 0;
    for (size_t from = 0; from < bytes.size(); ++from) {
        bytes[to++] = bytes[from];
        if (bytes[from] == 0xFF && from + 1 < bytes.size() && bytes[from + 1] == 0)
            ++from;
    }
    bytes.resize(to);
}

bool IsApeKeyByte(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}

}  // namespace

std::optional<TagField> TagFieldOfKey(std::string_view key) {
    static constexpr std::pair<std::string_view, TagField> kKeys[] = {
        {"TITLE", TagField::Title},
        {"ARTIST", TagField::Artist},
        {"ALBUMARTIST", TagField::AlbumArtist},
        {"ALBUM ARTIST", TagField::AlbumArtist},
        {"ALBUM", TagField::Album},
        {"TRACKNUMBER", TagField::Track},
        {"TRACK", TagField::Track},
        {"DISCNUMBER", TagField::Disc},
        {"DISC", TagField::Disc},
        {"DATE", TagField::Year},
        {"YEAR", TagField::Year},
        {"GENRE", TagField::Genre},
        {"RATING", TagField::Rating},
        {"FMPS_RATING", TagField::Rating},
    };
    for (const auto& [name, field] : kKeys)
        if (EqualsIgnoringAsciiCase(key, name))
            return field;
    return std::nullopt;
}

int64_t Id3v2TagsEnd(FileBlocks& file, int64_t offset) {
    for (int i = 0; i < kMostTags; ++i) {
        const unsigned char* p = file.At(offset, 10);
        if (!p || std::memcmp(p, "ID3", 3) != 0 || ((p[6] | p[7] | p[8] | p[9]) & 0x80))
            break;
        offset += 10 + int64_t(SyncSafe32(p + 6)) + ((p[5] & 0x10) ? 10 : 0);
    }
    return offset;
}

std::string Id3v2Copy(FileBlocks& file, int64_t offset) {
    std::optional<Id3v2Header> header = ReadId3v2Header(file, offset);
    if (!header)
        return {};
    const int64_t start = offset + 10;
    const int64_t end = std::min(file.Size(), start + header->bodySize);
    std::string frames;
    if (header->version < 4 && (header->flags & 0x80)) {
        // Unsynchronised as a whole: the frames and their sizes are those of the decoded tag.
        std::vector<unsigned char> body = file.Copy(start, size_t(end - start));
        Resynchronise(body);
        FileBlocks decoded(std::move(body));
        frames = KeptFrames(decoded, header->version,
                            FramesStart(decoded, *header, 0, decoded.Size()), decoded.Size());
    } else {
        frames = KeptFrames(file, header->version, FramesStart(file, *header, start, end), end);
    }
    // ID3v2.4 undoes unsynchronisation frame by frame, as the tag's flag or the frame's says.
    const char flags = header->version == 4 ? char(header->flags & 0x80) : 0;
    std::string copy = std::string("ID3") + char(header->version) + '\0' + flags;
    AppendSyncSafe(copy, uint32_t(frames.size()));
    return copy + frames;
}

int64_t AppendedId3v2At(FileBlocks& file, int64_t end) {
    const unsigned char* footer = end >= 20 ? file.At(end - 10, 10) : nullptr;
    if (!footer || std::memcmp(footer, "3DI", 3) != 0 || footer[3] != 4 ||
        ((footer[6] | footer[7] | footer[8] | footer[9]) & 0x80))
        return -1;
    const int64_t start = end - 20 - int64_t(SyncSafe32(footer + 6));
    const unsigned char* header = start >= 0 ? file.At(start, 10) : nullptr;
    return header && std::memcmp(header, "ID3\x04", 4) == 0 ? start : -1;
}

std::string ApeCopy(FileBlocks& file, int64_t end) {
    const unsigned char* footer = end >= 32 ? file.At(end - 32, 32) : nullptr;
    if (!footer || std::memcmp(footer, "APETAGEX", 8) != 0)
        return {};
    const int64_t tagSize = ReadLe32(footer + 12);
    const uint32_t items = ReadLe32(footer + 16);
    if (tagSize <= 32 || tagSize > end)
        return {};
    int64_t at = end - tagSize;
    const int64_t itemsEnd = end - 32;
    std::vector<std::string> kept[kTagFields];
    for (uint32_t i = 0; i < items && i < uint32_t(kMostTagEntries) && itemsEnd - at >= 11; ++i) {
        // value size, flags, the key up to a NUL, the value
        const size_t room = size_t(std::min<int64_t>(itemsEnd - at, 8 + 256));
        const unsigned char* p = file.At(at, room);
        const unsigned char* nul =
            p ? static_cast<const unsigned char*>(std::memchr(p + 8, 0, room - 8)) : nullptr;
        if (!nul)
            break;
        const std::string_view key(reinterpret_cast<const char*>(p + 8), size_t(nul - p - 8));
        const uint32_t valueSize = ReadLe32(p);
        const int64_t itemSize = 8 + int64_t(key.size()) + 1 + valueSize;
        const std::optional<TagField> field =
            key.size() >= 2 && std::all_of(key.begin(), key.end(), IsApeKeyByte)
                ? TagFieldOfKey(key)
                : std::nullopt;
        if (field && valueSize <= kLongestTagField && itemSize <= itemsEnd - at) {
            const unsigned char* item = file.At(at, size_t(itemSize));
            if (!item)
                break;
            std::vector<std::string>& fields = kept[int(*field)];
            if (fields.size() == size_t(kMostTagFieldsKept))  // the last ones count
                fields.erase(fields.begin());
            fields.emplace_back(reinterpret_cast<const char*>(item), size_t(itemSize));
        }
        at += itemSize;
    }
    std::string copy;
    uint32_t count = 0;
    for (const std::vector<std::string>& fields : kept)
        for (const std::string& item : fields) {
            copy += item;
            ++count;
        }
    const uint32_t size = uint32_t(copy.size()) + 32;
    copy += "APETAGEX";
    AppendLe32(copy, 2000);
    AppendLe32(copy, size);
    AppendLe32(copy, count);
    return copy + std::string(12, '\0');  // flags: a footer without a header; reserved
}

std::string Id3v1At(FileBlocks& file, int64_t end) {
    const unsigned char* p = end >= 128 ? file.At(end - 128, 128) : nullptr;
    if (!p || std::memcmp(p, "TAG", 3) != 0)
        return {};
    return std::string(reinterpret_cast<const char*>(p), 128);
}
