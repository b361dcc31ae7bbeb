/*
 * Turns the copy record into tab-separated text and back, and checks what was read against the
 * folder on disk. Reading goes in two stages: ParseCopyRecord takes what the text claims as long
 * as its lines are well formed, and CheckedCopyRecord then drops the entries whose file is gone,
 * changed or reached through a link. Code that removes or keeps files needs the checked record,
 * since the parsed one says nothing about the disk. No state is held between calls.
 */
#include "draw/CopyRecord.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "files/Ascii.h"
#include "files/FileCopy.h"
#include "files/FileIo.h"
#include "files/FileStamp.h"

namespace {

// The first line must equal this exactly. If the text here changes, records already lying in
// folders read as empty, and the files they name no longer count as copies.
constexpr const char* kHeader = "korvalen copy record 1";
// A record of a million files is some 200 MB; a longer file is damage.
constexpr size_t kMaxRecordSize = size_t(256) << 20;
// FAT keeps times of last change to two seconds.
constexpr int64_t kTimeSlackNs = 2'000'000'000;

// "%" is written as a code too, so that Unescaped can tell a real "%" from the start of a code:
// "50%", a tab and "a" become "50%25%09a".
std::string Escaped(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            // Room for "%", two hex digits and the closing zero.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", unsigned((unsigned char)c));
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Reads once from left to right and skips the digits it used, so a decoded "%" does not start a
// new code: "%2509" gives "%09", not a tab. A "%" without two hex digits after it, as in "%4" at
// the end, stays as it stands.
std::string Unescaped(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            plain += char(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// Gives at least one field, even for an empty line, so ParseCopyRecord may look at fields[0]
// unasked. Two tabs in a row give an empty field between them. The views point into the text of
// the line and must not outlive it.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// from_chars stops at the first character it cannot use and takes a minus sign, so the end and the
// sign are checked as well: "12x", "-5", "" and a number beyond 64 bits all give nothing.
std::optional<int64_t> Number(std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < 0)
        return std::nullopt;
    return value;
}

// A place the record may name: relative, with no part that leads out of the folder.
bool IsPlace(const std::string& place) {
    // A zero byte can come out of "%00" and would cut the path short wherever it is passed on as a
    // C string.
    if (place.empty() || place.front() == '/' || place.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // The end itself counts as a start, so that a closing "/" is seen: for "a/" the second round
    // begins at 2, finds an empty name and refuses the place.
    while (start <= place.size()) {
        size_t slash = place.find('/', start);
        if (slash == std::string::npos)
            slash = place.size();
        const std::string_view name(place.data() + start, slash - start);
        // On Windows neither "\\" nor a drive's or a stream's ":" leads elsewhere either.
        if (name.empty() || name == "." || name == ".." ||
            (kPathSeparator == '\\' && name.find_first_of("\\:") != std::string_view::npos))
            return false;
        start = slash + 1;
    }
    return true;
}

// A file line's or the play list line's fields after the first; nothing when they do not read.
std::optional<CopiedFile> FileOf(const std::vector<std::string_view>& fields, bool withSource) {
    // The count includes the kind in fields[0]: four for a play list, five for a track with its
    // source.
    if (fields.size() != (withSource ? 5u : 4u))
        return std::nullopt;
    CopiedFile file;
    file.Place = Unescaped(fields[1]);
    const std::optional<int64_t> size = Number(fields[2]);
    if (!size || !IsPlace(file.Place))
        return std::nullopt;
    file.Size = *size;
    // "-" leaves Time empty, which makes IsUnchangedCopy compare bytes. A time that is damaged
    // must not pass for "-", so it refuses the whole line.
    if (fields[3] != "-") {
        file.Time = Number(fields[3]);
        if (!file.Time)
            return std::nullopt;
    }
    if (withSource) {
        file.Source = Unescaped(fields[4]);
        if (file.Source.empty())
            return std::nullopt;
    }
    return file;
}

// The order of the fields must match the positions FileOf reads, and withSource must be the same
// on both sides for each kind of line.
void AddLine(std::string& text, const char* kind, const CopiedFile& file, bool withSource) {
    text += kind;
    text += '\t' + Escaped(file.Place) + '\t' + std::to_string(file.Size) + '\t' +
            (file.Time ? std::to_string(*file.Time) : std::string("-"));
    if (withSource)
        text += '\t' + Escaped(file.Source);
    text += '\n';
}

}  // namespace

std::string CopyRecordText(const CopyRecord& record) {
    std::string text = std::string(kHeader) + '\n';
    if (!record.Root.empty())
        text += "root\t" + Escaped(record.Root) + '\n';
    if (record.PlayList)
        AddLine(text, "list", *record.PlayList, false);
    for (const CopiedFile& file : record.Files)
        AddLine(text, "file", file, true);
    return text;
}

// Unknown kinds are skipped, a later root or readable list line replaces an earlier one, and the
// last line may lack its line break.
CopyRecord ParseCopyRecord(const std::string& text) {
    CopyRecord record;
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // True for the first line alone. A text with "\r\n" line ends fails here, as the "\r"
        // stays part of the line.
        if (std::exchange(first, false)) {
            if (line != kHeader)
                return {};
            continue;
        }
        const std::vector<std::string_view> fields = Fields(line);
        if (fields[0] == "root" && fields.size() == 2) {
            record.Root = Unescaped(fields[1]);
        } else if (fields[0] == "list") {
            if (std::optional<CopiedFile> file = FileOf(fields, false))
                record.PlayList = std::move(file);
        } else if (fields[0] == "file") {
            if (std::optional<CopiedFile> file = FileOf(fields, true))
                record.Files.push_back(std::move(*file));
        }
    }
    return record;
}

// The place is not checked here; places read from a record have passed IsPlace before. An empty
// folder gives a relative path.
std::string PlaceIn(const std::string& folder, const std::string& place) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != kPathSeparator)
        path += kPathSeparator;
    for (char c : place)
        path += c == '/' ? kPathSeparator : c;
    return path;
}

CopyRecord ReadCopyRecord(const std::string& folder) {
    const FileContents contents = ReadRegularFile(PlaceIn(folder, kCopyRecordName), kMaxRecordSize);
    if (contents.Status != ReadStatus::Ok)
        return {};
    return ParseCopyRecord(contents.Data);
}

bool WriteCopyRecord(const std::string& folder, const CopyRecord& record) {
    const std::string path = PlaceIn(folder, kCopyRecordName);
    // A root alone is not worth a record. Removing fails when there is no file, and that still
    // counts as success.
    if (!record.PlayList && record.Files.empty())
        return std::remove(path.c_str()) == 0 || !FileExists(path);
    return WriteFileAtomically(path, CopyRecordText(record));
}

std::optional<CopyStamp> CopyStampOf(const std::string& path) {
    const std::optional<FileStamp> stamp = StampOf(path);
    if (!stamp)
        return std::nullopt;
    using namespace std::chrono;
    // The start of file_clock is up to the library, so the time is moved to the system clock
    // before it goes into a record that another system may read.
    const file_clock::time_point modified{file_clock::duration(stamp->Modified)};
    return CopyStamp{
        stamp->Size,
        duration_cast<nanoseconds>(file_clock::to_sys(modified).time_since_epoch()).count()};
}

// Goes from the innermost folder outwards: for "a/b/c.mp3" it looks at "a/b", then "a".
// symlink_status does not follow a link, so a linked folder is refused, and so is a missing one.
// The file's own name is not looked at.
bool LiesInFolder(const std::string& folder, const std::string& place) {
    std::error_code error;
    for (size_t slash = place.rfind('/'); slash != std::string::npos && slash > 0;
         slash = place.rfind('/', slash - 1))
        if (std::filesystem::symlink_status(
                std::filesystem::path(PlaceIn(folder, place.substr(0, slash))), error)
                .type() != std::filesystem::file_type::directory)
            return false;
    return true;
}

bool IsUnchangedCopy(const std::string& path, const CopiedFile& file) {
    const std::optional<CopyStamp> stamp = CopyStampOf(path);
    if (!stamp || stamp->Size != file.Size)
        return false;
    // The slack counts in both directions and includes its limit: a recorded 10 s matches anything
    // from 8 s to 12 s.
    if (file.Time) {
        const int64_t off = stamp->Time - *file.Time;
        return off <= kTimeSlackNs && off >= -kTimeSlackNs;
    }
    // A play list has no source, so without a time it cannot be shown to be unchanged and counts
    // as changed.
    return !file.Source.empty() && SameContents(file.Source, path);
}

CopyRecord CheckedCopyRecord(const std::string& folder) {
    CopyRecord record = ReadCopyRecord(folder);
    // The folders are checked first, so that no file behind a linked folder is looked at.
    auto stillOurs = [&folder](const CopiedFile& file) {
        return LiesInFolder(folder, file.Place) &&
               IsUnchangedCopy(PlaceIn(folder, file.Place), file);
    };
    if (record.PlayList && !stillOurs(*record.PlayList))
        record.PlayList.reset();
    // A place named twice is one file (in any letter case, as FAT and exFAT see names).
    std::vector<CopiedFile> files;
    std::unordered_set<std::string> seen;
    // The place is noted before its file is checked, so the first line for a place decides, even
    // when its file fails the check. The order of the files stays.
    for (CopiedFile& file : record.Files)
        if (seen.insert(ToLowerAscii(file.Place)).second && stillOurs(file))
            files.push_back(std::move(file));
    record.Files = std::move(files);
    return record;
}
