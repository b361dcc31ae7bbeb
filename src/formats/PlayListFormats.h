#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tracks/TrackTags.h"

// The play list formats the builder writes.
//
//   M3u          one path per line, CR LF, bytes unchanged; no header, and no tracks give 0 bytes
//   ExtendedM3u  "#EXTM3U", then per track "#EXTINF:<seconds>,<artist> - <title>" and its path
//   M3u8         the extended form in UTF-8; a path that is not valid UTF-8, or that holds a
//                Unicode line break (U+0085, U+2028, U+2029), becomes a file URI, and so does a
//                full path holding "#", "?" or "%" with two hex digits, which readers of URIs
//                read as another file
//   Pls          "[playlist]", File<n>/Title<n>/Length<n>, NumberOfEntries, Version=2
//   Xspf         XML; location as a file URI, title, creator, duration in milliseconds
//
// Each format is written in the encoding its readers expect, on any code page: plain and
// extended M3U in the ANSI code page (paths as the file system names them, titles made to
// match); M3U8, PLS and XSPF in UTF-8. Where ANSI is UTF-8 (every system but Windows, and
// Windows for this program, whose manifest asks for it) no byte changes.
// A relative path that starts with "#" (a comment), with a blank (which most readers trim) or
// whose first name holds ":" (a URI scheme) is written with "./" in front, in XSPF too.
//
// Titles come from the tags (artist and title); a file whose tags cannot be read, or name no
// title, is titled by its file name without the extension. A title stays on one line: control
// characters and Unicode's line breaks (U+0085, U+2028, U+2029) are written as blanks. An
// unknown length, or one past kLongestTrackMs, is written as -1 seconds (M3U, PLS) or left
// out (XSPF).

enum class PlayListFormat { M3u, ExtendedM3u, M3u8, Pls, Xspf };

struct PlayListFormatInfo {
    PlayListFormat Format;
    const char* Name;                // the korvalen-cli --format value, also the settings value
    const char* Extension;           // without the dot
    const char* Pattern;             // the save dialog's filter pattern, "*.m3u"
    const char* LanguageKey;         // the description's key in section Korvalen
    const char* DefaultDescription;  // the description without a language file (Czech)
};

// The builder's option for relative paths: its language key in section Korvalen and its text
// without a language file.
inline constexpr const char* kRelativePathsLanguageKey = "RelativePaths";
inline constexpr const char* kRelativePathsDefaultText =
    "Zapsat cesty &relativně ke složce play listu";

// Every format, in the order of the save dialog's filter list (M3u first, the default).
std::span<const PlayListFormatInfo> PlayListFormats();
const PlayListFormatInfo& FormatInfo(PlayListFormat format);

// "m3u", "extm3u", "m3u8", "pls", "xspf" in any letter case; nothing for another name.
std::optional<PlayListFormat> FormatFromName(std::string_view name);
// The format a file name's extension stands for, in any letter case: .m3u gives M3u (plain),
// .m3u8 M3u8, .pls Pls, .xspf Xspf; nothing for any other name.
std::optional<PlayListFormat> FormatFromFileName(const std::string& path);

// The format of a play list saved at path, the same for the save dialog and korvalen-cli: a
// known extension decides (.m3u plain M3U, or extended M3U when that was asked for, as both
// use .m3u; .m3u8 M3U8; .pls PLS; .xspf XSPF); a name without one takes the format asked for
// (the save dialog's type, korvalen-cli's --format), else plain M3U.
PlayListFormat ChooseFormat(const std::string& path, std::optional<PlayListFormat> asked);

// The name of the play list a copy writes beside its tracks when none is given (korvalen-cli's
// --copy-to without -o, the builder's copy without a name of its own).
inline constexpr const char* kCopyPlayListStem = "playlist";

// name (kCopyPlayListStem when empty) with the extension of format, unless it ends in that
// extension already, in any letter case: "playlist.m3u", "Stick.PLS".
std::string PlayListName(const std::string& name, PlayListFormat format);

// Whether the format writes titles and lengths (every format but plain M3U).
bool HasTrackInfo(PlayListFormat format);

// One track of a play list: its path as the track list holds it, and its length when it is
// already known (time mode measured it).
struct PlayListTrack {
    std::string Path;
    std::optional<int64_t> LengthMs;
};

// Where titles and lengths come from; the defaults read the files (TagLib, GetTrackLength).
struct TrackInfoReaders {
    // The tags of a track; nothing when they cannot be read.
    std::function<std::optional<TrackTags>(const std::string& path)> Tags;
    // The playing length in milliseconds, 0 when it cannot be read. Asked only for a track
    // whose length is not known, and only by formats with track information.
    std::function<int64_t(const std::string& path)> Length;

    TrackInfoReaders();
};

// Measures tracks for a build and remembers what it measured, so that the play list can carry
// the lengths of a build by time without measuring again:
//   LengthMemory lengths;
//   builder.TrackLength = [&lengths](const std::string& path) { return lengths(path); };
//   WritePlayList(path, lengths.Tracks(builder.BuildByTime(...).Tracks), options);
// Not for use from two threads at once.
class LengthMemory {
public:
    using MeasureFunction = std::function<int64_t(const std::string& path)>;
    explicit LengthMemory(MeasureFunction measure);
    LengthMemory();  // measures with GetTrackLength

    // The length of the track, measured at the first call for it.
    int64_t operator()(const std::string& path);
    // The tracks with the lengths measured for them; unknown for the others.
    std::vector<PlayListTrack> Tracks(const std::vector<std::string>& paths) const;

private:
    MeasureFunction Measure;
    std::unordered_map<std::string, int64_t> Measured;
};

struct PlayListOptions {
    PlayListFormat Format = PlayListFormat::M3u;
    // Each path relative to the play list's folder where it has one (a relative track path
    // counts from the current folder, as the track is opened); a track on another drive stays
    // as it is.
    bool RelativePaths = false;
};

// The bytes of a play list at playListPath (whose folder relative paths start from).
std::string FormatPlayList(const std::string& playListPath,
                           const std::vector<PlayListTrack>& tracks, const PlayListOptions& options,
                           const TrackInfoReaders& readers = TrackInfoReaders());

// Writes the play list, replacing the file atomically (WriteFileAtomically). Throws FileError
// "Cannot create file <path>" on failure; an old play list then stays whole.
void WritePlayList(const std::string& playListPath, const std::vector<PlayListTrack>& tracks,
                   const PlayListOptions& options,
                   const TrackInfoReaders& readers = TrackInfoReaders());

// Helpers the formats share, open for tests.

// path relative to the folder (both absolute, the folder ending in a separator or not),
// with the system's separator; nothing when there is no such path (another drive, a path
// that is not absolute).
std::optional<std::string> RelativePathFrom(const std::string& folder, const std::string& path);
// The location by which a play list at playListPath names a track, as the format writes it
// (in XSPF the URI, escaped for XML).
std::string PlayListLocation(const std::string& playListPath, const std::string& track,
                             PlayListFormat format, bool relativePaths);
// A file URI for an absolute path ("file:///home/me/a%20b.mp3"), or a relative URI reference
// for a relative one; every byte but A-Z a-z 0-9 - . _ ~ and the separators percent-encoded.
std::string PathToUri(const std::string& path);
// Whether bytes are valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);
