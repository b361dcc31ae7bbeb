#include "files/LanguageFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/TempDir.h"

namespace {

TEST(LanguageFolder, PatternTakesNamesEndingInLngInAnyCase) {
    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"lang_czech.lng", true}, {"lang_czech.LNG", true},
        {"x.LnG", true},          {".lng", true},
        {"lng", false},           {"lang.lngx", false},
        {"lang.lng.bak", false},  {"lang_lng", false},
        {"lang.txt", false},      {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesLanguagePattern(c.name), c.expected) << '"' << c.name << '"';
}

TEST(LanguageFolder, FindsMatchingEntriesAndMarksFolders) {
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8 exist only on POSIX systems (on Windows every name "
                    "is Unicode)";
#endif
    TempDir dir;
    for (const char* name : {"lang_a.lng", "B.LNG", ".hidden.lng", "notes.txt", "lang_c.lng~"})
        WriteBytes(dir / name, "[Main]\n");
    std::filesystem::create_directory(dir / "folder.lng");
    std::filesystem::create_directory(dir / "other");
    // A name that is no valid UTF-8 is kept byte for byte.
    WriteBytes(dir / "lang_\xE8\xE9.lng", "");

    std::vector<LanguageFolderEntry> entries = FindLanguageEntries(dir.Path());
    std::vector<std::pair<std::string, bool>> found;
    for (const auto& entry : entries)
        found.emplace_back(entry.Name, entry.IsFolder);
    std::sort(found.begin(), found.end());
    std::vector<std::pair<std::string, bool>> expected = {{".hidden.lng", false},
                                                          {"B.LNG", false},
                                                          {"folder.lng", true},
                                                          {"lang_a.lng", false},
                                                          {"lang_\xE8\xE9.lng", false}};
    EXPECT_EQ(found, expected);

    EXPECT_TRUE(IsOfferedLanguage({"B.LNG", false}));
    EXPECT_FALSE(IsOfferedLanguage({".hidden.lng", false}));
    EXPECT_FALSE(IsOfferedLanguage({"folder.lng", true}));
}

TEST(LanguageFolder, MissingFolderGivesNoEntries) {
    TempDir dir;
    EXPECT_TRUE(FindLanguageEntries(dir / "missing/").empty());
    WriteBytes(dir / "file.lng", "");
    EXPECT_TRUE(FindLanguageEntries(dir / "file.lng").empty());
}

}  // namespace
