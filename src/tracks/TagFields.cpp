#include "tracks/TagFields.h"

#include <taglib/apetag.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const TagLib::String& text) {
    return text.to8Bit(true);
}

// The first value of a property, "" when there is none.
std::string Property(const TagLib::PropertyMap& properties, const char* key) {
    auto found = properties.find(key);
    return found == properties.end() || found->second.isEmpty() ? std::string()
                                                                : Utf8(found->second.front());
}

// The leading whole number of "3/12", "1994-05-02" or " 7"; 0 for none or one out of range.
int LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    int value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > 99'999)
            return 0;
        value = value * 10 + (text[i] - '0');
        digits = true;
    }
    return digits ? value : 0;
}

// A number written in a tag ("0.8", "4", "80"); nothing when it is none.
bool ParseNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(value) && value >= 0;
}

// A percentage (1 to 100) in stars: 20 per star, rounded.
int StarsOfPercent(double percent) {
    if (percent <= 0)
        return 0;
    return std::clamp(int(std::floor((percent + 10) / 20)), 1, 5);
}

// FMPS_Rating: 0.0 to 1.0.
int StarsOfFraction(double fraction) {
    return fraction > 0 && fraction <= 1 ? StarsOfPercent(fraction * 100) : 0;
}

// Vorbis RATING, as the players write it: a fraction (0.8), stars (1 to 5) or a percentage.
int StarsOfVorbisRating(const std::string& text) {
    double value = 0;
    if (!ParseNumber(text, value) || value == 0)
        return 0;
    if (value <= 1 && text.find('.') != std::string::npos)
        return StarsOfFraction(value);
    if (value <= 5)
        return int(std::lround(std::max(1.0, value)));
    return value <= 100 ? StarsOfPercent(value) : 0;
}

// ID3v2 POPM, 0 to 255, as media players map the stars (1, 64, 128, 196, 255).
int StarsOfPopularimeter(int value) {
    if (value <= 0)
        return 0;
    return value < 32 ? 1 : value < 96 ? 2 : value < 160 ? 3 : value < 224 ? 4 : 5;
}

// FMPS_Rating, else RATING, as Vorbis comments, ID3v2 TXXX frames and MP4 items name them.
int RatingOf(const TagLib::PropertyMap& properties) {
    double fraction = 0;
    if (ParseNumber(Property(properties, "FMPS_RATING"), fraction))
        if (int stars = StarsOfFraction(fraction))
            return stars;
    return StarsOfVorbisRating(Property(properties, "RATING"));
}

// TagLib's Tag::properties() is not virtual: each kind of tag gives its own map.
TagLib::PropertyMap PropertiesOf(const TagLib::Tag& tag) {
    if (const auto* id3 = dynamic_cast<const TagLib::ID3v2::Tag*>(&tag))
        return id3->properties();
    if (const auto* xiph = dynamic_cast<const TagLib::Ogg::XiphComment*>(&tag))
        return xiph->properties();
    if (const auto* mp4 = dynamic_cast<const TagLib::MP4::Tag*>(&tag))
        return mp4->properties();
    if (const auto* ape = dynamic_cast<const TagLib::APE::Tag*>(&tag))
        return ape->properties();
    return tag.properties();
}

}  // namespace

void TakeTagFields(TrackTags& tags, const TagLib::Tag& tag) {
    const TagLib::PropertyMap properties = PropertiesOf(tag);
    if (tags.Album.empty())
        tags.Album = Utf8(tag.album());
    if (tags.Genre.empty())
        tags.Genre = Utf8(tag.genre());
    if (tags.AlbumArtist.empty())
        tags.AlbumArtist = Property(properties, "ALBUMARTIST");
    if (tags.Year == 0)
        tags.Year = int(std::min(tag.year(), 99'999u));
    if (tags.Year == 0)
        tags.Year = LeadingNumber(Property(properties, "DATE"));
    if (tags.Track == 0)
        tags.Track = LeadingNumber(Property(properties, "TRACKNUMBER"));
    if (tags.Track == 0)
        tags.Track = int(std::min(tag.track(), 99'999u));
    if (tags.Disc == 0)
        tags.Disc = LeadingNumber(Property(properties, "DISCNUMBER"));
    if (tags.Rating == 0)
        tags.Rating = RatingOf(properties);
}

int Id3v2Rating(const TagLib::ID3v2::Tag& tag) {
    for (TagLib::ID3v2::Frame* frame : tag.frameList("POPM"))
        if (auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frame))
            if (int stars = StarsOfPopularimeter(popm->rating()))
                return stars;
    return 0;
}

int Mp4Rating(const TagLib::MP4::Tag& tag) {
    const TagLib::MP4::Item rate = tag.item("rate");
    double percent = 0;
    if (!rate.isValid() || rate.toStringList().isEmpty() ||
        !ParseNumber(Utf8(rate.toStringList().front()), percent))
        return 0;
    return percent <= 100 ? StarsOfPercent(percent) : 0;
}
