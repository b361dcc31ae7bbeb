#include "tracks/TrackTags.h"

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tpropertymap.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "files/Ascii.h"
#include "tracks/FileBlocks.h"
#include "tracks/TagCopies.h"
#include "tracks/TrackForms.h"

// TagLib decodes the fields (text encodings, BOMs, unsynchronised frames, lists of values) and
// is given only the small copies that TagCopies makes of them: see there why.

namespace {

// TagLib reports malformed files on standard error; neither a play list nor a length reader has
// any use for that.
class SilentDebugListener : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

TagLib::ByteVector Bytes(const std::string& bytes) {
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// A TagLib file holding nothing but the bytes of one tag, for the tag classes that read from a
// file at an offset.
struct TagBytesStream {
    TagLib::ByteVectorStream stream;
    explicit TagBytesStream(const std::string& bytes) : stream(Bytes(bytes)) {}
};

class TagBytes : private TagBytesStream, public TagLib::File {
public:
    explicit TagBytes(const std::string& bytes) : TagBytesStream(bytes), TagLib::File(&stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// The number a text starts with ("3/12" is 3, "2001-05-03" is 2001, " 7" is 7), 0 for none.
int LeadingNumber(std::string_view text) {
    size_t at = text.find_first_not_of(" \t");
    int number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && number < 100'000'000; ++at)
        number = number * 10 + (text[at] - '0');
    return number;
}

// A rating written as text, on the scale of TrackTags::Rating: a fraction of 1 where fraction
// (FMPS_Rating); else a whole number up to 5 counts stars and one up to 100 is a share of 100,
// and a number with a fraction part is a share of 1, of 5 or of 100 by its size.
std::optional<int> RatingOfText(std::string_view text, bool fraction) {
    std::string number(text);
    std::replace(number.begin(), number.end(), ',', '.');
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    const bool whole = number.find('.') == std::string::npos;
    double share = 0;
    if (fraction || (!whole && value <= 1))
        share = value * 100;
    else if (value <= 5)
        share = value * 20;
    else
        share = value;
    if (share > 100)
        return std::nullopt;
    return int(std::lround(share));
}

// POPM's 0 to 255 in the stars players show (1, 64, 128, 196, 255 for one to five); 0 is
// "not rated".
std::optional<int> RatingOfPopularimeter(int rating) {
    if (rating <= 0 || rating > 255)
        return std::nullopt;
    const int stars = rating < 32 ? 1 : rating < 96 ? 2 : rating < 160 ? 3 : rating < 224 ? 4 : 5;
    return stars * 20;
}

void TakeText(std::string& field, const TagLib::String& text) {
    if (field.empty())
        field = text.to8Bit(true);
}

void TakeNumber(int& field, int number) {
    if (field == 0 && number > 0)
        field = number;
}

std::string FirstOf(const TagLib::PropertyMap& properties, const char* key) {
    const auto found = properties.find(key);
    return found == properties.end() || found->second.isEmpty()
               ? std::string()
               : found->second.front().to8Bit(true);
}

// Each field from the first tag that names it, as TagLib's tag of a file with several does.
void Take(TrackTags& tags, const TagLib::Tag& tag, const TagLib::PropertyMap& properties) {
    TakeText(tags.Artist, tag.artist());
    TakeText(tags.Title, tag.title());
    TakeText(tags.Album, tag.album());
    TakeText(tags.Genre, tag.genre());
    if (tags.AlbumArtist.empty()) {
        tags.AlbumArtist = FirstOf(properties, "ALBUMARTIST");
        if (tags.AlbumArtist.empty())
            tags.AlbumArtist = FirstOf(properties, "ALBUM ARTIST");
    }
    TakeNumber(tags.Track, int(tag.track()));
    TakeNumber(tags.Disc, LeadingNumber(FirstOf(properties, "DISCNUMBER")));
    TakeNumber(tags.Year, int(tag.year()));
    if (!tags.Rating)
        tags.Rating = RatingOfText(FirstOf(properties, "FMPS_RATING"), true);
    if (!tags.Rating)
        tags.Rating = RatingOfText(FirstOf(properties, "RATING"), false);
}

// TagLib::Tag's own properties() knows only the fields every form has: each form's tag gives
// its own.
template <class FormTag>
void Take(TrackTags& tags, const FormTag& tag) {
    Take(tags, tag, tag.properties());
}

void TakeId3v2(TrackTags& tags, const std::string& copy) {
    if (copy.empty())
        return;
    TagBytes file(copy);
    const TagLib::ID3v2::Tag tag(&file, 0);
    // The first rating of a player that names one, before a FMPS_Rating or RATING text.
    if (!tags.Rating)
        for (const TagLib::ID3v2::Frame* frame : tag.frameListMap()["POPM"]) {
            const auto* popularity = dynamic_cast<const TagLib::ID3v2::PopularimeterFrame*>(frame);
            if (popularity && (tags.Rating = RatingOfPopularimeter(popularity->rating())))
                break;
        }
    Take(tags, tag);
}

void TakeApe(TrackTags& tags, const std::string& copy) {
    if (copy.empty())
        return;
    TagBytes file(copy);
    Take(tags, TagLib::APE::Tag(&file, long(copy.size()) - 32));
}

void TakeId3v1(TrackTags& tags, const std::string& copy) {
    if (copy.empty())
        return;
    TagBytes file(copy);
    Take(tags, TagLib::ID3v1::Tag(&file, 0));
}

void TakeVorbisComment(TrackTags& tags, const std::string& comment) {
    if (!comment.empty())
        Take(tags, TagLib::Ogg::XiphComment(Bytes(VorbisCommentCopy(comment))));
}

void TakeMp4(TrackTags& tags, const std::string& copy) {
    if (copy.empty())
        return;
    TagLib::ByteVectorStream stream(Bytes(copy));
    TagLib::MP4::File file(&stream, false);
    const TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag)
        return;
    // Ratings in items of their own: "rate", or free-form items named rate, RATING or
    // FMPS_Rating (whoever wrote them).
    const TagLib::MP4::ItemMap& items = tag->itemMap();
    for (auto item = items.begin(); item != items.end() && !tags.Rating; ++item) {
        const std::string key = item->first.to8Bit(true);
        const std::string name = key.substr(key.rfind(':') + 1);
        const bool fraction = EqualsIgnoringAsciiCase(name, "FMPS_Rating");
        const TagLib::StringList texts = item->second.toStringList();
        if ((key == "rate" || (key.starts_with("----:") && name != key)) && !texts.isEmpty() &&
            (fraction || EqualsIgnoringAsciiCase(name, "rate") ||
             EqualsIgnoringAsciiCase(name, "RATING")))
            tags.Rating = RatingOfText(texts.front().to8Bit(true), fraction);
    }
    TakeNumber(tags.Disc, items.contains("disk") ? items["disk"].toIntPair().first : 0);
    Take(tags, *tag);
}

std::string FromUtf16(std::string bytes) {
    // As TagLib reads them: the NULs that end the text go.
    while (bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0)
        bytes.resize(bytes.size() - 2);
    return TagLib::String(Bytes(bytes), TagLib::String::UTF16LE).to8Bit(true);
}

void TakeInfo(TrackTags& tags, const std::string& info) {
    const TagLib::RIFF::Info::Tag tag(Bytes(info));
    Take(tags, tag, {});
    TakeNumber(tags.Track, LeadingNumber(tag.fieldText("ITRK").to8Bit(true)));
}

// An attribute's value as a number: text as it starts, or the number stored.
int AsfNumber(const AsfAttribute& attribute) {
    const auto* p = reinterpret_cast<const unsigned char*>(attribute.Value.data());
    const size_t size = attribute.Value.size();
    switch (attribute.Type) {
        case 0:
            return LeadingNumber(FromUtf16(attribute.Value));
        case 3:
            return size >= 4 ? int(std::min<uint32_t>(ReadLe32(p), 100'000'000)) : 0;
        case 4:
            return size >= 8 ? int(std::min<uint64_t>(ReadLe64(p), 100'000'000)) : 0;
        case 5:
            return size >= 2 ? int(ReadLe16(p)) : 0;
        default:
            return 0;
    }
}

// WM/SharedUserRating's 0 to 99 in stars, as Windows Media Player writes them (1, 25, 50, 75
// and 99 for one to five); 0 is "not rated".
std::optional<int> RatingOfSharedUser(int rating) {
    if (rating <= 0 || rating > 100)
        return std::nullopt;
    const int stars = rating < 13 ? 1 : rating < 38 ? 2 : rating < 63 ? 3 : rating < 87 ? 4 : 5;
    return stars * 20;
}

TrackTags AsfTags(const AsfNames& names) {
    TrackTags tags;
    tags.Artist = FromUtf16(names.Author);
    tags.Title = FromUtf16(names.Title);
    int countedFromZero = 0;
    for (const AsfAttribute& attribute : names.Attributes) {
        const auto is = [&](const char* name) {
            return EqualsIgnoringAsciiCase(attribute.Name, name);
        };
        const auto text = [&](std::string& field) {
            if (field.empty() && attribute.Type == 0)
                field = FromUtf16(attribute.Value);
        };
        if (is("WM/AlbumArtist"))
            text(tags.AlbumArtist);
        else if (is("WM/AlbumTitle"))
            text(tags.Album);
        else if (is("WM/Genre"))
            text(tags.Genre);
        else if (is("WM/TrackNumber"))
            TakeNumber(tags.Track, AsfNumber(attribute));
        else if (is("WM/Track") && countedFromZero == 0)
            countedFromZero = AsfNumber(attribute) + 1;
        else if (is("WM/PartOfSet"))
            TakeNumber(tags.Disc, AsfNumber(attribute));
        else if (is("WM/Year"))
            TakeNumber(tags.Year, AsfNumber(attribute));
        else if (is("WM/SharedUserRating") && !tags.Rating)
            tags.Rating = RatingOfSharedUser(AsfNumber(attribute));
    }
    TakeNumber(tags.Track, countedFromZero);
    return tags;
}

// The tags at the end of a file: an ID3v2.4 tag appended (with a footer), an APE tag (before
// an ID3v1 tag, where there is one) and an ID3v1 tag, in that order. False when there is none.
bool TakeEndTags(TrackTags& tags, FileBlocks& file) {
    const std::string id3v1 = Id3v1At(file, file.Size());
    const int64_t beforeId3v1 = file.Size() - int64_t(id3v1.size());
    const int64_t appended = AppendedId3v2At(file, beforeId3v1);
    const std::string id3v2 = appended >= 0 ? Id3v2Copy(file, appended) : std::string();
    const std::string ape = ApeCopy(file, appended >= 0 ? appended : beforeId3v1);
    TakeId3v2(tags, id3v2);
    TakeApe(tags, ape);
    TakeId3v1(tags, id3v1);
    return !id3v2.empty() || !ape.empty() || !id3v1.empty();
}

std::optional<TrackTags> ReadTags(FileBlocks& file, const std::string& path) {
    TrackTags tags;
    switch (TrackFormOf(file, path)) {
        case TrackForm::Mpeg:
        case TrackForm::Adts:
            TakeId3v2(tags, Id3v2Copy(file, 0));
            TakeEndTags(tags, file);
            break;
        case TrackForm::Flac:
            TakeVorbisComment(tags, FlacComment(file, Id3v2TagsEnd(file, 0)));
            TakeId3v2(tags, Id3v2Copy(file, 0));
            TakeId3v1(tags, Id3v1At(file, file.Size()));
            break;
        case TrackForm::Ogg:
            TakeVorbisComment(tags, OggComment(file));
            break;
        case TrackForm::Wave: {
            // Each field from the ID3v2 chunk where it has one, else from INFO (INAM, IART, as
            // ffmpeg, sox and most editors write them).
            const WaveTagPlaces places = WaveTags(file);
            if (places.Id3 >= 0)
                TakeId3v2(tags, Id3v2Copy(file, places.Id3));
            if (!places.Info.empty())
                TakeInfo(tags, places.Info);
            break;
        }
        case TrackForm::Asf: {
            std::optional<AsfNames> names = AsfContentDescription(file);
            if (!names)
                return std::nullopt;
            return AsfTags(*names);
        }
        case TrackForm::Mp4:
            TakeMp4(tags, Mp4TagCopy(file));
            break;
        case TrackForm::Midi:
        case TrackForm::Cda:
        case TrackForm::Other:
            if (!TakeEndTags(tags, file))
                return std::nullopt;
            break;
    }
    return tags;
}

}  // namespace

void SilenceTagLib() {
    static SilentDebugListener listener;
    static std::once_flag once;
    std::call_once(once, [] { TagLib::setDebugListener(&listener); });
}

std::optional<TrackTags> ReadTrackTags(const std::string& path) {
    try {
        // Only regular files, read-only and without waiting: a pipe could block forever.
        FileBlocks file(path);
        if (!file.IsOpen())
            return std::nullopt;
        SilenceTagLib();
        return ReadTags(file, path);
    } catch (...) {
        return std::nullopt;
    }
}

std::string ReadArtist(const std::string& path) {
    std::optional<TrackTags> tags = ReadTrackTags(path);
    if (!tags)
        return {};
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::string& artist = tags->Artist;
    size_t end = artist.size();
    while (end > 0 && blank(artist[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && blank(artist[begin]))
        ++begin;
    return artist.substr(begin, end - begin);
}
