#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/FileBlocks.h"

// The tags of a music file as TagLib is given them. Not the file: TagLib's readers take every
// frame, box and block a file names, nested as deep as it nests them, so a crafted file of
// frames nested a hundred thousand deep overflows the stack, and eighty megabytes of empty
// boxes cost gigabytes. Instead the fields a track's tags are read from (TagField) are looked
// for here, by a walk of the file's headers in which every count, size and depth is bounded, and
// copied into a small block of the form the file keeps them in (an ID3v2 tag, a Vorbis
// comment, an MP4 item list ...). TagLib decodes that copy as it would have decoded those
// fields in the file; nothing else of the file reaches it, and no cover picture is read.
//
// Every function here takes the file as untrusted, reads only within it, and gives an empty
// copy where the file holds no such tag or its structure is not sound.

// The fields that are copied, of every form.
enum class TagField { Title, Artist, AlbumArtist, Album, Track, Disc, Year, Genre, Rating };
inline constexpr int kTagFields = 9;

// The field that a Vorbis comment's or an APE item's key names, in any letter case; nothing
// for another key. TRACKNUMBER and TRACK, DISCNUMBER and DISC, DATE and YEAR, ALBUMARTIST and
// "ALBUM ARTIST" name the same field in the two forms; RATING and FMPS_RATING the rating.
std::optional<TagField> TagFieldOfKey(std::string_view key);

// A field longer than this is left out (no real one comes near it).
inline constexpr size_t kLongestTagField = 256 * 1024;
// The same for a compressed ID3v2 frame, which zlib can inflate a thousandfold.
inline constexpr size_t kLongestPackedTagField = 4 * 1024;
// Fields of one kind kept of one tag: TagLib uses the first (ID3v2, MP4), the last (APE,
// INFO) or joins them (Vorbis comments); real tags hold one or two.
inline constexpr int kMostTagFieldsKept = 8;
// Frames, items, fields, blocks, chunks or objects looked at in one tag or one file's headers.
inline constexpr int kMostTagEntries = 65536;

// Where the ID3v2 tags that follow one another from offset end; offset when none is there.
int64_t Id3v2TagsEnd(FileBlocks& file, int64_t offset);

// The ID3v2 tag at offset (a tag cut by the end of the file as far as it goes), holding only
// the frames of its fields, in the tag's own version: its extended header and footer
// dropped, an unsynchronised ID3v2.2 or 2.3 tag decoded. Empty when no ID3v2 tag starts there.
std::string Id3v2Copy(FileBlocks& file, int64_t offset);

// Where the ID3v2.4 tag appended to a file (found by its footer) that ends at end starts; -1
// for none.
int64_t AppendedId3v2At(FileBlocks& file, int64_t end);

// The APE tag whose footer ends at end, holding only the items of its fields (items and
// footer, without a header).
std::string ApeCopy(FileBlocks& file, int64_t end);

// The ID3v1 tag that ends at end: its 128 bytes.
std::string Id3v1At(FileBlocks& file, int64_t end);

// A Vorbis comment (vendor, count and fields, as a FLAC block holds it) with the fields of
// comment that name a TagField alone.
std::string VorbisCommentCopy(std::string_view comment);

// The body of the Vorbis comment block of the FLAC stream whose "fLaC" is at start.
std::string FlacComment(FileBlocks& file, int64_t start);

// The Vorbis comment of an Ogg file's first stream (Vorbis, Opus, Speex or FLAC): its comment
// packet without the codec's prefix.
std::string OggComment(FileBlocks& file);

// A moov box holding udta/meta/ilst with the file's items of the fields alone: title, artist,
// album artist, album, track and disc number, date, genre (by name or by ID3v1 number), and
// the rating ("rate", and the free-form items rate, RATING and FMPS_Rating).
std::string Mp4TagCopy(FileBlocks& file);

// A wave file's tags: where its first id3 chunk's data starts (-1 for none), and its first
// LIST/INFO chunk's data ("INFO" and its fields) with the fields TagLib reads alone: INAM,
// IART, IPRD (album), ICRD (date), IGNR, IPRT and ITRK (track number).
struct WaveTagPlaces {
    int64_t Id3 = -1;
    std::string Info;
};
WaveTagPlaces WaveTags(FileBlocks& file);

// A Windows Media file's tags: the title and author of its content description, UTF-16LE as
// stored, and the attributes of its extended content description that name a field
// (WM/AlbumArtist, WM/AlbumTitle, WM/TrackNumber or else WM/Track, which counts from 0,
// WM/PartOfSet, WM/Year, WM/Genre, WM/SharedUserRating).
struct AsfAttribute {
    std::string Name;   // in ASCII
    uint16_t Type = 0;  // 0 text (UTF-16LE), 1 bytes, 2 a truth, 3 32 bits, 4 64, 5 16
    std::string Value;
};
struct AsfNames {
    std::string Title;
    std::string Author;
    std::vector<AsfAttribute> Attributes;
};
std::optional<AsfNames> AsfContentDescription(FileBlocks& file);
