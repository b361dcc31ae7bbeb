/*
 * Reads and edits INI text by byte offset instead of through a parsed model, which is what lets
 * untouched lines survive a write unchanged. LineCursor cuts the text into lines, Parse classifies
 * one line, and Locate combines the two to find a key or the place for a new one. FindIniValue and
 * SetIniValue build on Locate, and the IniFile methods wrap them between a fresh read and, for
 * writes, an atomic replacement of the file.
 */
#include "files/IniFile.h"

#include <cerrno>
#include <cstdlib>

#include "files/Ascii.h"
#include "files/FileError.h"
#include "files/FileIo.h"

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The result is a view into text, so it lives only as long as the caller's buffer.
std::string_view Trim(std::string_view text) {
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    return EqualsIgnoringAsciiCase(a, b);
}

// One line of the file: where it starts, where its text ends (before its line break) and where the
// next line starts.
struct Line {
    // Offsets count from the start of the whole text, so SetIniValue can splice around a line.
    // Without a final line break, next equals textEnd.
    size_t begin;
    size_t textEnd;
    size_t next;
};

class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {
        // With the mark left in front, a "[" on the first line would not be the first character
        // Parse sees, and that section would be missed. Only the position moves, so a write keeps
        // the mark.
        if (text_.substr(0, kUtf8Bom.size()) == kUtf8Bom)
            pos_ = kUtf8Bom.size();
    }
    // CR LF, a lone CR and a lone LF each end a line, as in files of any editor.
    bool Next(Line& line) {
        if (pos_ >= text_.size())
            return false;
        size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line.begin = pos_;
        line.textEnd = end;
        line.next = end;
        // Taking one CR and then one LF makes CR LF a single break: in "a\r\nb" textEnd is 1 and
        // next is 3.
        if (line.next < text_.size() && text_[line.next] == '\r')
            ++line.next;
        if (line.next < text_.size() && text_[line.next] == '\n')
            ++line.next;
        pos_ = line.next;
        return true;
    }
    std::string_view TextOf(const Line& line) const {
        return text_.substr(line.begin, line.textEnd - line.begin);
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key value, trimmed
};

ParsedLine Parse(std::string_view raw) {
    std::string_view text = Trim(raw);
    ParsedLine parsed;
    // The test comes after trimming, so an indented ";" starts a comment too. A ";" further on is
    // ordinary text: "a=1 ; x" has the value "1 ; x".
    if (text.empty() || text.front() == ';')
        return parsed;
    if (text.front() == '[') {
        size_t close = text.find(']');
        // A header without "]" counts as Other even when it holds "=", so it neither ends the
        // current section nor gives a key.
        if (close == std::string_view::npos)
            return parsed;
        parsed.kind = LineKind::Section;
        parsed.name = Trim(text.substr(1, close - 1));
        return parsed;
    }
    // The first "=" splits the line: "a=b=c" gives the name "a" and the value "b=c".
    size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.name = Trim(text.substr(0, equals));
    parsed.value = Trim(text.substr(equals + 1));
    return parsed;
}

// Where a key line of a section stands, or where a new key of that section belongs.
struct KeyPlace {
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine{};
    size_t insertAt = 0;  // after the section's last key (or its header)
};

// The offsets returned fit only the text passed in; after an edit the place must be located again.
KeyPlace Locate(std::string_view text, std::string_view section, std::string_view key) {
    KeyPlace place;
    LineCursor cursor(text);
    Line line;
    bool inSection = false;
    while (cursor.Next(line)) {
        ParsedLine parsed = Parse(cursor.TextOf(line));
        if (parsed.kind == LineKind::Section) {
            // This comes before the name is compared, so a repeated header of the same name also
            // ends the search.
            if (inSection)
                break;  // the first matching section has ended
            inSection = SameName(parsed.name, section);
            if (inSection) {
                place.sectionFound = true;
                place.insertAt = line.next;
            }
            continue;
        }
        if (!inSection)
            continue;
        // Only key lines move the place, so blank lines and comments at a section's end stay below
        // a new key. In "[A]\r\nx=1\r\n\r\n[B]" it goes from 5 to 10, before the blank line.
        if (parsed.kind == LineKind::Key)
            place.insertAt = line.next;
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) {
            place.keyFound = true;
            place.keyLine = line;
            return place;
        }
    }
    return place;
}

bool EndsWithLineBreak(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

}  // namespace

// The view returned points into text, which must outlive it. A key with nothing after "=" gives an
// empty view, not nullopt.
std::optional<std::string_view> FindIniValue(std::string_view text, std::string_view section,
                                             std::string_view key) {
    KeyPlace place = Locate(text, section, key);
    if (!place.keyFound)
        return std::nullopt;
    std::string_view lineText =
        text.substr(place.keyLine.begin, place.keyLine.textEnd - place.keyLine.begin);
    return Parse(lineText).value;
}

std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
    KeyPlace place = Locate(text, section, key);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (place.keyFound) {
        // Keep the line's own spelling of the key and its indentation.
        std::string_view lineText =
            text.substr(place.keyLine.begin, place.keyLine.textEnd - place.keyLine.begin);
        // Parse took this line for a key, so the "=" is there to be found.
        std::string_view keyPart = lineText.substr(0, lineText.find('='));
        size_t keyEnd = keyPart.find_last_not_of(kBlanks) + 1;  // npos + 1 == 0 for a blank key
        result.append(text.substr(0, place.keyLine.begin));
        result.append(lineText.substr(0, keyEnd));
        // Blanks around the old "=" and after the old value go: "  Key = old" becomes "  Key=new".
        // The line break is kept, because textEnd stands before it.
        result.append("=").append(value);
        result.append(text.substr(place.keyLine.textEnd));
        return result;
    }
    // Added lines end in CR LF whatever breaks the rest of the text uses.
    std::string keyLine = std::string(key) + "=" + std::string(value) + "\r\n";
    if (place.sectionFound) {
        std::string_view before = text.substr(0, place.insertAt);
        result.append(before);
        // The header or last key may be the text's final line without a break; the new key would
        // otherwise be glued to it.
        if (!EndsWithLineBreak(before))
            result.append("\r\n");
        result.append(keyLine);
        result.append(text.substr(place.insertAt));
        return result;
    }
    result.append(text);
    // A new section goes to the end. Empty text gets no break first, so a new file starts with its
    // header.
    if (!text.empty() && !EndsWithLineBreak(text))
        result.append("\r\n");
    result.append("[").append(section).append("]\r\n").append(keyLine);
    return result;
}

std::optional<bool> ParseIniBool(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::string digits(text);
    int base = 10;
    // A bare "0x" is too short for this branch; it stays decimal, strtoll stops at the "x", and
    // the text is no number.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
        base = 16;
    }
    // strtoll would accept leading blanks and a trailing remainder; a number here is the
    // whole text.
    if (digits.empty() || std::isspace(static_cast<unsigned char>(digits[0])))
        return std::nullopt;
    // With the prefix gone, strtoll would accept the sign in "0x-1".
    if (base == 16 && (digits[0] == '-' || digits[0] == '+'))
        return std::nullopt;
    // strtoll sets errno only on failure, so an old ERANGE would make "0" read as true.
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(digits.c_str(), &end, base);
    if (end == digits.c_str() || *end != '\0')
        return std::nullopt;
    // An out-of-range number is still a number, and not zero.
    if (errno == ERANGE)
        return true;
    return number != 0;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    FileContents file = ReadRegularFile(path_, kMaxSettingsFileSize);
    std::optional<std::string_view> value;
    // Of a file over the limit the start is still searched; a key beyond it reads as missing.
    if (file.Status == ReadStatus::Ok || file.Status == ReadStatus::TooLarge)
        value = FindIniValue(file.Data, section, key);
    std::string_view result = value ? *value : def;
    // The limit cuts def as well. The copy is needed because result may point into file.Data,
    // which ends with this call.
    return std::string(result.substr(0, kMaxValueLength));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const Change change{section, key, value};
    WriteStrings({&change, 1});
}

void IniFile::WriteStrings(std::span<const Change> changes) {
    // Only a file read whole can be merged with; anything else stays as it is.
    FileContents file = ReadRegularFile(path_, kMaxSettingsFileSize);
    bool merged = file.Status == ReadStatus::Ok || file.Status == ReadStatus::Missing;
    std::string text = std::move(file.Data);
    // Each change works on the text the one before it produced, so offsets are never stale and the
    // last of several changes to one key stands. A missing file starts from empty text.
    for (const Change& change : changes)
        text = SetIniValue(text, change.Section, change.Key, change.Value);
    // When the file was not read whole, the first test stops the write from being tried, and the
    // merged text is dropped.
    if (!merged || !WriteFileAtomically(path_, text))
        throw FileError(FileMessageId::UnableToWrite, path_);
}

// A missing key becomes "", which is no number, so it takes the same way to def as an empty value.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ParseIniBool(ReadString(section, key, "")).value_or(def);
}
