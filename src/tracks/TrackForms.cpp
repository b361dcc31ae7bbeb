#include "tracks/TrackForms.h"

#include <algorithm>
#include <cstring>

#include "files/Ascii.h"
#include "tracks/Mp4Boxes.h"
#include "tracks/TagCopies.h"

namespace {

constexpr unsigned char kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

bool Starts(const unsigned char* p, size_t room, std::string_view text) {
    return p && room >= text.size() && std::memcmp(p, text.data(), text.size()) == 0;
}

// An ADTS header: twelve bits of sync, then layer 0 (MPEG audio has layers 1 to 3 there).
bool IsAdtsHeader(const unsigned char* p) {
    return p[0] == 0xFF && (p[1] & 0xF6) == 0xF0;
}

int64_t AdtsFrameSize(const unsigned char* p) {
    return int64_t(p[3] & 0x03) << 11 | int64_t(p[4]) << 3 | p[5] >> 5;
}

// An MPEG audio frame header with a bitrate, sample rate and layer it can have.
bool IsMpegHeader(const unsigned char* p) {
    return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 3) & 3) != 1 &&
           ((p[1] >> 1) & 3) != 0 && (p[2] >> 4) != 15 && ((p[2] >> 2) & 3) != 3;
}

// The form of the stream at offset after ID3v2 tags: FLAC, an ADTS frame followed by another
// (or by the end), MPEG audio; nothing where the bytes there name none.
std::optional<TrackForm> StreamFormAt(FileBlocks& file, int64_t offset) {
    const unsigned char* p = file.At(offset, 7);
    if (!p)
        return std::nullopt;
    if (Starts(p, 7, "fLaC"))
        return TrackForm::Flac;
    if (IsAdtsHeader(p)) {
        const int64_t next = offset + AdtsFrameSize(p);
        const unsigned char* q = next + 7 <= file.Size() ? file.At(next, 7) : nullptr;
        if (AdtsFrameSize(p) >= 7 && (next >= file.Size() || (q && IsAdtsHeader(q))))
            return TrackForm::Adts;
        return std::nullopt;
    }
    if (IsMpegHeader(p))
        return TrackForm::Mpeg;
    return std::nullopt;
}

}  // namespace

TrackForm TrackFormOfExtension(std::string_view extension) {
    static constexpr std::pair<std::string_view, TrackForm> kExtensions[] = {
        {"mp3", TrackForm::Mpeg}, {"mp2", TrackForm::Mpeg}, {"mp1", TrackForm::Mpeg},
        {"aac", TrackForm::Adts}, {"wav", TrackForm::Wave}, {"wma", TrackForm::Asf},
        {"asf", TrackForm::Asf},  {"mid", TrackForm::Midi}, {"midi", TrackForm::Midi},
        {"rmi", TrackForm::Midi}, {"cda", TrackForm::Cda},  {"flac", TrackForm::Flac},
        {"ogg", TrackForm::Ogg},  {"oga", TrackForm::Ogg},  {"opus", TrackForm::Ogg},
        {"m4a", TrackForm::Mp4},  {"mp4", TrackForm::Mp4},  {"m4b", TrackForm::Mp4},
        {"m4r", TrackForm::Mp4},  {"m4p", TrackForm::Mp4},  {"m4v", TrackForm::Mp4},
        {"3g2", TrackForm::Mp4},
    };
    for (const auto& [name, form] : kExtensions)
        if (EqualsIgnoringAsciiCase(extension, name))
            return form;
    return TrackForm::Other;
}

TrackForm TrackFormOf(FileBlocks& file, std::string_view path) {
    const TrackForm named = TrackFormOfExtension(ExtensionOf(path));
    const size_t room = size_t(std::min<int64_t>(file.Size(), 16));
    const unsigned char* p = room > 0 ? file.At(0, room) : nullptr;
    if (Starts(p, room, "ID3")) {
        // What follows the tags; an MPEG stream after junk, or an ADTS one, by the name.
        const std::optional<TrackForm> stream = StreamFormAt(file, Id3v2TagsEnd(file, 0));
        return stream ? *stream : named == TrackForm::Adts ? named : TrackForm::Mpeg;
    }
    if (Starts(p, room, "fLaC"))
        return TrackForm::Flac;
    if (Starts(p, room, "OggS"))
        return TrackForm::Ogg;
    if (Starts(p, room, "MThd"))
        return TrackForm::Midi;
    if (room >= 12 &&
        (Starts(p, room, "RIFF") || Starts(p, room, "RF64") || Starts(p, room, "BW64"))) {
        if (std::memcmp(p + 8, "WAVE", 4) == 0)
            return TrackForm::Wave;
        if (std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "RMID", 4) == 0)
            return TrackForm::Midi;
        if (std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "CDDA", 4) == 0)
            return TrackForm::Cda;
    }
    if (room >= 16 && std::memcmp(p, kAsfHeader, 16) == 0)
        return TrackForm::Asf;
    if (std::optional<TrackForm> stream = room >= 7 ? StreamFormAt(file, 0) : std::nullopt)
        return *stream;
    if (LooksLikeMp4(file))
        return TrackForm::Mp4;
    // The first bytes name no form: junk before an MPEG stream, or a damaged header.
    return named;
}
