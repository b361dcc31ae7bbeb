#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tracks/FileBlocks.h"

// The tags of a music file as TagLib is given them. Not the file: TagLib's readers take every
// frame, box and block a file names, nested as deep as it nests them, so a crafted file of
// frames nested a hundred thousand deep overflows the stack, and eighty megabytes of empty
// boxes cost gigabytes. Instead the fields that name the title and the artist are looked for
// here, by a walk of the file's headers in which every count, size and depth is bounded, and
// copied into a small block of the form the file keeps them in (an ID3v2 tag, a Vorbis
// comment, an MP4 item list ...). TagLib decodes that copy as it would have decoded those
// fields in the file; nothing else of the file reaches it, and no cover picture is read.
//
// Every function here takes the file as untrusted, reads only within it, and gives an empty
// copy where the file holds no such tag or its structure is not sound.

// A title or artist field longer than this is left out (no real one comes near it).
inline constexpr size_t kLongestTagField = 256 * 1024;
// The same for a compressed ID3v2 frame, which zlib can inflate a thousandfold.
inline constexpr size_t kLongestPackedTagField = 4 * 1024;
// Title fields kept of one tag, and artist fields: TagLib uses the first (ID3v2), the last
// (APE, INFO, MP4) or joins them (Vorbis comments); real tags hold one or two.
inline constexpr int kMostTagFieldsKept = 8;
// Frames, items, fields, blocks, chunks or objects looked at in one tag or one file's headers.
inline constexpr int kMostTagEntries = 65536;

// The forms a file keeps its tags in, told by its first bytes; by the extension only where
// those name no form (an MPEG stream that starts with a frame).
enum class TagForm {
    Mpeg,   // an ID3v2 tag at the start, an APE tag and an ID3v1 tag at the end
    Flac,   // a Vorbis comment block; an ID3v2 tag before the stream, ID3v1 after it
    Ogg,    // the comment packet of Vorbis, Opus, Speex or FLAC in Ogg
    Wave,   // a RIFF WAVE file's id3 chunk and LIST/INFO chunk
    Asf,    // a Windows Media file's content description
    Mp4,    // the item list of moov/udta/meta
    Other,  // none of these: an APE or ID3v1 tag at the end, when there is one
};
TagForm TagFormOf(FileBlocks& file, std::string_view path);

// Where the ID3v2 tags that follow one another from offset end; offset when none is there.
int64_t Id3v2TagsEnd(FileBlocks& file, int64_t offset);

// The ID3v2 tag at offset (a tag cut by the end of the file as far as it goes), holding only
// its title and artist frames, in the tag's own version: its extended header and footer
// dropped, an unsynchronised ID3v2.2 or 2.3 tag decoded. Empty when no ID3v2 tag starts there.
std::string Id3v2Copy(FileBlocks& file, int64_t offset);

// The APE tag whose footer ends at end, holding only its title and artist items (items and
// footer, without a header).
std::string ApeCopy(FileBlocks& file, int64_t end);

// The ID3v1 tag that ends at end: its 128 bytes.
std::string Id3v1At(FileBlocks& file, int64_t end);

// A Vorbis comment (vendor, count and fields, as a FLAC block holds it) with the title and
// artist fields of comment alone.
std::string VorbisCommentCopy(std::string_view comment);

// The body of the Vorbis comment block of the FLAC stream whose "fLaC" is at start.
std::string FlacComment(FileBlocks& file, int64_t start);

// The Vorbis comment of an Ogg file's first stream (Vorbis, Opus, Speex or FLAC): its comment
// packet without the codec's prefix.
std::string OggComment(FileBlocks& file);

// A moov box holding udta/meta/ilst with the title and artist items of the file's alone.
std::string Mp4TagCopy(FileBlocks& file);

// A wave file's tags: where its first id3 chunk's data starts (-1 for none), and its first
// LIST/INFO chunk's data ("INFO" and its fields) with the title and artist fields alone.
struct WaveTagPlaces {
    int64_t Id3 = -1;
    std::string Info;
};
WaveTagPlaces WaveTags(FileBlocks& file);

// A Windows Media file's content description: its title and author, UTF-16LE as stored.
struct AsfNames {
    std::string Title;
    std::string Author;
};
std::optional<AsfNames> AsfContentDescription(FileBlocks& file);
