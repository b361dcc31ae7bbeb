#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Access to an INI file with the behaviour of the Windows private-profile functions:
// section and key names match regardless of letter case, blanks around names and values
// are ignored, the first of repeated sections or keys wins and a line beginning with ";"
// is a comment; CR LF, a lone CR and a lone LF each end a line. Every call reads the file from
// disk; nothing is kept between calls. Values are bytes, taken as they stand in the file.
// A file that is not a regular file reads as missing; of a longer file than
// kMaxSettingsFileSize only the start is read.
class IniFile {
public:
    // Longest value a read returns; a longer one is cut.
    static constexpr size_t kMaxValueLength = 2047;

    explicit IniFile(std::string path) : path_(std::move(path)) {}

    const std::string& FileName() const { return path_; }

    // The key's value, or def when the file, the section or the key is missing.
    // An empty value is returned as it is.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;

    // Sets the key, creating the file, the section and the key as needed. Every other line
    // stays as it was. Throws FileError "Unable to write to <path>" on failure, and when an
    // existing file cannot be read whole (unreadable, too large, not a regular file): the
    // file then stays as it was.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // A number other than 0 is true; "0x"/"0X" followed by digits is hexadecimal. A missing
    // key, an empty value or a text that is no number gives def.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Sets several keys in one write of the file, as WriteString sets one.
    struct Change {
        std::string_view Section;
        std::string_view Key;
        std::string_view Value;
    };
    void WriteStrings(std::span<const Change> changes);

private:
    std::string path_;
};

// The INI rules over text already in memory, for callers that read a file once.
// A UTF-8 byte-order mark at the start of the text is passed over.
std::optional<std::string_view> FindIniValue(std::string_view text, std::string_view section,
                                             std::string_view key);
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

// The truth value of an INI text, or nothing when it is no number.
std::optional<bool> ParseIniBool(std::string_view text);
