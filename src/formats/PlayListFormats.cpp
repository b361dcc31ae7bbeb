#include "formats/PlayListFormats.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "files/Ascii.h"
#include "files/CodePages.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "tracks/TrackLength.h"

namespace {

constexpr std::array<PlayListFormatInfo, 5> kFormats{{
    {PlayListFormat::M3u, "m3u", "m3u", "*.m3u", "FormatM3u", "Play list pro WinAmp"},
    {PlayListFormat::ExtendedM3u, "extm3u", "m3u", "*.m3u", "FormatExtM3u",
     "Rozšířený play list M3U"},
    {PlayListFormat::M3u8, "m3u8", "m3u8", "*.m3u8", "FormatM3u8", "Play list M3U8 v UTF-8"},
    {PlayListFormat::Pls, "pls", "pls", "*.pls", "FormatPls", "Play list PLS"},
    {PlayListFormat::Xspf, "xspf", "xspf", "*.xspf", "FormatXspf", "Play list XSPF"},
}};

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kReplacementCharacter = "\xef\xbf\xbd";

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// The file name of a path: what follows its last separator.
std::string_view FileNameOf(std::string_view path) {
    size_t slash = path.size();
    while (slash > 0 && !IsSeparator(path[slash - 1]))
        --slash;
    return path.substr(slash);
}

// ---- paths ----

// The root of an absolute path ("/", "C:" or "\\server\share") and its length in bytes;
// nothing for a path that is not absolute.
std::optional<std::pair<std::string, size_t>> RootOf(const std::string& path) {
#ifdef _WIN32
    if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]) &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return std::pair{ToLowerAscii(path.substr(0, 2)), size_t(2)};
    if (path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t server = path.find_first_of("\\/", 2);
        size_t share = server == std::string::npos ? server : path.find_first_of("\\/", server + 1);
        size_t end = share == std::string::npos ? path.size() : share;
        return std::pair{ToLowerAscii(path.substr(0, end)), end};
    }
    return std::nullopt;
#else
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    return std::pair{std::string("/"), size_t(1)};
#endif
}

// The folders and name of a path after its root, with "." dropped and ".." taken back.
std::vector<std::string_view> ComponentsOf(std::string_view rest) {
    std::vector<std::string_view> components;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        std::string_view component = rest.substr(start, end - start);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    return components;
}

bool SameComponent(std::string_view a, std::string_view b) {
#ifdef _WIN32
    return ToLowerAscii(a) == ToLowerAscii(b);  // names on Windows ignore letter case
#else
    return a == b;
#endif
}

std::string AbsolutePath(const std::string& path) {
    if (RootOf(path))
        return path;
    try {
        std::string current = PathBytes(std::filesystem::current_path());
        return current + kPathSeparator + path;
    } catch (const std::exception&) {
        return path;  // then it has no relative path, and is written as it stands
    }
}

// A relative path that a reader could take for a comment or a URI, or whose first blanks most
// readers trim, gets "./" in front; in XSPF a location that decodes to such a form gets it too.
std::string GuardRelative(std::string relative) {
    size_t firstEnd = std::min(relative.find(kPathSeparator), relative.size());
    if (relative.starts_with('#') || relative.find_first_of(" \t\v\f") == 0 ||
        relative.substr(0, firstEnd).find(':') != std::string::npos)
        relative.insert(0, {'.', kPathSeparator});
    return relative;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether a reader that takes every line for a URI (VLC does so in M3U and PLS) reads another
// file than the path names: "#" starts a fragment there, "?" a query, and "%" with two hex
// digits stands for a byte.
bool ReadOtherwiseAsUri(std::string_view path) {
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '#' || path[i] == '?' ||
            (path[i] == '%' && i + 2 < path.size() && IsHexDigit(path[i + 1]) &&
             IsHexDigit(path[i + 2])))
            return true;
    return false;
}

// ---- texts ----

// The characters a URI carries as they are (RFC 3986).
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

unsigned char ByteAt(std::string_view bytes, size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

// The length of a UTF-8 sequence that starts with lead; 0 for a byte that starts none.
size_t Utf8LengthOf(unsigned char lead) {
    return lead < 0x80                    ? 1
           : lead >= 0xC2 && lead <= 0xDF ? 2
           : lead >= 0xE0 && lead <= 0xEF ? 3
           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                          : 0;
}

// Whether the second byte of a sequence fits its lead: no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
bool FitsLead(unsigned char lead, unsigned char second) {
    return (second & 0xC0) == 0x80 && !(lead == 0xE0 && second < 0xA0) &&
           !(lead == 0xED && second > 0x9F) && !(lead == 0xF0 && second < 0x90) &&
           !(lead == 0xF4 && second > 0x8F);
}

// How many bytes at i begin a valid UTF-8 sequence, at least 1: all of it when the sequence
// is whole (valid is then true), else the part that one replacement character stands for.
size_t Utf8PrefixAt(std::string_view bytes, size_t i, bool& valid) {
    unsigned char lead = ByteAt(bytes, i);
    size_t length = Utf8LengthOf(lead);
    size_t run = 1;
    while (
        run < length && i + run < bytes.size() &&
        (run == 1 ? FitsLead(lead, ByteAt(bytes, i + 1)) : (ByteAt(bytes, i + run) & 0xC0) == 0x80))
        ++run;
    valid = length != 0 && run == length;
    return run;
}

// The length of the line break that starts at i in UTF-8 text for a reader that honours
// Unicode's: U+0085 (next line), U+2028 (line separator), U+2029 (paragraph separator);
// 0 where none starts. Their lead bytes never continue a sequence, so the bytes mean the
// break wherever they stand.
size_t UnicodeBreakAt(std::string_view text, size_t i) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("\xc2\x85"))
        return 2;
    return rest.starts_with("\xe2\x80\xa8") || rest.starts_with("\xe2\x80\xa9") ? 3 : 0;
}

bool HasUnicodeBreak(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (UnicodeBreakAt(text, i) > 0)
            return true;
    return false;
}

// The length of a character at i in UTF-8 text that a title shows as a blank, 0 where none
// starts: a C1 control (U+0080 to U+009F, U+0085 among them), Unicode's other line breaks, or
// a mark that changes the direction of the text around it (U+200E, U+200F, U+061C, and the
// embeddings, overrides and isolates U+202A to U+202E and U+2066 to U+2069), with which a tag
// could make a title read as something else.
size_t BlankedAt(std::string_view text, size_t i) {
    const auto byte = [&](size_t at) { return ByteAt(text, i + at); };
    if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F)
        return 2;
    if (byte(0) == 0xD8 && byte(1) == 0x9C)
        return 2;
    if (size_t length = UnicodeBreakAt(text, i))
        return length;
    if (byte(0) != 0xE2 || i + 2 >= text.size())
        return 0;
    const unsigned char second = byte(1), third = byte(2);
    const bool marks =
        second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE));
    const bool isolates = second == 0x81 && third >= 0xA6 && third <= 0xA9;
    return marks || isolates ? 3 : 0;
}

// Text for a single line: control characters, Unicode's line breaks and marks of direction
// become blanks, blanks at the ends go.
std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (size_t length = BlankedAt(text, i)) {
            line += ' ';
            i += length - 1;
        } else {
            char c = text[i];
            line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
        }
    }
    size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Valid UTF-8 that XML accepts: U+FFFD stands for each broken sequence (for its longest
// start that could have been valid, as Unicode recommends) and for U+FFFE and U+FFFF.
std::string RepairedUtf8(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool valid = false;
        size_t length = Utf8PrefixAt(text, i, valid);
        std::string_view sequence = text.substr(i, length);
        if (valid && sequence != "\xef\xbf\xbe" && sequence != "\xef\xbf\xbf")
            repaired += sequence;
        else
            repaired += kReplacementCharacter;
        i += length;
    }
    return repaired;
}

std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// ---- the tracks ----

// What a format writes of one track.
struct TrackEntry {
    std::string Path;  // absolute or relative, as the options say
    bool Relative = false;
    std::string Creator;   // the artist when the tags name a title
    std::string Title;     // the tags' title, else the file name without its extension
    int64_t LengthMs = 0;  // 0 when unknown
};

std::string FileStem(std::string_view path) {
    std::string_view name = FileNameOf(path);
    size_t dot = name.find_last_of('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

void FillTrackInfo(TrackEntry& entry, const PlayListTrack& track, const TrackInfoReaders& readers) {
    std::optional<TrackTags> tags = readers.Tags ? readers.Tags(track.Path) : std::nullopt;
    std::string title = tags ? OneLine(tags->Title) : std::string();
    if (title.empty()) {
        entry.Title = OneLine(AnsiToUtf8(FileStem(track.Path)));
    } else {
        entry.Title = std::move(title);
        entry.Creator = OneLine(tags->Artist);
    }
    int64_t length = track.LengthMs   ? *track.LengthMs
                     : readers.Length ? readers.Length(track.Path)
                                      : 0;
    // Only a length a track can have: no sum or rounding of it can overflow.
    entry.LengthMs = length > 0 && length <= kLongestTrackMs ? length : 0;
}

std::vector<TrackEntry> EntriesOf(const std::string& playListPath,
                                  const std::vector<PlayListTrack>& tracks,
                                  const PlayListOptions& options, const TrackInfoReaders& readers) {
    std::string folder = options.RelativePaths ? FolderOf(AbsolutePath(playListPath)) : "";
    std::vector<TrackEntry> entries(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrackEntry& entry = entries[i];
        std::optional<std::string> relative;
        // A relative track path names the file from the current folder, as it was opened.
        if (options.RelativePaths)
            relative = RelativePathFrom(folder, AbsolutePath(tracks[i].Path));
        entry.Relative = relative.has_value();
        entry.Path = relative ? *relative : tracks[i].Path;
        if (HasTrackInfo(options.Format))
            FillTrackInfo(entry, tracks[i], readers);
    }
    return entries;
}

std::string DisplayTitle(const TrackEntry& entry) {
    return entry.Creator.empty() ? entry.Title : entry.Creator + " - " + entry.Title;
}

// Whole seconds, rounded; -1 for an unknown length.
std::string Seconds(int64_t ms) {
    return ms <= 0 ? "-1" : std::to_string(std::max<int64_t>((ms + 500) / 1000, 1));
}

// ---- the formats ----

std::string M3uPath(const TrackEntry& entry, bool utf8, const PlayListTrack& track) {
    if (!utf8)
        return entry.Relative ? GuardRelative(entry.Path) : entry.Path;
    // A path a UTF-8 reader would misread or break in two goes as a URI; a relative URI
    // would read as a name. So does, in M3U8, a full path that a reader of URIs would take
    // for another, as the readers of M3U8 all read URIs; a relative path stays one, since no
    // relative form is read alike by both kinds of reader.
    std::string path = AnsiToUtf8(entry.Path);
    if (!IsValidUtf8(path) || HasUnicodeBreak(path) ||
        (!entry.Relative && ReadOtherwiseAsUri(path)))
        return PathToUri(AnsiToUtf8(AbsolutePath(track.Path)));
    return entry.Relative ? GuardRelative(std::move(path)) : path;
}

// The location PLS and XSPF write for a track (in XSPF a URI, escaped for XML), in UTF-8 as
// their titles are.
std::string PlsPath(const TrackEntry& entry) {
    std::string path = AnsiToUtf8(entry.Path);
    return entry.Relative ? GuardRelative(std::move(path)) : path;
}

std::string XspfLocation(const TrackEntry& entry) {
    return XmlEscaped(
        PathToUri(AnsiToUtf8(entry.Relative ? GuardRelative(entry.Path) : entry.Path)));
}

std::string M3u(const std::vector<TrackEntry>& entries, const std::vector<PlayListTrack>& tracks) {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i)
        (text += M3uPath(entries[i], false, tracks[i])) += kLineEnd;
    return text;
}

std::string ExtendedM3u(const std::vector<TrackEntry>& entries,
                        const std::vector<PlayListTrack>& tracks, bool utf8) {
    std::string text = "#EXTM3U";
    text += kLineEnd;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string title = DisplayTitle(entries[i]);
        // Plain extended M3U is read in the ANSI code page, as its paths are written.
        (((text += "#EXTINF:") += Seconds(entries[i].LengthMs)) += ',') +=
            utf8 ? RepairedUtf8(title) : Utf8ToAnsi(title);
        ((text += kLineEnd) += M3uPath(entries[i], utf8, tracks[i])) += kLineEnd;
    }
    return text;
}

std::string Pls(const std::vector<TrackEntry>& entries) {
    std::string text = "[playlist]";
    text += kLineEnd;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string n = std::to_string(i + 1);
        ((((text += "File") += n) += '=') += PlsPath(entries[i])) += kLineEnd;
        ((((text += "Title") += n) += '=') += DisplayTitle(entries[i])) += kLineEnd;
        ((((text += "Length") += n) += '=') += Seconds(entries[i].LengthMs)) += kLineEnd;
    }
    ((text += "NumberOfEntries=") += std::to_string(entries.size())) += kLineEnd;
    (text += "Version=2") += kLineEnd;
    return text;
}

void XmlElement(std::string& text, std::string_view name, std::string_view value) {
    (((((text += "      <") += name) += '>') += value) += "</") += name;
    text += ">\n";
}

std::string Xspf(const std::vector<TrackEntry>& entries) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
        "  <trackList>\n";
    for (const TrackEntry& entry : entries) {
        text += "    <track>\n";
        XmlElement(text, "location", XspfLocation(entry));
        XmlElement(text, "title", XmlEscaped(RepairedUtf8(entry.Title)));
        if (!entry.Creator.empty())
            XmlElement(text, "creator", XmlEscaped(RepairedUtf8(entry.Creator)));
        if (entry.LengthMs > 0)
            XmlElement(text, "duration", std::to_string(entry.LengthMs));
        text += "    </track>\n";
    }
    text += "  </trackList>\n</playlist>\n";
    return text;
}

}  // namespace

std::span<const PlayListFormatInfo> PlayListFormats() {
    return kFormats;
}

const PlayListFormatInfo& FormatInfo(PlayListFormat format) {
    for (const PlayListFormatInfo& info : kFormats)
        if (info.Format == format)
            return info;
    return kFormats[0];
}

std::optional<PlayListFormat> FormatFromName(std::string_view name) {
    std::string lower = ToLowerAscii(name);
    for (const PlayListFormatInfo& info : kFormats)
        if (lower == info.Name)
            return info.Format;
    return std::nullopt;
}

std::optional<PlayListFormat> FormatFromFileName(const std::string& path) {
    std::string_view name = FileNameOf(path);
    size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string extension = ToLowerAscii(name.substr(dot + 1));
    for (const PlayListFormatInfo& info : kFormats)
        if (extension == info.Extension)
            return info.Format;  // the first of a shared extension: .m3u is plain M3U
    return std::nullopt;
}

std::string PlayListName(const std::string& name, PlayListFormat format) {
    const std::string extension = FormatInfo(format).Extension;
    std::string named = name.empty() ? kCopyPlayListStem : name;
    if (!EqualsIgnoringAsciiCase(ExtensionOf(named), extension))
        named += "." + extension;
    return named;
}

PlayListFormat ChooseFormat(const std::string& path, std::optional<PlayListFormat> asked) {
    std::optional<PlayListFormat> named = FormatFromFileName(path);
    if (!named)
        return asked.value_or(PlayListFormat::M3u);
    if (asked && std::string_view(FormatInfo(*asked).Extension) == FormatInfo(*named).Extension)
        return *asked;
    return *named;
}

bool HasTrackInfo(PlayListFormat format) {
    return format != PlayListFormat::M3u;
}

TrackInfoReaders::TrackInfoReaders() : Tags(ReadTrackTags), Length(GetTrackLength) {}

LengthMemory::LengthMemory(MeasureFunction measure) : Measure(std::move(measure)) {}

LengthMemory::LengthMemory() : LengthMemory(GetTrackLength) {}

int64_t LengthMemory::operator()(const std::string& path) {
    auto known = Measured.find(path);
    if (known != Measured.end())
        return known->second;
    return Measured.emplace(path, Measure(path)).first->second;
}

std::vector<PlayListTrack> LengthMemory::Tracks(const std::vector<std::string>& paths) const {
    std::vector<PlayListTrack> tracks;
    tracks.reserve(paths.size());
    for (const std::string& path : paths) {
        auto known = Measured.find(path);
        tracks.push_back(
            {path, known == Measured.end() ? std::nullopt : std::optional(known->second)});
    }
    return tracks;
}

std::string FormatPlayList(const std::string& playListPath,
                           const std::vector<PlayListTrack>& tracks, const PlayListOptions& options,
                           const TrackInfoReaders& readers) {
    std::vector<TrackEntry> entries = EntriesOf(playListPath, tracks, options, readers);
    switch (options.Format) {
        case PlayListFormat::M3u:
            return M3u(entries, tracks);
        case PlayListFormat::ExtendedM3u:
            return ExtendedM3u(entries, tracks, false);
        case PlayListFormat::M3u8:
            return ExtendedM3u(entries, tracks, true);
        case PlayListFormat::Pls:
            return Pls(entries);
        case PlayListFormat::Xspf:
            return Xspf(entries);
    }
    return {};
}

void WritePlayList(const std::string& playListPath, const std::vector<PlayListTrack>& tracks,
                   const PlayListOptions& options, const TrackInfoReaders& readers) {
    if (!WriteFileAtomically(playListPath, FormatPlayList(playListPath, tracks, options, readers)))
        throw FileError(FileMessageId::CannotCreateFile, playListPath);
}

std::string PlayListLocation(const std::string& playListPath, const std::string& track,
                             PlayListFormat format, bool relativePaths) {
    const std::vector<PlayListTrack> tracks = {{track, std::nullopt}};
    const TrackEntry entry =
        EntriesOf(playListPath, tracks, {PlayListFormat::M3u, relativePaths}, {}).front();
    switch (format) {
        case PlayListFormat::M3u:
        case PlayListFormat::ExtendedM3u:
            return M3uPath(entry, false, tracks.front());
        case PlayListFormat::M3u8:
            return M3uPath(entry, true, tracks.front());
        case PlayListFormat::Pls:
            return PlsPath(entry);
        case PlayListFormat::Xspf:
            return XspfLocation(entry);
    }
    return {};
}

std::optional<std::string> RelativePathFrom(const std::string& folder, const std::string& path) {
    auto folderRoot = RootOf(folder);
    auto pathRoot = RootOf(path);
    if (!folderRoot || !pathRoot || folderRoot->first != pathRoot->first)
        return std::nullopt;
    std::vector<std::string_view> from =
        ComponentsOf(std::string_view(folder).substr(folderRoot->second));
    std::vector<std::string_view> to =
        ComponentsOf(std::string_view(path).substr(pathRoot->second));
    size_t common = 0;
    while (common < from.size() && common < to.size() && SameComponent(from[common], to[common]))
        ++common;
    if (common == to.size())
        return std::nullopt;  // the folder itself or one above it names no file
    std::string relative;
    for (size_t i = common; i < from.size(); ++i)
        (relative += "..") += kPathSeparator;
    for (size_t i = common; i < to.size(); ++i) {
        if (i > common)
            relative += kPathSeparator;
        relative += to[i];
    }
    return relative;
}

std::string PathToUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri;
    std::string_view rest = path;
    if (RootOf(path)) {
        uri = "file://";
#ifdef _WIN32
        if (path[1] == ':') {
            ((uri += '/') += path.substr(0, 2));  // file:///C:/...
            rest.remove_prefix(2);
        } else {
            rest.remove_prefix(2);  // \\server\share\... gives file://server/share/...
        }
#endif
    }
    uri.reserve(uri.size() + rest.size() * 3);
    for (char c : rest) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (IsSeparator(c))
            uri += '/';
        else if (IsUnreserved(byte))
            uri += c;
        else
            ((uri += '%') += kHex[byte >> 4]) += kHex[byte & 0xF];
    }
    return uri;
}

bool IsValidUtf8(std::string_view bytes) {
    bool valid = true;
    for (size_t i = 0; i < bytes.size() && valid;)
        i += Utf8PrefixAt(bytes, i, valid);
    return valid;
}
