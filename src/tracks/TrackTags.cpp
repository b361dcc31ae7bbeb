#include "tracks/TrackTags.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>

#include <mutex>

#include "files/FileIo.h"

namespace {

// TagLib reports malformed files on standard error; neither a play list nor a length reader has
// any use for that.
class SilentDebugListener : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

}  // namespace

void SilenceTagLib() {
    static SilentDebugListener listener;
    static std::once_flag once;
    std::call_once(once, [] { TagLib::setDebugListener(&listener); });
}

std::optional<TrackTags> ReadTrackTags(const std::string& path) {
    try {
        // Only regular files: a pipe could block forever.
        if (!FileExists(path))
            return std::nullopt;
        SilenceTagLib();
        // Opened for reading only (TagLib's own way tries reading and writing first): reading
        // tags must look like no change to the programs watching a collection's folders.
        TagLib::FileStream stream(path.c_str(), true);
        if (!stream.isOpen())
            return std::nullopt;
        TagLib::FileRef file(&stream, false);
        if (file.isNull() || !file.tag())
            return std::nullopt;
        const TagLib::Tag& tag = *file.tag();
        return TrackTags{tag.artist().to8Bit(true), tag.title().to8Bit(true)};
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
