#include "tracks/TagCopies.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/Ascii.h"
#include "tracks/Mp4Boxes.h"
#include "tracks/OggPages.h"

// Vorbis comments (FLAC, Ogg), MP4 items, wave chunks and ASF objects: found by their headers
// where TagLib looks for them, and copied with the fields of the tags alone.

namespace {

constexpr int kMostFlacBlocks = 4096;
constexpr int kMostHeadPages = 4096;  // Ogg pages up to the end of the comment packet
constexpr int kMostFlacHeaderPackets = 64;
constexpr int kMostChunks = 4096;
constexpr int kMostAsfObjects = 4096;
constexpr size_t kKeptIdentification = 64;  // of an Ogg stream's first packet

bool Starts(const unsigned char* p, size_t room, std::string_view text) {
    return p && room >= text.size() && std::memcmp(p, text.data(), text.size()) == 0;
}

void AppendBe32(std::string& out, uint32_t value) {
    for (int i = 3; i >= 0; --i)
        out += char(value >> (8 * i));
}

void AppendLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += char(value >> (8 * i));
}

std::string MakeBox(const char (&type)[5], const std::string& body) {
    std::string box;
    AppendBe32(box, uint32_t(8 + body.size()));
    return box + std::string(type, 4) + body;
}

// Keeps a field of one kind: TagLib takes the first of them (or joins them), so the first
// kMostTagFieldsKept are kept.
void Keep(std::vector<std::string>& fields, std::string field) {
    if (fields.size() < size_t(kMostTagFieldsKept))
        fields.push_back(std::move(field));
}

constexpr unsigned char kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr unsigned char kAsfContentDescription[16] = {
    0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

bool IsChunkName(const unsigned char* p) {
    return std::all_of(p, p + 4, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

// The INFO fields TagLib reads a field from (IPRT and ITRK both name the track number).
std::optional<TagField> InfoFieldOf(const unsigned char* id) {
    static constexpr std::pair<const char*, TagField> kFields[] = {
        {"INAM", TagField::Title}, {"IART", TagField::Artist}, {"IPRD", TagField::Album},
        {"ICRD", TagField::Year},  {"IGNR", TagField::Genre},  {"IPRT", TagField::Track},
        {"ITRK", TagField::Track},
    };
    for (const auto& [name, field] : kFields)
        if (std::memcmp(id, name, 4) == 0)
            return field;
    return std::nullopt;
}

// The INFO list of a LIST chunk's data at [at, end): "INFO" and the last field of each id that
// names a field, walked as TagLib walks it.
std::string InfoCopy(FileBlocks& file, int64_t at, int64_t end) {
    std::vector<std::pair<std::string, std::string>> kept;  // id, field
    at += 4;
    for (int i = 0; i < kMostTagEntries && end - at >= 8; ++i) {
        const unsigned char* p = file.At(at, 8);
        if (!p)
            break;
        const uint32_t size = ReadLe32(p + 4);
        if (size > uint64_t(end - at - 8))
            break;
        if (InfoFieldOf(p) && size <= kLongestTagField) {
            const std::string id(reinterpret_cast<const char*>(p), 4);
            const unsigned char* field = file.At(at, 8 + size_t(size));
            if (!field)
                break;
            auto same = std::find_if(kept.begin(), kept.end(),
                                     [&](const auto& entry) { return entry.first == id; });
            if (same == kept.end())
                same = kept.emplace(kept.end(), id, "");
            same->second = std::string(reinterpret_cast<const char*>(field), 8 + size);
            if (size & 1)
                same->second += '\0';
        }
        at += 8 + ((int64_t(size) + 1) & ~int64_t(1));
    }
    std::string copy = "INFO";
    for (const auto& entry : kept)
        copy += entry.second;
    return copy;
}

// The title and author of the content description whose body starts at at.
std::optional<AsfNames> ReadAsfNames(FileBlocks& file, int64_t at, int64_t end) {
    const unsigned char* lengths = end - at >= 10 ? file.At(at, 10) : nullptr;
    if (!lengths)
        return std::nullopt;
    const size_t title = ReadLe16(lengths), author = ReadLe16(lengths + 2);
    if (int64_t(10 + title + author) > end - at)
        return std::nullopt;
    AsfNames names;
    names.Title.resize(title);
    names.Author.resize(author);
    if (!file.Copy(at + 10, title, names.Title.data()) ||
        !file.Copy(at + 10 + int64_t(title), author, names.Author.data()))
        return std::nullopt;
    return names;
}

constexpr unsigned char kAsfExtendedContent[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                   0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

// The ASCII of a UTF-16LE name, its closing NUL dropped; "" for a name of other letters.
std::string AsciiOfUtf16(const unsigned char* p, size_t size) {
    std::string ascii;
    for (size_t i = 0; i + 1 < size; i += 2) {
        if (p[i + 1] != 0 || p[i] >= 0x80)
            return {};
        if (p[i] == 0)
            break;
        ascii += char(p[i]);
    }
    return ascii;
}

bool IsAsfFieldName(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "WM/AlbumArtist", "WM/AlbumTitle", "WM/TrackNumber", "WM/Track",
        "WM/PartOfSet",   "WM/Year",       "WM/Genre",       "WM/SharedUserRating"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](std::string_view known) {
        return EqualsIgnoringAsciiCase(name, known);
    });
}

// The attributes of the extended content description whose records lie in [at, end) that name
// a field: a count, then each record's name, type and value, each after its length.
std::vector<AsfAttribute> ReadAsfAttributes(FileBlocks& file, int64_t at, int64_t end) {
    constexpr size_t kLongestName = 64;
    std::vector<AsfAttribute> kept;
    const unsigned char* count = end - at >= 2 ? file.At(at, 2) : nullptr;
    at += 2;
    for (uint32_t i = 0, n = count ? ReadLe16(count) : 0; i < n && end - at >= 6; ++i) {
        const unsigned char* p = file.At(at, 2);
        const uint32_t nameSize = p ? ReadLe16(p) : 0;
        const int64_t typeAt = at + 2 + nameSize;
        const unsigned char* type = p && end - typeAt >= 4 ? file.At(typeAt, 4) : nullptr;
        if (!type)
            break;
        const uint16_t kind = uint16_t(ReadLe16(type));
        const uint32_t valueSize = ReadLe16(type + 2);
        if (valueSize > end - typeAt - 4)
            break;
        const unsigned char* name = nameSize <= kLongestName ? file.At(at + 2, nameSize) : nullptr;
        std::string ascii = name ? AsciiOfUtf16(name, nameSize) : std::string();
        if (IsAsfFieldName(ascii) && kept.size() < size_t(kTagFields * kMostTagFieldsKept)) {
            std::string value(valueSize, '\0');
            if (!file.Copy(typeAt + 4, valueSize, value.data()))
                break;
            kept.push_back(AsfAttribute{std::move(ascii), kind, std::move(value)});
        }
        at = typeAt + 4 + valueSize;
    }
    return kept;
}

}  // namespace

std::string VorbisCommentCopy(std::string_view comment) {
    const auto* p = reinterpret_cast<const unsigned char*>(comment.data());
    const uint64_t size = comment.size();
    if (size < 8)
        return {};
    uint64_t at = 4 + uint64_t(ReadLe32(p));  // past the vendor
    if (at > size - 4)
        return {};
    const uint32_t fields = ReadLe32(p + at);
    at += 4;
    std::vector<std::string> kept[kTagFields];
    // TagLib takes no field of a comment that names more than it can hold.
    for (uint32_t i = 0; fields <= (size - 8) / 4 && i < fields && i < uint32_t(kMostTagEntries);
         ++i) {
        if (size - at < 4)
            break;
        const uint32_t length = ReadLe32(p + at);
        at += 4;
        if (length > size - at)
            break;
        const std::string_view field = comment.substr(size_t(at), length);
        at += length;
        const size_t equals = field.find('=');
        if (equals == std::string_view::npos || equals == 0 || length > kLongestTagField)
            continue;
        if (const std::optional<TagField> kind = TagFieldOfKey(field.substr(0, equals)))
            Keep(kept[int(*kind)], std::string(field));
    }
    std::string copy;
    AppendLe32(copy, 0);  // no vendor
    uint32_t count = 0;
    for (const std::vector<std::string>& kind : kept)
        count += uint32_t(kind.size());
    AppendLe32(copy, count);
    for (const std::vector<std::string>& kind : kept)
        for (const std::string& field : kind) {
            AppendLe32(copy, uint32_t(field.size()));
            copy += field;
        }
    return copy;
}

std::string FlacComment(FileBlocks& file, int64_t start) {
    int64_t at = start + 4;
    for (int i = 0; i < kMostFlacBlocks; ++i) {
        const unsigned char* header = file.At(at, 4);
        if (!header)
            break;
        const bool last = header[0] & 0x80;
        const int type = header[0] & 0x7F;
        const uint32_t size = ReadBe24(header + 1);
        if (type == 4) {
            if (size > file.Size() - at - 4)
                return {};  // cut by the end of the file
            std::string body(size, '\0');
            if (!file.Copy(at + 4, size, body.data()))
                return {};
            return body;
        }
        if (last || type == 127)
            break;
        at += 4 + int64_t(size);
    }
    return {};
}

namespace {

// The packets of an Ogg file's first logical stream in turn, read page by page as far as the
// file holds them; at most kMostHeadPages pages are read.
class OggPackets {
public:
    explicit OggPackets(FileBlocks& file) : file_(file), page_(ReadPageHeader(file, 0, true)) {
        if (page_) {
            serial_ = page_->serial;
            at_ = page_->Body();
        }
    }

    // The next packet, of which at most keep bytes are kept; nothing where the stream ends
    // before it does.
    std::optional<std::string> Next(size_t keep) {
        std::string packet;
        while (page_ && pages_ < kMostHeadPages) {
            while (segment_ < page_->segments) {
                const size_t length = page_->lacing[size_t(segment_++)];
                const size_t kept = std::min(length, keep - std::min(keep, packet.size()));
                const unsigned char* bytes = kept > 0 ? file_.At(at_, kept) : nullptr;
                if (kept > 0 && !bytes)
                    return std::nullopt;
                packet.append(reinterpret_cast<const char*>(bytes), kept);
                at_ += int64_t(length);
                if (length < 255)
                    return packet;
            }
            NextPage();
        }
        return std::nullopt;
    }

private:
    void NextPage() {
        do {
            page_ = ReadPageHeader(file_, page_->offset + page_->size, true);
            ++pages_;
        } while (page_ && page_->serial != serial_ && pages_ < kMostHeadPages);
        segment_ = 0;
        at_ = page_ ? page_->Body() : 0;
    }

    FileBlocks& file_;
    std::optional<Page> page_;
    uint32_t serial_ = 0;
    int segment_ = 0;
    int64_t at_ = 0;
    int pages_ = 0;
};

bool StartsWith(const std::string& bytes, std::string_view prefix) {
    return bytes.compare(0, prefix.size(), prefix) == 0;
}

// FLAC in Ogg: each header packet after the first is one metadata block.
std::string FlacInOggComment(OggPackets& packets) {
    for (int i = 0; i < kMostFlacHeaderPackets; ++i) {
        std::optional<std::string> block = packets.Next(std::string::npos);
        if (!block || block->size() < 4)
            return {};
        const uint8_t header = uint8_t((*block)[0]);
        if ((header & 0x7F) == 4) {
            block->erase(0, 4);
            return std::move(*block);
        }
        if (header & 0x80)
            break;  // the last block, and no comment among them
    }
    return {};
}

}  // namespace

std::string OggComment(FileBlocks& file) {
    OggPackets packets(file);
    std::optional<std::string> first = packets.Next(kKeptIdentification);
    if (!first)
        return {};
    if (StartsWith(*first, "\177FLAC"))
        return FlacInOggComment(packets);
    // Vorbis and Opus comment packets name themselves (a damaged first packet loses nothing);
    // Speex's is the comment alone.
    std::optional<std::string> comment = packets.Next(std::string::npos);
    if (!comment)
        return {};
    for (std::string_view prefix : {std::string_view("\x03vorbis"), std::string_view("OpusTags")})
        if (StartsWith(*comment, prefix)) {
            comment->erase(0, prefix.size());
            return std::move(*comment);
        }
    return StartsWith(*first, "Speex   ") ? std::move(*comment) : std::string();
}

namespace {

std::optional<TagField> Mp4FieldOf(uint32_t type) {
    static constexpr std::pair<uint32_t, TagField> kItems[] = {
        {FourCc("\251nam"), TagField::Title},    {FourCc("\251ART"), TagField::Artist},
        {FourCc("aART"), TagField::AlbumArtist}, {FourCc("\251alb"), TagField::Album},
        {FourCc("trkn"), TagField::Track},       {FourCc("disk"), TagField::Disc},
        {FourCc("\251day"), TagField::Year},     {FourCc("\251gen"), TagField::Genre},
        {FourCc("gnre"), TagField::Genre},       {FourCc("rate"), TagField::Rating},
        {FourCc("----"), TagField::Rating},
    };
    for (const auto& [item, field] : kItems)
        if (item == type)
            return field;
    return std::nullopt;
}

// The name of a free-form ("----") item copied whole: the text of its "name" box.
std::string FreeFormName(std::string_view item) {
    for (size_t at = 8, i = 0; i < size_t(kMostBoxes) && item.size() - at >= 8; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(item.data() + at);
        const uint32_t size = ReadBe32(p);
        if (size < 8 || size > item.size() - at)
            break;
        if (std::memcmp(p + 4, "name", 4) == 0)
            return size >= 12 ? std::string(item.substr(at + 12, size - 12)) : std::string();
        at += size;
    }
    return {};
}

bool IsRatingName(std::string_view name) {
    return EqualsIgnoringAsciiCase(name, "rate") || EqualsIgnoringAsciiCase(name, "RATING") ||
           EqualsIgnoringAsciiCase(name, "FMPS_Rating");
}

}  // namespace

std::string Mp4TagCopy(FileBlocks& file) {
    std::optional<Box> moov = FindBox(file, 0, file.Size(), FourCc("moov"), true);
    std::optional<Box> ilst = moov ? FindItemList(file, *moov) : std::nullopt;
    if (!ilst)
        return {};
    // TagLib takes the first item of a name that holds text.
    std::vector<std::string> kept[kTagFields];
    int64_t at = ilst->Body();
    for (int i = 0; i < kMostBoxes && at < ilst->End(); ++i) {
        std::optional<Box> item = ReadBox(file, at, ilst->End());
        if (!item)
            break;
        at = item->End();
        const std::optional<TagField> field = Mp4FieldOf(item->type);
        if (!field || item->BodySize() > int64_t(kLongestTagField) ||
            kept[int(*field)].size() == size_t(kMostTagFieldsKept))
            continue;
        std::string box;
        AppendBe32(box, uint32_t(item->BodySize() + 8));
        AppendBe32(box, item->type);
        box.resize(box.size() + size_t(item->BodySize()));
        if (file.Copy(item->Body(), size_t(item->BodySize()), box.data() + 8) &&
            (item->type != FourCc("----") || IsRatingName(FreeFormName(box))))
            Keep(kept[int(*field)], std::move(box));
    }
    std::string items;
    for (const std::vector<std::string>& kind : kept)
        for (const std::string& box : kind)
            items += box;
    const std::string handler = std::string(8, '\0') + "mdirappl" + std::string(9, '\0');
    const std::string meta =
        MakeBox("meta", std::string(4, '\0') + MakeBox("hdlr", handler) + MakeBox("ilst", items));
    return MakeBox("moov", MakeBox("udta", meta));
}

WaveTagPlaces WaveTags(FileBlocks& file) {
    WaveTagPlaces places;
    bool infoFound = false;
    int64_t at = 12;
    for (int i = 0; i < kMostChunks && file.Size() - at >= 8; ++i) {
        const unsigned char* p = file.At(at, 8);
        if (!p || !IsChunkName(p))
            break;
        const uint32_t size = ReadLe32(p + 4);
        const int64_t body = at + 8;
        if (size > uint64_t(file.Size() - body))
            break;  // as TagLib: no chunk after one that runs past the end
        if ((std::memcmp(p, "ID3 ", 4) == 0 || std::memcmp(p, "id3 ", 4) == 0) && places.Id3 < 0) {
            places.Id3 = body;
        } else if (std::memcmp(p, "LIST", 4) == 0 && !infoFound && size >= 4 &&
                   Starts(file.At(body, 4), 4, "INFO")) {
            places.Info = InfoCopy(file, body, body + size);
            infoFound = true;
        }
        at = body + size;
        // A chunk of odd size is followed by a pad byte, where the writer put one.
        if ((at & 1) && at < file.Size() && Starts(file.At(at, 1), 1, std::string_view("\0", 1)))
            ++at;
    }
    return places;
}

std::optional<AsfNames> AsfContentDescription(FileBlocks& file) {
    const unsigned char* p = file.At(0, 30);
    if (!p || std::memcmp(p, kAsfHeader, 16) != 0)
        return std::nullopt;
    const uint64_t headerSize = ReadLe64(p + 16);
    const uint32_t objects = ReadLe32(p + 24);
    if (headerSize < 30)
        return std::nullopt;
    const int64_t end = int64_t(std::min<uint64_t>(headerSize, uint64_t(file.Size())));
    AsfNames names;
    int64_t at = 30;
    for (uint32_t i = 0; i < objects && i < uint32_t(kMostAsfObjects) && end - at >= 24; ++i) {
        const unsigned char* o = file.At(at, 24);
        if (!o)
            break;
        const uint64_t size = ReadLe64(o + 16);
        const bool description = std::memcmp(o, kAsfContentDescription, 16) == 0;
        if (std::memcmp(o, kAsfExtendedContent, 16) == 0 && size >= 24 &&
            size <= uint64_t(end - at))
            names.Attributes = ReadAsfAttributes(file, at + 24, at + int64_t(size));
        // The names are read where the header holds them, even when the object's own size
        // is damaged.
        if (description) {
            std::optional<AsfNames> found = ReadAsfNames(file, at + 24, end);
            if (!found)
                return std::nullopt;
            names.Title = std::move(found->Title);
            names.Author = std::move(found->Author);
        }
        if (size < 24 || size > uint64_t(end - at))
            break;
        at += int64_t(size);
    }
    return names;
}
