#include "tracks/TrackTags.h"

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>
#include <taglib/xiphcomment.h>

#include <mutex>

#include "tracks/FileBlocks.h"
#include "tracks/TagCopies.h"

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

// Each field from the first tag that names it, as TagLib's tag of a file with several does.
void Take(TrackTags& tags, const TagLib::Tag& tag) {
    if (tags.Artist.empty())
        tags.Artist = tag.artist().to8Bit(true);
    if (tags.Title.empty())
        tags.Title = tag.title().to8Bit(true);
}

void TakeId3v2(TrackTags& tags, const std::string& copy) {
    if (copy.empty())
        return;
    TagBytes file(copy);
    Take(tags, TagLib::ID3v2::Tag(&file, 0));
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
    if (file.isValid() && file.tag())
        Take(tags, *file.tag());
}

std::string FromUtf16(std::string bytes) {
    // As TagLib reads them: the NULs that end the text go.
    while (bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0)
        bytes.resize(bytes.size() - 2);
    return TagLib::String(Bytes(bytes), TagLib::String::UTF16LE).to8Bit(true);
}

// The tags at the end of a file: an APE tag (before an ID3v1 tag, where there is one) and an
// ID3v1 tag. False when there is neither.
bool TakeEndTags(TrackTags& tags, FileBlocks& file) {
    const std::string id3v1 = Id3v1At(file, file.Size());
    const std::string ape = ApeCopy(file, file.Size() - int64_t(id3v1.size()));
    TakeApe(tags, ape);
    TakeId3v1(tags, id3v1);
    return !ape.empty() || !id3v1.empty();
}

std::optional<TrackTags> ReadTags(FileBlocks& file, const std::string& path) {
    TrackTags tags;
    switch (TagFormOf(file, path)) {
        case TagForm::Mpeg:
            TakeId3v2(tags, Id3v2Copy(file, 0));
            TakeEndTags(tags, file);
            break;
        case TagForm::Flac:
            TakeVorbisComment(tags, FlacComment(file, Id3v2TagsEnd(file, 0)));
            TakeId3v2(tags, Id3v2Copy(file, 0));
            TakeId3v1(tags, Id3v1At(file, file.Size()));
            break;
        case TagForm::Ogg:
            TakeVorbisComment(tags, OggComment(file));
            break;
        case TagForm::Wave: {
            // Each field from the ID3v2 chunk where it has one, else from INFO (INAM, IART, as
            // ffmpeg, sox and most editors write them).
            const WaveTagPlaces places = WaveTags(file);
            if (places.Id3 >= 0)
                TakeId3v2(tags, Id3v2Copy(file, places.Id3));
            if (!places.Info.empty())
                Take(tags, TagLib::RIFF::Info::Tag(Bytes(places.Info)));
            break;
        }
        case TagForm::Asf: {
            std::optional<AsfNames> names = AsfContentDescription(file);
            if (!names)
                return std::nullopt;
            return TrackTags{FromUtf16(names->Author), FromUtf16(names->Title)};
        }
        case TagForm::Mp4:
            TakeMp4(tags, Mp4TagCopy(file));
            break;
        case TagForm::Other:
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
