#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/FileIo.h"

class FileBlocks;

// Playing lengths of music files in milliseconds, read from the files themselves.
//
// Every function here gives 0 when the length cannot be read, never throws, and treats the
// file as untrusted: an empty, truncated, corrupt or hostile file gives 0 (or the length that
// its readable part describes), never a crash. All of them may be called from any thread.

// The playing length of the file at path (bytes, as the file system names it). The reader is
// chosen by what the file holds, as its first bytes tell (TrackForm); the extension, in any
// letter case, decides only where they tell nothing:
//   MPEG audio        our frame header reader (MpegLength): tags at either end are no
//                     audio; a Xing/Info header gives the frame count, a constant bitrate
//                     stream is measured from its size, any other stream is walked frame by
//                     frame; a file with no audio within 2 MB after its leading tags (and the
//                     zero bytes around them, up to 32 MB) gives 0
//   ADTS AAC          every frame's samples (AdtsLength)
//   wave              our wave file reader (WaveLength)
//   WMA, ASF          the header's duration, or the data packets' where the header's counts
//                     do not match the file (AsfLength)
//   MIDI              our Standard MIDI File reader (MidiLength), also in RIFF RMID
//   CD track          our CD audio track file reader (CdaLength)
//   FLAC              our FLAC reader (FlacLength), also after ID3v2 tags
//   Ogg               our Ogg reader (OggLength): Vorbis, Opus or FLAC, as the stream says
//   MPEG-4            our MP4 reader (Mp4Length): AAC or ALAC, whole or in fragments
//   anything else     0: no reader of ours knows the kind
// A path that names no regular file (a folder, a device, nothing) gives 0; so does a length
// beyond kLongestTrackMs, which only a damaged or hostile file claims. The file is opened once,
// as a regular file, without waiting (OpenRegularFileDescriptor), and only for reading, and
// each reader reads it through that one opening.
int64_t GetTrackLength(const std::string& path);

// The same, and whether the file could be read: Ok, or Missing, NotRegular or Failed (a
// file that could not be opened, or whose first read failed), with a length of 0.
struct TrackMeasure {
    ReadStatus Status = ReadStatus::Ok;
    int64_t Ms = 0;
};
TrackMeasure MeasureTrack(const std::string& path);

// No real track plays this long (1000 hours). Lengths from files are held to it, so that the
// sum of the lengths of any track list fits in 64 bits many times over.
inline constexpr int64_t kLongestTrackMs = int64_t(1000) * 3600 * 1000;

// The single readers, for callers that already know the kind: each of the file at a path,
// or of a file open already (read from wherever it was left).
int64_t MpegLength(const std::string& path);
int64_t MpegLength(FileBlocks& file);
int64_t WaveLength(const std::string& path);
int64_t WaveLength(FileBlocks& file);
int64_t AsfLength(const std::string& path);
int64_t AsfLength(FileBlocks& file);
int64_t AdtsLength(FileBlocks& file);

// FLAC: the sample count of STREAMINFO, or, where the file shows another end (a cut file, or a
// stream written to a pipe, whose STREAMINFO names 0 samples), the end of its last whole frame.
int64_t FlacLength(const std::string& path);
int64_t FlacLength(FileBlocks& file);

// Ogg Vorbis, Opus and FLAC: from the granule positions of the stream's first audio page and
// its last whole page (Opus less its pre-skip); a chained file's links are added up.
int64_t OggLength(const std::string& path);
int64_t OggLength(FileBlocks& file);

// MP4 audio: the first sound track's samples that the file holds, less the encoder delay and
// padding that its edit list or, without one, its iTunSMPB tag names.
int64_t Mp4Length(const std::string& path);
int64_t Mp4Length(FileBlocks& file);

// A Standard MIDI File (formats 0, 1 and 2, optionally inside a RIFF "RMID" wrapper), given
// as its bytes. The length is the time of the last event of the longest track, its
// end-of-track event included, so trailing silence counts; a track without an end-of-track
// event ends at its last complete event. Tempo changes in any track apply to all tracks;
// format 2 plays its tracks one after another as one sequence. SMPTE time division is
// honoured (-29 frames per second counts as 29.97). Rounded to the nearest millisecond.
int64_t MidiLength(std::string_view bytes);

// A CD audio track file: the 44-byte RIFF "CDDA" file whose little-endian u32 at byte 32 is
// the track length in frames of 1/75 s. Rounded to the nearest millisecond.
int64_t CdaLength(std::string_view bytes);
