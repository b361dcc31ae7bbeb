#include "playlist/TrackTags.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>

#include <mutex>

#include "files/FileIo.h"

namespace {

// A damaged tag is no news to the user; TagLib would report it on standard error.
class QuietTags : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

}  // namespace

std::string ReadArtist(const std::string& path) {
    static QuietTags quiet;
    static std::once_flag once;
    std::call_once(once, [] { TagLib::setDebugListener(&quiet); });
    if (!FileExists(path))
        return {};
    TagLib::FileRef file(path.c_str(), false);
    if (file.isNull() || !file.tag())
        return {};
    return file.tag()->artist().stripWhiteSpace().to8Bit(true);
}
