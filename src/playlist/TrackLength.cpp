#include "playlist/TrackLength.h"

#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/tdebuglistener.h>
#include <taglib/wavfile.h>

#include <sys/stat.h>
#include <algorithm>
#include <mutex>
#include <optional>

#include "files/FileIo.h"

namespace {

// No MIDI file comes near this; a larger one is not read into memory.
constexpr off_t kLargestMidiFile = 64 * 1024 * 1024;

enum class Kind { Mpeg, Wave, WindowsMedia, Midi, CdTrack, Other };

// TagLib reports malformed files on standard error; a length reader has no use for that.
class SilentDebugListener : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

void SilenceTagLib() {
    static SilentDebugListener listener;
    static std::once_flag once;
    std::call_once(once, [] { TagLib::setDebugListener(&listener); });
}

std::string LowerExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t separator = path.find_last_of("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension;
}

Kind KindOf(const std::string& path) {
    std::string extension = LowerExtension(path);
    if (extension == "mp3" || extension == "mp2" || extension == "mp1")
        return Kind::Mpeg;
    if (extension == "wav")
        return Kind::Wave;
    if (extension == "wma")
        return Kind::WindowsMedia;
    if (extension == "mid" || extension == "midi" || extension == "rmi")
        return Kind::Midi;
    if (extension == "cda")
        return Kind::CdTrack;
    return Kind::Other;
}

int64_t LengthOf(const TagLib::File& file) {
    const TagLib::AudioProperties* properties = file.audioProperties();
    if (!file.isValid() || !properties)
        return 0;
    return std::max(0, properties->lengthInMilliseconds());
}

std::optional<std::string> ReadSmallFile(const std::string& path, off_t largest) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || info.st_size > largest)
        return std::nullopt;
    return ReadWholeFile(path);
}

int64_t MeasureFile(const std::string& path) {
    switch (KindOf(path)) {
        case Kind::Mpeg:
            return MpegLength(path);
        case Kind::Wave:
        case Kind::WindowsMedia:
            return TagLibLength(path);
        case Kind::Midi: {
            std::optional<std::string> bytes = ReadSmallFile(path, kLargestMidiFile);
            return bytes ? MidiLength(*bytes) : 0;
        }
        case Kind::CdTrack: {
            std::optional<std::string> bytes = ReadSmallFile(path, 4096);
            return bytes ? CdaLength(*bytes) : 0;
        }
        case Kind::Other:
            break;
    }
    return TagLibLength(path);
}

}  // namespace

int64_t TagLibLength(const std::string& path) {
    try {
        SilenceTagLib();
        switch (KindOf(path)) {
            case Kind::Wave:
                return LengthOf(TagLib::RIFF::WAV::File(path.c_str(), true));
            case Kind::WindowsMedia:
                return LengthOf(TagLib::ASF::File(path.c_str(), true));
            default: {
                TagLib::FileRef file(path.c_str(), true);
                return file.isNull() ? 0 : LengthOf(*file.file());
            }
        }
    } catch (...) {
        return 0;
    }
}

int64_t GetTrackLength(const std::string& path) {
    try {
        // Only regular files: a folder gives nothing, and a pipe could block forever.
        if (!FileExists(path))
            return 0;
        return MeasureFile(path);
    } catch (...) {
        return 0;
    }
}
