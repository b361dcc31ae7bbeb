#pragma once

#include <optional>
#include <string>
#include <utility>

// What a music file's tags name. Texts are UTF-8, empty where the tags say nothing; numbers
// are 0 where they say nothing.
struct TrackTags {
    TrackTags() = default;
    TrackTags(std::string artist, std::string title)
        : Artist(std::move(artist)), Title(std::move(title)) {}

    std::string Artist;
    std::string Title;
    std::string AlbumArtist;
    std::string Album;
    int Track = 0;  // the number before a "/" ("3/12" is track 3)
    int Disc = 0;
    int Year = 0;  // of the date ("2001-05-03" is 2001)
    std::string Genre;
    // From 0 to 100, a star being 20. ID3's POPM (0 to 255) and WMA's WM/SharedUserRating
    // (0 to 99) in the stars players show for them; FMPS_Rating as a fraction of 1; a RATING
    // (Vorbis, APE, ID3 TXXX) or MP4 "rate" as stars when it is a whole number up to 5, as
    // itself up to 100, and as a share of 1 when it is a fraction up to 1. Nothing where the
    // file is not rated (a POPM or WM/SharedUserRating of 0 says "not rated").
    std::optional<int> Rating;
};

// The tags of the file at path; each field from the first of its tags that names it (bytes, as the
// file system names it): ID3v2, APE and ID3v1 of MPEG files, the id3 and LIST/INFO chunks of wave
// files, the content description of ASF (WMA), the Vorbis comments of FLAC, Ogg Vorbis, Opus and
// Speex, MP4 items; the form is told by the file's first bytes, its extension breaking ties. TagLib
// decodes the fields, given only a copy of them that a bounded walk of the file's headers made
// (TagCopies.h), so that any file costs little more than its headers' size. Nothing when the file
// cannot be opened, or names no form and holds no tag at its end. The file is opened for reading
// only. Never throws, treats the file as untrusted and may be called from any thread.
std::optional<TrackTags> ReadTrackTags(const std::string& path);

// The artist named in a music file's tags, trimmed; "" when the file has none or cannot be
// read. Never throws; any thread.
std::string ReadArtist(const std::string& path);

// Keeps TagLib from reporting damaged files on standard error; call before TagLib reads a file.
void SilenceTagLib();
