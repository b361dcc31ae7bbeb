#include "tracks/TrackTags.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/wavfile.h>

#include <mutex>

#include "files/FileIo.h"
#include "tracks/TagFields.h"
#include "tracks/TrackStream.h"

namespace {

// TagLib reports malformed files on standard error; neither a play list nor a length reader has
// any use for that.
class SilentDebugListener : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

// A wave file keeps its tags in an ID3v2 chunk ("id3 " or "ID3 "), in a LIST/INFO chunk (INAM,
// IART, as ffmpeg, sox and most editors write them), or in both; TagLib's tag() of a wave file
// is the ID3v2 one alone. Each field comes from the ID3v2 tag where it has one, else from INFO.
TrackTags TagsOf(TagLib::File* file, const TagLib::Tag& tag) {
    TrackTags tags;
    tags.Artist = tag.artist().to8Bit(true);
    tags.Title = tag.title().to8Bit(true);
    ReadTagFields(*file, tag, tags);
    auto* wave = dynamic_cast<TagLib::RIFF::WAV::File*>(file);
    if (!wave || !wave->hasInfoTag())
        return tags;
    const TagLib::RIFF::Info::Tag& info = *wave->InfoTag();
    if (tags.Artist.empty())
        tags.Artist = info.artist().to8Bit(true);
    if (tags.Title.empty())
        tags.Title = info.title().to8Bit(true);
    ReadInfoFields(info, tags);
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
        // Only regular files, read-only: a pipe could block forever.
        TrackStream stream(path);
        if (!stream.isOpen())
            return std::nullopt;
        SilenceTagLib();
        TagLib::FileRef file(&stream, false);
        if (file.isNull() || !file.tag())
            return std::nullopt;
        return TagsOf(file.file(), *file.tag());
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
