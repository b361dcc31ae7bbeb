// The length reader of a core built without libmpg123 and TagLib: MIDI, CD track, FLAC, Ogg and
// MP4 files are measured by our own readers, every other kind gives 0 (its length cannot be
// read).
#include <algorithm>
#include <optional>

#include "files/FileIo.h"
#include "tracks/TrackLength.h"
#include "tracks/TrackTags.h"

namespace {

std::string LowerExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t separator = path.find_last_of("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return {};
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return extension;
}

}  // namespace

int64_t MpegLength(const std::string&) {
    return 0;
}

int64_t TagLibLength(const std::string&) {
    return 0;
}

int64_t GetTrackLength(const std::string& path) {
    if (!FileExists(path))
        return 0;
    std::string extension = LowerExtension(path);
    if (extension == "flac")
        return FlacLength(path);
    if (extension == "ogg" || extension == "oga" || extension == "opus")
        return OggLength(path);
    if (extension == "m4a")
        return Mp4Length(path);
    const bool midi = extension == "mid" || extension == "midi" || extension == "rmi";
    if (!midi && extension != "cda")
        return 0;
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes)
        return 0;
    return midi ? MidiLength(*bytes) : CdaLength(*bytes);
}

// Without TagLib no tags are read: titles come from the file names and no artist is known.
std::optional<TrackTags> ReadTrackTags(const std::string&) {
    return std::nullopt;
}

std::string ReadArtist(const std::string&) {
    return {};
}
