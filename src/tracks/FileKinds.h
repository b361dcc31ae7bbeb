#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The kinds of music file the program knows, in one table that every face uses: the search
// and its check boxes, the add-file dialog's filter, drops, korvalen-cli's --kinds and the
// settings file.
enum class SearchKind : std::uint8_t { Mpeg, Wav, Wma, Mid, Cda, Flac, Ogg, Opus, M4a };

struct FileKindInfo {
    SearchKind Kind;
    const char* Name;       // korvalen-cli's name of the kind
    const char* OtherName;  // a second name korvalen-cli takes ("" for none)
    // Lower case, with the dot; a name matches when its extension is one of these.
    std::array<std::string_view, 3> Extensions;
    const char* SettingsKey;  // its key in section SearchFile of Korvalen.ini
    bool TickedAtFirst;       // ticked when the settings file says nothing
    // The search window's check box: its object name, its text's language key (section
    // SearchForm) and that text without a language file; the masks are added to it.
    const char* ControlName;
    const char* LanguageKey;
    const char* DefaultText;  // UTF-8; the add-file dialog's filter names the kind so too
};

// Every kind, in the order of the search window's check boxes.
std::span<const FileKindInfo> FileKinds();
const FileKindInfo& KindInfo(SearchKind kind);

// A set of kinds, and the rule that tells whether a file name belongs to one of them: its
// extension (from the last "." to the end), in any letter case, is one of the kind's.
class SearchKinds {
public:
    constexpr SearchKinds() = default;
    constexpr SearchKinds(std::initializer_list<SearchKind> kinds) {
        for (SearchKind kind : kinds)
            Add(kind);
    }
    // Every kind there is.
    static SearchKinds All();
    // The kinds ticked when the settings file says nothing; also korvalen-cli's default.
    static SearchKinds TickedAtFirst();

    constexpr SearchKinds& Add(SearchKind kind) {
        bits_ |= Bit(kind);
        return *this;
    }
    constexpr SearchKinds& Set(SearchKind kind, bool on) {
        bits_ = on ? (bits_ | Bit(kind)) : (bits_ & ~Bit(kind));
        return *this;
    }
    constexpr bool Has(SearchKind kind) const { return (bits_ & Bit(kind)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const SearchKinds&) const = default;

    // True when the file name's extension belongs to a kind of this set.
    bool Matches(std::string_view fileName) const;

private:
    static constexpr std::uint32_t Bit(SearchKind kind) {
        return std::uint32_t(1) << static_cast<unsigned>(kind);
    }
    std::uint32_t bits_ = 0;
};

// The kind a file name's extension names, in any letter case; nothing for another name.
std::optional<SearchKind> KindOfFileName(std::string_view fileName);

// The kind korvalen-cli calls name (or its other name), in any letter case.
std::optional<SearchKind> KindNamed(std::string_view name);

// A kind's masks as the check boxes show them: " (*.MP3 *.MP2 *.MP1)".
std::string KindMasksText(SearchKind kind);
