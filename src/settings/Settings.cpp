/*
 * Turns the settings file into typed settings and back. A getter reads the file into a Snapshot
 * and parses every value from that one text, with defaults for missing keys. A setter takes a
 * Snapshot as well, gathers in Changes the keys that would read differently, and hands them to a
 * single write. No values are held between calls, so a setter compares with the file as it stands
 * at that moment.
 */
#include "settings/Settings.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "files/FileIo.h"
#include "files/IniFile.h"

namespace {

// Lookup goes by Key, so the order of rows is free, except that the first row is InfoOf's
// fallback. A flag needs "0" or "1" as its default, because Snapshot::Flag looks at the first
// character.
constexpr SettingInfo kSettings[] = {
    {Setting::Language, "Main", "Language", "czech"},
    {Setting::DiskSearch, "SearchFile", "DiskSearch", ""},
    {Setting::PathSearch, "SearchFile", "PathSearch", ""},
    {Setting::AddFileFolder, "SearchFile", "AddFileFolder", ""},
    {Setting::UpdatePlaces, "SearchFile", "UpdatePlaces", ""},
    {Setting::Format, "CreatePlayList", "Format", "m3u"},
    {Setting::RelativePaths, "CreatePlayList", "RelativePaths", "0"},
    {Setting::PlayListFolder, "CreatePlayList", "PlayListFolder", ""},
    {Setting::Fit, "CreatePlayList", "Fit", "reach"},
    {Setting::Spread, "CreatePlayList", "Spread", "none"},
    {Setting::FreshLists, "CreatePlayList", "FreshLists", "0"},
    {Setting::RememberLengths, "CreatePlayList", "RememberLengths", "0"},
    {Setting::CopyFolder, "CreatePlayList", "CopyFolder", ""},
    {Setting::CopyFlat, "CreatePlayList", "CopyFlat", "0"},
};

constexpr const char* kKindsSection = "SearchFile";

// The settings file as it is now, read once for a group of keys.
class Snapshot {
public:
    explicit Snapshot(const std::string& file) {
        FileContents contents = ReadRegularFile(file, kMaxSettingsFileSize);
        // A file over the limit still counts, with whatever Data the read gave. After any other
        // status the text stays empty and each key falls back to its default.
        if (contents.Status == ReadStatus::Ok || contents.Status == ReadStatus::TooLarge)
            text_ = std::move(contents.Data);
    }

    // The value as stored, or def; cut as every settings value is.
    std::string Get(const char* section, const char* key, const char* def) const {
        // The view found points into text_, so the result is copied into a string. Only a missing
        // value takes def; an empty one that was found stays empty.
        std::optional<std::string_view> value = FindIniValue(text_, section, key);
        return std::string(
            (value ? *value : std::string_view(def)).substr(0, IniFile::kMaxValueLength));
    }
    std::string Get(Setting key) const {
        const SettingInfo& info = InfoOf(key);
        return Get(info.Section, info.Name, info.Default);
    }
    bool Flag(const char* section, const char* key, bool def) const {
        // A missing key reaches the parser as empty text, and def applies whenever the parser
        // gives no value.
        return ParseIniBool(Get(section, key, "")).value_or(def);
    }
    bool Flag(Setting key) const {
        return Flag(InfoOf(key).Section, InfoOf(key).Name, *InfoOf(key).Default == '1');
    }

private:
    std::string text_;
};

// The keys of one write that differ from what the file gives now.
class Changes {
public:
    explicit Changes(const Snapshot& now) : now_(now) {}

    void Text(Setting key, const std::string& value) {
        // A value longer than a read hands back would be cut and lead elsewhere: not kept.
        const std::string kept = value.size() <= IniFile::kMaxValueLength ? value : std::string();
        // An over-long value is compared as the empty one it became: it clears a folder stored
        // earlier, but writes nothing where the key already reads as empty.
        if (now_.Get(key) != kept)
            Add(InfoOf(key).Section, InfoOf(key).Name, kept);
    }
    void Flag(const char* section, const char* key, bool now, bool value) {
        // Here now is the flag as read, default included, so setting true on a missing key that
        // defaults to true adds nothing.
        if (now != value)
            Add(section, key, value ? "1" : "0");
    }
    void Flag(Setting key, bool value) {
        Flag(InfoOf(key).Section, InfoOf(key).Name, now_.Flag(key), value);
    }
    // A value read through a parser: written when what the program reads would change.
    template <typename T>
    void Value(Setting key, const T& now, const T& value, const std::string& text) {
        // Parsed values are compared, not text: when FreshLists holds "abc", which reads as 0,
        // saving 0 leaves "abc" in the file.
        if (!(now == value))
            Add(InfoOf(key).Section, InfoOf(key).Name, text);
    }

    void WriteTo(const std::string& file) const {
        if (changes_.empty())
            return;
        std::vector<IniFile::Change> changes;
        for (const auto& [section, key, value] : changes_)
            changes.push_back({section, key, value});
        IniFile(file).WriteStrings(changes);
    }

private:
    void Add(const char* section, const char* key, std::string value) {
        changes_.push_back({section, key, std::move(value)});
    }

    // The names are bare pointers and must outlive the entry, as those in kSettings do. The value
    // is owned, since callers may pass a temporary.
    struct Entry {
        const char* Section;
        const char* Key;
        std::string Value;
    };
    // Held by reference, so the Snapshot must be declared before the Changes and outlive it.
    const Snapshot& now_;
    std::vector<Entry> changes_;
};

int FreshListsFrom(const std::string& text) {
    int lists = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), lists);
    // The whole text must be one number: "12x", empty text and a number too big for int all give
    // 0. "-3" does parse, and the clamp then raises it to 0.
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return std::clamp(lists, 0, kMaxFreshLists);
}

DrawSettings DrawFrom(const Snapshot& now) {
    DrawSettings draw;
    draw.Fit = FitNamed(now.Get(Setting::Fit)).value_or(TimeFit::Reach);
    // One stored name carries both the rule and its distance, so an unknown name resets the two
    // together.
    const SpreadRule spread = SpreadRuleNamed(now.Get(Setting::Spread)).value_or(SpreadRule());
    draw.SpreadBy = spread.By;
    draw.SpreadDistance = spread.Distance;
    draw.FreshLists = FreshListsFrom(now.Get(Setting::FreshLists));
    draw.RememberLengths = now.Flag(Setting::RememberLengths);
    return draw;
}

BuilderSettings BuilderFrom(const Snapshot& now) {
    BuilderSettings builder;
    builder.Format = FormatFromName(now.Get(Setting::Format)).value_or(PlayListFormat::M3u);
    builder.RelativePaths = now.Flag(Setting::RelativePaths);
    builder.PlayListFolder = now.Get(Setting::PlayListFolder);
    builder.Draw = DrawFrom(now);
    builder.CopyFolder = now.Get(Setting::CopyFolder);
    builder.CopyFlat = now.Flag(Setting::CopyFlat);
    return builder;
}

}  // namespace

std::string JoinPlaces(const std::vector<std::string>& places) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const std::string& place : places) {
        // An empty place would leave nothing between two separators, which SplitPlaces drops
        // anyway.
        if (place.empty())
            continue;
        if (!text.empty())
            text.push_back(';');
        for (const char c : place) {
            // Where char is signed, a byte from 0x80 up would be negative, pass the test for
            // control characters and index kHex out of range. As unsigned it is copied unchanged.
            const auto byte = static_cast<unsigned char>(c);
            // Escaping "%" as well as ";" keeps the form reversible: "a;b%" becomes "a%3Bb%25".
            if (byte < 0x20 || byte == 0x7F || c == '%' || c == ';') {
                text.push_back('%');
                text.push_back(kHex[byte >> 4]);
                text.push_back(kHex[byte & 0xF]);
            } else {
                text.push_back(c);
            }
        }
    }
    return text;
}

std::vector<std::string> SplitPlaces(std::string_view text) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::vector<std::string> places;
    std::string place;
    // The index runs one past the last character, so that the end of the text closes the last
    // place just as ";" does.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';') {
            if (!place.empty())
                places.push_back(std::move(place));
            // After the move the string's content is unspecified, so it is emptied before the next
            // place is gathered.
            place.clear();
            continue;
        }
        // Needs two hex digits inside the text: "%3B" gives 3 * 16 + 11 = 59, a ";" that belongs
        // to the place and does not split it. A "%4" at the end or a "%zz" is kept as written.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            place.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
            continue;
        }
        place.push_back(text[i]);
    }
    return places;
}

std::span<const SettingInfo> SettingsTable() {
    return kSettings;
}

const SettingInfo& InfoOf(Setting key) {
    for (const SettingInfo& info : kSettings)
        if (info.Key == key)
            return info;
    // Each Setting has a row, so this is not reached for a named key. A Setting added without a
    // row would read and write the Language key.
    return kSettings[0];
}

std::string Settings::Language() const {
    return Snapshot(file_).Get(Setting::Language);
}

void Settings::SetLanguage(const std::string& language) {
    Snapshot now(file_);
    Changes changes(now);
    changes.Text(Setting::Language, language);
    changes.WriteTo(file_);
}

SearchSettings Settings::Search() const {
    Snapshot now(file_);
    SearchSettings search;
    for (const FileKindInfo& kind : FileKinds())
        search.Kinds.Set(kind.Kind, now.Flag(kKindsSection, kind.SettingsKey, kind.TickedAtFirst));
    search.DiskSearch = now.Get(Setting::DiskSearch);
    search.PathSearch = now.Get(Setting::PathSearch);
    search.AddFileFolder = now.Get(Setting::AddFileFolder);
    search.UpdatePlaces = SplitPlaces(now.Get(Setting::UpdatePlaces));
    return search;
}

void Settings::SetSearch(const SearchSettings& search) {
    Snapshot now(file_);
    Changes changes(now);
    // The current state is read with the same TickedAtFirst default that Search() uses, so both
    // agree on what a missing key means.
    for (const FileKindInfo& kind : FileKinds())
        changes.Flag(kKindsSection, kind.SettingsKey,
                     now.Flag(kKindsSection, kind.SettingsKey, kind.TickedAtFirst),
                     search.Kinds.Has(kind.Kind));
    changes.Text(Setting::DiskSearch, search.DiskSearch);
    changes.Text(Setting::PathSearch, search.PathSearch);
    changes.Text(Setting::AddFileFolder, search.AddFileFolder);
    // The list is one value, so a joined text over the length limit is kept as empty, not as a
    // list cut in the middle of a place.
    changes.Text(Setting::UpdatePlaces, JoinPlaces(search.UpdatePlaces));
    changes.WriteTo(file_);
}

BuilderSettings Settings::Builder() const {
    return BuilderFrom(Snapshot(file_));
}

void Settings::SetBuilder(const BuilderSettings& builder) {
    Snapshot now(file_);
    Changes changes(now);
    // Parsed by the same function as Builder(), so a change is judged against what a reader would
    // get.
    const BuilderSettings stored = BuilderFrom(now);
    changes.Value(Setting::Format, stored.Format, builder.Format, FormatInfo(builder.Format).Name);
    changes.Flag(Setting::RelativePaths, builder.RelativePaths);
    changes.Text(Setting::PlayListFolder, builder.PlayListFolder);
    changes.Value(Setting::Fit, stored.Draw.Fit, builder.Draw.Fit, FitName(builder.Draw.Fit));
    // Compared through the stored name, so a difference in distance that the name does not show
    // causes no write.
    changes.Value(Setting::Spread, SpreadRuleName(stored.Draw.SpreadBy, stored.Draw.SpreadDistance),
                  SpreadRuleName(builder.Draw.SpreadBy, builder.Draw.SpreadDistance),
                  SpreadRuleName(builder.Draw.SpreadBy, builder.Draw.SpreadDistance));
    changes.Value(Setting::FreshLists, stored.Draw.FreshLists, builder.Draw.FreshLists,
                  std::to_string(builder.Draw.FreshLists));
    changes.Flag(Setting::RememberLengths, builder.Draw.RememberLengths);
    changes.Text(Setting::CopyFolder, builder.CopyFolder);
    changes.Flag(Setting::CopyFlat, builder.CopyFlat);
    changes.WriteTo(file_);
}
