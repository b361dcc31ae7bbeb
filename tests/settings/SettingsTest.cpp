#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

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

    const std::string other =
        "\xEF\xBB\xBF; mine\r[createplaylist]\rFIT=EXACT\rfreshlists=abc\r"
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

TEST(Settings, DrawOptionsReadBackAsWrittenAndUnknownValuesGiveThePlainDraw) {
    TempDir dir;
    Settings settings(dir / "Korvalen.ini");
    IniFile ini(dir / "Korvalen.ini");
    BuilderSettings builder;
    builder.Draw.Fit = TimeFit::Under;
    builder.Draw.SpreadBy = Spread::Artist;
    builder.Draw.FreshLists = 4;
    builder.Draw.RememberLengths = true;
    builder.Draw.SpreadDistance = 3;
    builder.Draw.Where = "artist:Dvořák -genre:\"christmas songs\"";
    builder.Draw.Per = DrawPer::Album;
    builder.Draw.Albums = true;
    builder.Draw.Weight = DrawWeight::Rating;
    builder.Draw.FreshDays = 30;
    settings.SetBuilder(builder);
    EXPECT_EQ(ini.ReadString("CreatePlayList", "Spread", ""), "artist:3");
    DrawSettings read = settings.Builder().Draw;
    EXPECT_TRUE(read.Fit == TimeFit::Under && read.SpreadBy == Spread::Artist);
    EXPECT_EQ(read.SpreadDistance, 3);
    EXPECT_EQ(read.FreshLists, 4);
    EXPECT_TRUE(read.RememberLengths);
    EXPECT_EQ(read.Where, builder.Draw.Where);
    EXPECT_TRUE(read.Per == DrawPer::Album && read.Albums && read.Weight == DrawWeight::Rating);
    EXPECT_EQ(read.FreshDays, 30);
    // The copy folder (bytes, as the file system names it) and the flat copy.
    builder.CopyFolder = "/media/stick/\xE8";
    builder.CopyFlat = true;
    settings.SetBuilder(builder);
    EXPECT_EQ(settings.Builder().CopyFolder, builder.CopyFolder);
    EXPECT_TRUE(settings.Builder().CopyFlat);
    builder.CopyFolder.clear();
    builder.CopyFlat = false;
    // Values written before a spread had a distance read as they did; a distance of 1 is
    // written as before.
    builder.Draw = DrawSettings();
    builder.Draw.SpreadBy = Spread::Folder;
    settings.SetBuilder(builder);
    EXPECT_EQ(ini.ReadString("CreatePlayList", "Spread", ""), "folder");
    struct Case {
        const char* value;
        Spread spread;
        int distance;
    };
    const Case spreads[] = {
        {"artist", Spread::Artist, 1},     {"Folder", Spread::Folder, 1},
        {"none", Spread::None, 1},         {"folder:2", Spread::Folder, 2},
        {"ARTIST:99", Spread::Artist, 99}, {"artist:0", Spread::None, 1},
        {"artist:100", Spread::None, 1},   {"artist:", Spread::None, 1},
        {"artist:2x", Spread::None, 1},    {"none:2", Spread::None, 1},
        {"album:2", Spread::None, 1},
    };
    for (const Case& c : spreads) {
        WriteBytes(ini.FileName(), std::string("[CreatePlayList]\nSpread=") + c.value + "\n");
        read = settings.Builder().Draw;
        EXPECT_TRUE(read.SpreadBy == c.spread) << c.value;
        EXPECT_EQ(read.SpreadDistance, c.distance) << c.value;
    }
    WriteBytes(ini.FileName(),
               "[CreatePlayList]\nFit=EXACT\nSpread=album\nFreshLists=-3\nRememberLengths=x\n");
    read = settings.Builder().Draw;
    EXPECT_TRUE(read.Fit == TimeFit::Exact && read.SpreadBy == Spread::None);
    EXPECT_EQ(read.FreshLists, 0);
    EXPECT_FALSE(read.RememberLengths);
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

// The places of the last search come back as they were, whatever bytes their names hold; a
// set too long for a value is not kept.
TEST(Settings, UpdatePlacesReadBackAsWritten) {
    TempDir dir;
    const std::string file = dir / "Korvalen.ini";
    Settings settings(file);
    SearchSettings search;
    search.UpdatePlaces = {"/media/a;b", "/m/100% pure", "/m/caf\xE9 \x01tab\there", "C:\\"};
    settings.SetSearch(search);
    EXPECT_EQ(settings.Search().UpdatePlaces, search.UpdatePlaces);
    EXPECT_EQ(IniFile(file).ReadString("SearchFile", "UpdatePlaces", ""),
              "/media/a%3Bb;/m/100%25 pure;/m/caf\xE9 %01tab%09here;C:\\");
    // Written by hand: empty places, a lone or broken escape are taken as they stand.
    WriteBytes(file, "[SearchFile]\nUpdatePlaces=;/a;;/b%;/c%4;/d%zz;/e%3b\n");
    EXPECT_EQ(settings.Search().UpdatePlaces,
              (std::vector<std::string>{"/a", "/b%", "/c%4", "/d%zz", "/e;"}));

    search.UpdatePlaces = {"/" + std::string(IniFile::kMaxValueLength, 'a')};
    settings.SetSearch(search);
    EXPECT_TRUE(settings.Search().UpdatePlaces.empty());
}

// Two copies of the program on one settings file: a copy writes only the keys its user changed
// since it read them, so what the other copy wrote in the meantime stays, in every group.
TEST(Settings, ACopyWritesOnlyWhatItsUserChanged) {
    TempDir dir;
    const std::string file = dir / "Korvalen.ini";
    Settings first(file);
    Settings second(file);
    BuilderSettings builder = second.Builder();
    SearchSettings search = second.Search();
    EXPECT_EQ(second.Language(), "czech");

    BuilderSettings changed = first.Builder();
    changed.Draw.Fit = TimeFit::Exact;
    changed.Draw.FreshLists = 2;
    first.SetBuilder(changed);
    SearchSettings other = first.Search();
    other.Kinds.Set(SearchKind::Wav, true);
    other.PathSearch = "/first/";
    first.SetSearch(other);
    first.SetLanguage("english");
    const std::string written = ReadBytes(file);

    // The second copy writes back all it read, unchanged: nothing is written.
    second.SetBuilder(builder);
    second.SetSearch(search);
    second.SetLanguage("czech");
    EXPECT_EQ(ReadBytes(file), written);

    // It changes one key of each group: that key alone, merged into the file as it is now.
    builder.Draw.SpreadBy = Spread::Artist;
    second.SetBuilder(builder);
    search.Kinds.Set(SearchKind::Mpeg, false);
    second.SetSearch(search);
    BuilderSettings now = Settings(file).Builder();
    EXPECT_EQ(now.Draw.Fit, TimeFit::Exact);
    EXPECT_EQ(now.Draw.FreshLists, 2);
    EXPECT_EQ(now.Draw.SpreadBy, Spread::Artist);
    SearchSettings searchNow = Settings(file).Search();
    EXPECT_EQ(searchNow.Kinds, (SearchKinds{SearchKind::Wav, SearchKind::Wma}));
    EXPECT_EQ(searchNow.PathSearch, "/first/");
    EXPECT_EQ(Settings(file).Language(), "english");

    // What a copy wrote counts as read: writing it again writes nothing, though the other
    // copy has changed it since; a change from there is a change.
    second.SetLanguage("english");
    first.SetLanguage("german");
    first.SetBuilder(changed);
    second.SetLanguage("english");
    second.SetBuilder(builder);
    EXPECT_EQ(Settings(file).Language(), "german");
    EXPECT_EQ(Settings(file).Builder().Draw.SpreadBy, Spread::Artist);
    second.SetLanguage("czech");
    EXPECT_EQ(Settings(file).Language(), "czech");
}

// Two processes that write their own keys at the same time never lose one another's: each
// write merges into the file as it is when it writes.
TEST(Settings, WritesAtTheSameTimeKeepEachOthersKeys) {
#ifdef _WIN32
    GTEST_SKIP()
        << "two writers are forked, which is POSIX only (windows_core_test holds the lock)";
#else
    TempDir dir;
    const std::string file = dir / "Korvalen.ini";
    constexpr int kRounds = 150;
    auto run = [&file](bool language) {
        Settings settings(file);
        for (int round = 1; round <= kRounds; ++round) {
            // Its own value of the round before must still be there.
            if (language) {
                if (round > 1 && settings.Language() != "l" + std::to_string(round - 1))
                    return 1;
                settings.SetLanguage("l" + std::to_string(round));
            } else {
                BuilderSettings builder = settings.Builder();
                if (builder.Draw.FreshLists != round - 1)
                    return 1;
                builder.Draw.FreshLists = round;
                settings.SetBuilder(builder);
            }
        }
        return 0;
    };
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0)
            _exit(run(i == 0));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write was lost";
    }
    EXPECT_EQ(Settings(file).Language(), "l" + std::to_string(kRounds));
    EXPECT_EQ(Settings(file).Builder().Draw.FreshLists, kRounds);
#endif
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
