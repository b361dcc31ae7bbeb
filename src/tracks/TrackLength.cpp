#include "tracks/TrackLength.h"

#include <string>

#include "tracks/FileBlocks.h"
#include "tracks/TrackForms.h"

namespace {

// No MIDI file comes near this; a larger one is not read into memory.
constexpr int64_t kLargestMidiFile = 64 * 1024 * 1024;
constexpr int64_t kLargestCdTrack = 4096;
// The first bytes, where the form is told, and the first block of the readers that read the
// file through the same FileBlocks; each reads further in blocks of its own size.
constexpr size_t kFirstBlock = 4096;

// A small file's bytes; nothing for a larger one.
std::optional<std::string> SmallFile(FileBlocks& file, int64_t largest) {
    if (file.Size() > largest)
        return std::nullopt;
    std::string bytes(size_t(file.Size()), '\0');
    if (!file.Copy(0, bytes.size(), bytes.data()))
        return std::nullopt;
    return bytes;
}

int64_t MeasureForm(FileBlocks& file, TrackForm form) {
    file.SetBlockSize(FileBlocks::kDefaultBlock);
    switch (form) {
        case TrackForm::Mpeg:
            return MpegLength(file);
        case TrackForm::Adts:
            return AdtsLength(file);
        case TrackForm::Wave:
            return WaveLength(file);
        case TrackForm::Asf:
            return AsfLength(file);
        case TrackForm::Midi: {
            std::optional<std::string> bytes = SmallFile(file, kLargestMidiFile);
            return bytes ? MidiLength(*bytes) : 0;
        }
        case TrackForm::Cda: {
            std::optional<std::string> bytes = SmallFile(file, kLargestCdTrack);
            return bytes ? CdaLength(*bytes) : 0;
        }
        case TrackForm::Flac:
            return FlacLength(file);
        case TrackForm::Ogg:
            return OggLength(file);
        case TrackForm::Mp4:
            return Mp4Length(file);
        case TrackForm::Other:
            break;
    }
    return 0;
}

}  // namespace

TrackMeasure MeasureTrack(const std::string& path) {
    TrackMeasure measure;
    try {
        // Only regular files: a folder gives nothing, and a pipe could block forever. The file
        // is opened once, and its first bytes read once, for the form and the reader alike.
        FileBlocks file(path, kFirstBlock, &measure.Status);
        if (!file.IsOpen()) {
            if (measure.Status == ReadStatus::Ok)
                measure.Status = ReadStatus::Failed;
            return measure;
        }
        const TrackForm form = TrackFormOf(file, path);
        if (file.ReadFailed()) {
            measure.Status = ReadStatus::Failed;
            return measure;
        }
        const int64_t ms = MeasureForm(file, form);
        measure.Ms = ms <= kLongestTrackMs ? ms : 0;
    } catch (...) {
        measure.Ms = 0;
    }
    return measure;
}

int64_t GetTrackLength(const std::string& path) {
    return MeasureTrack(path).Ms;
}
