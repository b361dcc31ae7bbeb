#include "tracks/TagFields.h"

#include <taglib/asffile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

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

// ASF WM/SharedUserRating: 1, 25, 50, 75, 99.
int StarsOfSharedUserRating(unsigned value) {
    if (value == 0)
        return 0;
    return value <= 12 ? 1 : value <= 37 ? 2 : value <= 62 ? 3 : value <= 86 ? 4 : 5;
}

TagLib::ID3v2::Tag* Id3v2Of(TagLib::File& file) {
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file))
        return mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr;
    if (auto* wave = dynamic_cast<TagLib::RIFF::WAV::File*>(&file))
        return wave->hasID3v2Tag() ? wave->ID3v2Tag() : nullptr;
    return nullptr;
}

// The rating of the kinds that keep it outside the property map.
int OwnRating(TagLib::File& file) {
    if (TagLib::ID3v2::Tag* id3 = Id3v2Of(file)) {
        for (TagLib::ID3v2::Frame* frame : id3->frameList("POPM"))
            if (auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frame))
                if (int stars = StarsOfPopularimeter(popm->rating()))
                    return stars;
    }
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file); mp4 && mp4->tag()) {
        const TagLib::MP4::Item rate = mp4->tag()->item("rate");
        double percent = 0;
        if (rate.isValid() && !rate.toStringList().isEmpty() &&
            ParseNumber(Utf8(rate.toStringList().front()), percent))
            return percent <= 100 ? StarsOfPercent(percent) : 0;
    }
    if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file); asf && asf->tag()) {
        const TagLib::ASF::AttributeList rating = asf->tag()->attribute("WM/SharedUserRating");
        if (!rating.isEmpty())
            return StarsOfSharedUserRating(rating.front().toUInt());
    }
    return 0;
}

int RatingOf(TagLib::File& file, const TagLib::PropertyMap& properties) {
    if (int stars = OwnRating(file))
        return stars;
    double fraction = 0;
    if (ParseNumber(Property(properties, "FMPS_RATING"), fraction))
        if (int stars = StarsOfFraction(fraction))
            return stars;
    return StarsOfVorbisRating(Property(properties, "RATING"));
}

}  // namespace

void ReadTagFields(TagLib::File& file, const TagLib::Tag& tag, TrackTags& tags) {
    const TagLib::PropertyMap properties = file.properties();
    tags.Album = Utf8(tag.album());
    tags.Genre = Utf8(tag.genre());
    tags.AlbumArtist = Property(properties, "ALBUMARTIST");
    tags.Year = int(std::min(tag.year(), 99'999u));
    if (tags.Year == 0)
        tags.Year = LeadingNumber(Property(properties, "DATE"));
    tags.Track = LeadingNumber(Property(properties, "TRACKNUMBER"));
    if (tags.Track == 0)
        tags.Track = int(std::min(tag.track(), 99'999u));
    tags.Disc = LeadingNumber(Property(properties, "DISCNUMBER"));
    tags.Rating = RatingOf(file, properties);
}

void ReadInfoFields(const TagLib::RIFF::Info::Tag& info, TrackTags& tags) {
    if (tags.Album.empty())
        tags.Album = Utf8(info.album());
    if (tags.Genre.empty())
        tags.Genre = Utf8(info.genre());
    if (tags.Year == 0)
        tags.Year = int(std::min(info.year(), 99'999u));
    if (tags.Track == 0)
        tags.Track = int(std::min(info.track(), 99'999u));
}
