#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "files/FileError.h"
#include "files/FileIo.h"
#include "files/IniFile.h"
#include "settings/Settings.h"
#include "support/TempDir.h"

namespace {

TEST(Settings, WithoutAFileEveryKeyGivesItsDefault) {
    TempDir dir;
    Settings settings(dir / "Korvalen.ini");
    EXPECT_EQ(settings.Language(), "czech");
    const SearchSettings search = settings.Search();
    EXPECT_EQ(search.Kinds, (SearchKinds{SearchKind::Mpeg, SearchKind::Wma}));
    EXPECT_EQ(search.DiskSearch, "");
    const BuilderSettings builder = settings.Builder();
    EXPECT_EQ(builder.Format, PlayListFormat::M3u);
    EXPECT_FALSE(builder.RelativePaths);
    EXPECT_EQ(builder.Draw.Fit, TimeFit::Reach);
    EXPECT_EQ(builder.Draw.SpreadBy, Spread::None);
    EXPECT_EQ(builder.Draw.FreshLists, 0);
    EXPECT_FALSE(builder.Draw.RememberLengths);
    // Every key of the table is named once.
    std::set<std::pair<std::string, std::string>> keys;
    for (const SettingInfo& info : SettingsTable())
        EXPECT_TRUE(keys.insert({info.Section, info.Name}).second) << info.Name;
}

// Writing what the file already gives (or its default) writes nothing; a change writes only
// the keys that changed, in one replacement, and keeps the rest of a file written by another
// editor (BOM, lone CRs, comments, letter case).
TEST(Settings, OnlyChangedKeysAreWritten) {
    TempDir dir;
    const std::string file = dir / "Korvalen.ini";
    Settings settings(file);
    settings.SetLanguage("czech");
    settings.SetSearch(SearchSettings());
    settings.SetBuilder(BuilderSettings());
    EXPECT_FALSE(std::filesystem::exists(file));

    const std::string other = "\xEF\xBB\xBF; mine\r[createplaylist]\rFIT=EXACT\rfreshlists=abc\r"
                              "[SearchFile]\rWAV=0x1\r";
    WriteBytes(file, other);
    BuilderSettings builder = settings.Builder();
    EXPECT_EQ(builder.Draw.Fit, TimeFit::Exact);
    EXPECT_EQ(builder.Draw.FreshLists, 0);
    EXPECT_TRUE(settings.Search().Kinds.Has(SearchKind::Wav));
    settings.SetBuilder(builder);
    SearchSettings search = settings.Search();
    settings.SetSearch(search);
    EXPECT_EQ(ReadBytes(file), other);

    builder.Draw.SpreadBy = Spread::Artist;
    builder.RelativePaths = true;
    settings.SetBuilder(builder);
    search.Kinds.Set(SearchKind::Mpeg, false);
    search.PathSearch = "/music/\xE8";
    settings.SetSearch(search);
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("CreatePlayList", "Fit", ""), "EXACT");
    EXPECT_EQ(ini.ReadString("CreatePlayList", "Spread", ""), "artist");
    EXPECT_EQ(ini.ReadString("CreatePlayList", "RelativePaths", ""), "1");
    EXPECT_EQ(ini.ReadString("CreatePlayList", "Format", "-"), "-");
    EXPECT_EQ(ini.ReadString("SearchFile", "MPEG", ""), "0");
    EXPECT_EQ(ini.ReadString("SearchFile", "WMA", "-"), "-");
    EXPECT_EQ(settings.Search().PathSearch, "/music/\xE8");
    EXPECT_EQ(ReadBytes(file).rfind("\xEF\xBB\xBF; mine\r", 0), 0u);
}

// A path longer than a settings value can hand back is not kept: cut, it would lead elsewhere.
TEST(Settings, APathTooLongForAValueIsNotKept) {
    TempDir dir;
    Settings settings(dir / "Korvalen.ini");
    SearchSettings search;
    search.AddFileFolder = "/old/";
    settings.SetSearch(search);
    search.AddFileFolder = "/" + std::string(IniFile::kMaxValueLength, 'a');
    settings.SetSearch(search);
    EXPECT_EQ(settings.Search().AddFileFolder, "");
}

TEST(Settings, AFileThatCannotBeWrittenThrowsAndStaysAsItWas) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Korvalen.ini");
    Settings settings(dir / "Korvalen.ini");
    settings.SetLanguage("czech");  // nothing to write
    EXPECT_THROW(settings.SetLanguage("english"), FileError);
    EXPECT_EQ(settings.Language(), "czech");
}

}  // namespace
