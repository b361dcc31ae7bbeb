// The length reader of a core built without libmpg123 and TagLib: wave, MIDI, CD track, FLAC,
// Ogg and MP4 files are measured by our own readers, every other kind gives 0 (its length cannot
// be read).
#include <optional>

#include "files/Ascii.h"
#include "files/FileIo.h"
#include "tracks/TrackLength.h"
#include "tracks/TrackTags.h"

int64_t MpegLength(const std::string&) {
    return 0;
}

int64_t AsfLength(const std::string&) {
    return 0;
}

int64_t GetTrackLength(const std::string& path) {
    if (!FileExists(path))
        return 0;
    std::string extension = ToLowerAscii(ExtensionOf(path));
    if (extension == "wav")
        return WaveLength(path);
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
    int64_t ms = midi ? MidiLength(*bytes) : CdaLength(*bytes);
    return ms <= kLongestTrackMs ? ms : 0;
}

// Without TagLib no tags are read: titles come from the file names and no artist is known.
std::optional<TrackTags> ReadTrackTags(const std::string&) {
    return std::nullopt;
}

std::string ReadArtist(const std::string&) {
    return {};
}
