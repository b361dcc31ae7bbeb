/*
 * Reads the settings file into typed groups (language, search window, play list builder) and
 * writes back the values that changed. A read takes one Snapshot of the file, parses its text into
 * a struct, then turns the struct back into text with ValuesOf and keeps that text in known_. A
 * write goes through WriteChanged, which compares three sets of such text: what known_ holds, what
 * the caller wants and what the file gives now. Because the three are made by the same functions,
 * they can be compared as plain strings, key by key.
 */
#include "settings/Settings.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "files/Ascii.h"
#include "files/FileIo.h"
#include "files/IniFile.h"

namespace {

// A default is text that goes through the same parser as a stored value, so it must be a form that
// parser knows. For a flag, "1" means on and other text means off.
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
    // Without the key, a copy folder kept by an older version copies, as it did there.
    {Setting::CopyOut, "CreatePlayList", "CopyOut", "0"},
    {Setting::CopyAdd, "CreatePlayList", "CopyAdd", "0"},
    {Setting::CopyFormat, "CreatePlayList", "CopyFormat", "m3u"},
    {Setting::CopyPlayList, "CreatePlayList", "CopyPlayList", kCopyPlayListStem},
    {Setting::Where, "CreatePlayList", "Where", ""},
    {Setting::Per, "CreatePlayList", "Per", "none"},
    {Setting::Albums, "CreatePlayList", "Albums", "0"},
    {Setting::Weight, "CreatePlayList", "Weight", "none"},
    {Setting::FreshDays, "CreatePlayList", "FreshDays", "0"},
    {Setting::PreviewList, "CreatePlayList", "PreviewList", "0"},
};

// The file kinds have no row in kSettings: their key names and defaults come from FileKinds().
constexpr const char* kKindsSection = "SearchFile";

// The settings file as it is now, read once for a group of keys.
class Snapshot {
public:
    // With a status other than these two the text stays empty, so every key then gives its
    // default.
    explicit Snapshot(const std::string& file) {
        FileContents contents = ReadRegularFile(file, kMaxSettingsFileSize);
        if (contents.Status == ReadStatus::Ok || contents.Status == ReadStatus::TooLarge)
            text_ = std::move(contents.Data);
    }

    // The value as stored, or def; cut as every settings value is.
    std::string Get(const char* section, const char* key, const char* def) const {
        // The view points into text_, so the value is copied out before it is returned. The cut
        // applies to the default as well.
        std::optional<std::string_view> value = FindIniValue(text_, section, key);
        return std::string(
            (value ? *value : std::string_view(def)).substr(0, IniFile::kMaxValueLength));
    }
    std::string Get(Setting key) const {
        const SettingInfo& info = InfoOf(key);
        return Get(info.Section, info.Name, info.Default);
    }
    // An absent key is looked up with empty text as its default; def is the answer whenever
    // ParseIniBool gives no value.
    bool Flag(const char* section, const char* key, bool def) const {
        return ParseIniBool(Get(section, key, "")).value_or(def);
    }
    bool Flag(Setting key) const {
        return Flag(InfoOf(key).Section, InfoOf(key).Name, *InfoOf(key).Default == '1');
    }

private:
    std::string text_;
};

// One key with its value in the form a write gives it, the form every comparison uses: a value
// read through a parser by the name of what was read ("EXACT" is "exact"), a flag as 0 or 1.
struct Stored {
    // Only pointers are held here, so the names must outlive the value; those from kSettings are
    // literals and do.
    const char* Section;
    const char* Name;
    std::string Value;
};
using StoredValues = std::vector<Stored>;
using KnownValues = std::map<std::string, std::string>;

// A value longer than a read hands back would be cut and lead elsewhere: not kept.
std::string Kept(const std::string& value) {
    // The limit itself still passes, since Get returns a text of exactly that length whole. One
    // byte more and the value becomes empty rather than a shortened path.
    return value.size() <= IniFile::kMaxValueLength ? value : std::string();
}

std::string FlagText(bool value) {
    return value ? "1" : "0";
}

void Add(StoredValues& values, Setting key, std::string value) {
    values.push_back({InfoOf(key).Section, InfoOf(key).Name, std::move(value)});
}

std::string KeyOf(const Stored& value) {
    return std::string(value.Section) + '/' + value.Name;
}

void Remember(KnownValues& known, const StoredValues& values) {
    for (const Stored& value : values)
        known[KeyOf(value)] = value.Value;
}

// The keys of wanted that the user changed and the file does not give already.
std::vector<IniFile::Change> ChangesOf(const KnownValues& known, const StoredValues& wanted,
                                       const StoredValues& now) {
    // The lists are paired by index, so wanted and now must hold the same keys in the same order.
    // Say known has FreshLists 3 and the file now says 5: wanting 3 writes nothing and the 5
    // stays, while wanting 4 gives a change. A key not in known counts as changed, which leaves
    // the decision to the file's value.
    std::vector<IniFile::Change> changes;
    for (size_t i = 0; i < wanted.size(); ++i) {
        auto before = known.find(KeyOf(wanted[i]));
        const bool changed = before == known.end() || before->second != wanted[i].Value;
        if (changed && now[i].Value != wanted[i].Value)
            changes.push_back({wanted[i].Section, wanted[i].Name, wanted[i].Value});
    }
    return changes;
}

// Writes what changed of one group of keys; readNow gives the group's values from the file.
template <typename Read>
void WriteChanged(const std::string& file, KnownValues& known, const StoredValues& wanted,
                  Read readNow) {
    // Most writes change nothing: they neither wait for the lock nor make its file.
    if (!ChangesOf(known, wanted, readNow(Snapshot(file))).empty()) {
        // Held to the end of this block, so the second read and the write happen under one lock.
        FileLock lock(file + ".lock", kUpdateLockWait);
        // Another copy may have written between the first look and the lock, so the first answer
        // is dropped and the changes are worked out again.
        const std::vector<IniFile::Change> changes =
            ChangesOf(known, wanted, readNow(Snapshot(file)));
        if (!changes.empty())
            IniFile(file).WriteStrings(changes);
    }
    // Reached also when nothing had to be written. An exception from the lock or the write skips
    // it, so known keeps the old values and the next attempt still sees the change.
    Remember(known, wanted);
}

// The whole text must be a number: "12" gives 12, but "12x", an empty text or a number too large
// for int gives 0. With most at 50, "70" gives 50 and "-5" gives 0.
int WholeFrom(const std::string& text, int most) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return std::clamp(value, 0, most);
}

// A name the parsers don't know falls back to the value_or choice, and ValuesOf then names that
// choice. So an unknown Fit text compares as TimeFit::Reach, and writing Reach back leaves the
// file's text alone.
DrawSettings DrawFrom(const Snapshot& now) {
    DrawSettings draw;
    draw.Fit = FitNamed(now.Get(Setting::Fit)).value_or(TimeFit::Reach);
    // One stored text carries both the rule and its distance; ValuesOf joins them again with
    // SpreadRuleName.
    const SpreadRule spread = SpreadRuleNamed(now.Get(Setting::Spread)).value_or(SpreadRule());
    draw.SpreadBy = spread.By;
    draw.SpreadDistance = spread.Distance;
    draw.FreshLists = WholeFrom(now.Get(Setting::FreshLists), kMaxFreshLists);
    draw.RememberLengths = now.Flag(Setting::RememberLengths);
    draw.Where = now.Get(Setting::Where);
    draw.Per = PerNamed(now.Get(Setting::Per)).value_or(DrawPer::None);
    draw.Albums = now.Flag(Setting::Albums);
    draw.Weight = WeightNamed(now.Get(Setting::Weight)).value_or(DrawWeight::None);
    draw.FreshDays = WholeFrom(now.Get(Setting::FreshDays), kMaxFreshDays);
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
    const SettingInfo& copyOut = InfoOf(Setting::CopyOut);
    // The default comes from CopyFolder, not from the table, so CopyFolder must be read before
    // this line. With a folder kept and no CopyOut key the flag is true; a stored 0 still turns it
    // off.
    builder.CopyOut = now.Flag(copyOut.Section, copyOut.Name, !builder.CopyFolder.empty());
    builder.CopyAdd = now.Flag(Setting::CopyAdd);
    builder.CopyFormat = FormatFromName(now.Get(Setting::CopyFormat)).value_or(PlayListFormat::M3u);
    builder.CopyPlayList = now.Get(Setting::CopyPlayList);
    builder.PreviewList = now.Flag(Setting::PreviewList);
    return builder;
}

// Makes both the wanted and the current list for WriteChanged, which keeps their order equal. A
// new builder key needs a line here and one in BuilderFrom, or it is not saved or not read.
StoredValues ValuesOf(const BuilderSettings& builder) {
    StoredValues values;
    Add(values, Setting::Format, FormatInfo(builder.Format).Name);
    Add(values, Setting::RelativePaths, FlagText(builder.RelativePaths));
    Add(values, Setting::PlayListFolder, Kept(builder.PlayListFolder));
    Add(values, Setting::Fit, FitName(builder.Draw.Fit));
    Add(values, Setting::Spread,
        SpreadRuleName(builder.Draw.SpreadBy, builder.Draw.SpreadDistance));
    Add(values, Setting::FreshLists, std::to_string(builder.Draw.FreshLists));
    Add(values, Setting::RememberLengths, FlagText(builder.Draw.RememberLengths));
    Add(values, Setting::Where, Kept(builder.Draw.Where));
    Add(values, Setting::Per, PerName(builder.Draw.Per));
    Add(values, Setting::Albums, FlagText(builder.Draw.Albums));
    Add(values, Setting::Weight, WeightName(builder.Draw.Weight));
    Add(values, Setting::FreshDays, std::to_string(builder.Draw.FreshDays));
    Add(values, Setting::CopyFolder, Kept(builder.CopyFolder));
    Add(values, Setting::CopyFlat, FlagText(builder.CopyFlat));
    Add(values, Setting::CopyOut, FlagText(builder.CopyOut));
    Add(values, Setting::CopyAdd, FlagText(builder.CopyAdd));
    Add(values, Setting::CopyFormat, FormatInfo(builder.CopyFormat).Name);
    Add(values, Setting::CopyPlayList, Kept(builder.CopyPlayList));
    Add(values, Setting::PreviewList, FlagText(builder.PreviewList));
    return values;
}

SearchSettings SearchFrom(const Snapshot& now) {
    SearchSettings search;
    // Each kind brings its own key and its own default tick.
    for (const FileKindInfo& kind : FileKinds())
        search.Kinds.Set(kind.Kind, now.Flag(kKindsSection, kind.SettingsKey, kind.TickedAtFirst));
    search.DiskSearch = now.Get(Setting::DiskSearch);
    search.PathSearch = now.Get(Setting::PathSearch);
    search.AddFileFolder = now.Get(Setting::AddFileFolder);
    search.UpdatePlaces = SplitPlaces(now.Get(Setting::UpdatePlaces));
    return search;
}

StoredValues ValuesOf(const SearchSettings& search) {
    StoredValues values;
    // Walks the kinds as SearchFrom does, under the same section and keys, so what is written here
    // is found there.
    for (const FileKindInfo& kind : FileKinds())
        values.push_back({kKindsSection, kind.SettingsKey, FlagText(search.Kinds.Has(kind.Kind))});
    Add(values, Setting::DiskSearch, Kept(search.DiskSearch));
    Add(values, Setting::PathSearch, Kept(search.PathSearch));
    Add(values, Setting::AddFileFolder, Kept(search.AddFileFolder));
    // The length that counts is that of the joined text, where an escaped byte takes three
    // characters. A list over the limit is dropped whole, so no place comes back cut in half.
    Add(values, Setting::UpdatePlaces, Kept(JoinPlaces(search.UpdatePlaces)));
    return values;
}

// Wraps the single key as a list so that the language takes the same path through Remember and
// WriteChanged as the larger groups.
StoredValues LanguageValues(const std::string& language) {
    StoredValues values;
    Add(values, Setting::Language, Kept(language));
    return values;
}

StoredValues LanguageFrom(const Snapshot& now) {
    return LanguageValues(now.Get(Setting::Language));
}

}  // namespace

// The places "/a;b" and "/c" become "/a%3Bb;/c". Empty places are passed over, as SplitPlaces does
// too.
std::string JoinPlaces(const std::vector<std::string>& places) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const std::string& place : places) {
        if (place.empty())
            continue;
        if (!text.empty())
            text.push_back(';');
        for (const char c : place) {
            // Where char is signed, a byte of 0x80 or more would be negative: it would pass the
            // test for control characters and give a bad index into kHex. As unsigned, such bytes
            // are stored as they are.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F || c == '%' || c == ';') {
                text.push_back('%');
                // The high half comes first: ";" is 0x3B, so 3 and then B.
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
    constexpr auto hexValue = HexDigitValue;
    std::vector<std::string> places;
    std::string place;
    // Runs one step past the last character, so that the end of the text closes the last place
    // just as a ";" does. The end is tested first, before text[i] is looked at.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';') {
            if (!place.empty())
                places.push_back(std::move(place));
            // After the move the string's content is unspecified, so it is emptied before the next
            // place is gathered.
            place.clear();
            continue;
        }
        // A "%" without two hex digits after it is kept as an ordinary character: "/100%" stays as
        // it is.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            // "%3B" gives 3 * 16 + 11 = 59, the ";" itself. It goes straight into the place and is
            // never taken for a separator.
            place.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            // Passes the two digits; the loop's own step passes the "%".
            i += 2;
            continue;
        }
        place.push_back(text[i]);
    }
    return places;
}

// The span views a constant table that lasts as long as the program, so callers may keep it.
std::span<const SettingInfo> SettingsTable() {
    return kSettings;
}

const SettingInfo& InfoOf(Setting key) {
    for (const SettingInfo& info : kSettings)
        if (info.Key == key)
            return info;
    // A key without a row would get the first row, Language, so each Setting needs its row in
    // kSettings.
    return kSettings[0];
}

std::string Settings::Language() {
    const std::string language = Snapshot(file_).Get(Setting::Language);
    Remember(known_, LanguageValues(language));
    return language;
}

void Settings::SetLanguage(const std::string& language) {
    WriteChanged(file_, known_, LanguageValues(language), LanguageFrom);
}

SearchSettings Settings::Search() {
    SearchSettings search = SearchFrom(Snapshot(file_));
    // What is remembered is the parsed form, not the file's raw text, so that SetSearch with an
    // unchanged struct finds equal values.
    Remember(known_, ValuesOf(search));
    return search;
}

void Settings::SetSearch(const SearchSettings& search) {
    WriteChanged(file_, known_, ValuesOf(search),
                 [](const Snapshot& now) { return ValuesOf(SearchFrom(now)); });
}

BuilderSettings Settings::Builder() {
    BuilderSettings builder = BuilderFrom(Snapshot(file_));
    Remember(known_, ValuesOf(builder));
    return builder;
}

void Settings::SetBuilder(const BuilderSettings& builder) {
    // The file's values pass through BuilderFrom and back, so a difference only in spelling does
    // not count as a change.
    WriteChanged(file_, known_, ValuesOf(builder),
                 [](const Snapshot& now) { return ValuesOf(BuilderFrom(now)); });
}
