#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Playing lengths of music files in milliseconds, read from the files themselves.
//
// Every function here gives 0 when the length cannot be read, never throws, and treats the
// file as untrusted: an empty, truncated, corrupt or hostile file gives 0 (or the length that
// its readable part describes), never a crash. All of them may be called from any thread.

// The playing length of the file at path (bytes, as the file system names it). The reader
// is chosen by the name's extension, in any letter case:
//   .mp3 .mp2 .mp1    our frame header reader (MpegLength): tags at either end are no
//                     audio; a Xing/Info header gives the frame count, a constant bitrate
//                     stream is measured from its size, any other stream is walked frame by
//                     frame; a file with no audio within 2 MB after its leading tags gives 0
//   .wav              our wave file reader (WaveLength)
//   .wma .asf         TagLib, from the headers, once every size and count in the ASF header
//                     has been found to lie inside its object (else 0), given only the
//                     objects the length comes from (AsfLength); WMA 1 and 2 less the one
//                     frame that their decoder holds back at the start
//   .mid .midi .rmi   our Standard MIDI File reader (MidiLength)
//   .cda              our CD audio track file reader (CdaLength)
//   .flac             our FLAC reader (FlacLength)
//   .ogg .oga .opus   our Ogg reader (OggLength): Vorbis, Opus or FLAC, as the stream says
//   .m4a              our MP4 reader (Mp4Length): AAC or ALAC; also the other names of
//                     MPEG-4 files (.mp4 .m4b .m4r .m4p .m4v .3g2)
//   anything else     0: no reader of ours knows the kind
// A path that names no regular file (a folder, a device, nothing) gives 0; so does a length
// beyond kLongestTrackMs, which only a damaged or hostile file claims. Every reader opens
// the file as a regular file, without waiting (OpenRegularFileDescriptor), and only for
// reading; TagLib never opens a file.
int64_t GetTrackLength(const std::string& path);

// No real track plays this long (1000 hours). Lengths from files are held to it, so that the
// sum of the lengths of any track list fits in 64 bits many times over.
inline constexpr int64_t kLongestTrackMs = int64_t(1000) * 3600 * 1000;

// The single readers, for callers that already know the kind.
int64_t MpegLength(const std::string& path);
int64_t WaveLength(const std::string& path);
int64_t AsfLength(const std::string& path);

// FLAC: the sample count of STREAMINFO, or, where the file shows another end (a cut file, or a
// stream written to a pipe, whose STREAMINFO names 0 samples), the end of its last whole frame.
int64_t FlacLength(const std::string& path);

// Ogg Vorbis, Opus and FLAC: from the granule positions of the stream's first audio page and
// its last whole page (Opus less its pre-skip); a chained file's links are added up.
int64_t OggLength(const std::string& path);

// MP4 audio: the first sound track's samples that the file holds, less the encoder delay and
// padding that its edit list or, without one, its iTunSMPB tag names.
int64_t Mp4Length(const std::string& path);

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
