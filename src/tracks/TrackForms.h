#pragma once

#include <string_view>

#include "tracks/FileBlocks.h"

// What a music file holds, told by its first bytes as players tell it: an ADTS stream named
// .mp3, an MP3 named .wav or a FLAC file named .ogg is what it holds. The name's extension
// (in any letter case) decides only where the first bytes name no form: an MPEG stream after
// junk or damage, a damaged header. This one rule chooses the length reader and the tags' form
// in every build.
enum class TrackForm {
    Mpeg,   // MPEG audio (layers I to III): ID3v2 at the start, APE and ID3v1 at the end
    Adts,   // AAC in ADTS frames (.aac), tagged as MPEG audio is
    Flac,   // a FLAC stream, also after ID3v2 tags
    Ogg,    // Vorbis, Opus, Speex or FLAC in Ogg
    Wave,   // RIFF, RF64 or BW64 WAVE
    Asf,    // Windows Media (WMA, ASF)
    Mp4,    // MPEG-4 audio (.m4a and its kin)
    Midi,   // a Standard MIDI File, also in a RIFF RMID wrapper
    Cda,    // a CD audio track file
    Other,  // none of these
};

// The form of the open file whose name is path (only its extension is looked at). Reads the
// first bytes, and the bytes after each ID3v2 tag at the start.
TrackForm TrackFormOf(FileBlocks& file, std::string_view path);

// The form an extension names ("mp3", "M4B" ...); Other for one no reader knows.
TrackForm TrackFormOfExtension(std::string_view extension);
