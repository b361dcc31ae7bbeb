#include "scan/SearchText.h"

#include <gtest/gtest.h>
#include <filesystem>

#include "scan/FolderScanner.h"
#include "scan/OpenFilter.h"
#include "support/TempDir.h"

namespace {

TEST(GetToken, FieldsBetweenSeparatorsUntrimmedAndEmptyPastTheEnd) {
    struct Case {
        const char* text;
        int index;
        const char* token;
    } cases[] = {
        {"C:\\; D:\\; ", 0, "C:\\"},
        {"C:\\; D:\\; ", 1, " D:\\"},
        {"C:\\; D:\\; ", 2, " "},
        {"C:\\; D:\\; ", 3, ""},
        {"a;;b", 1, ""},
        {"a;;b", 2, "b"},
        {"abc", 0, "abc"},
        {"abc", 1, ""},
        {"", 0, ""},
        {";a", 0, ""},
        {";a", 1, "a"},
        {"a;b", 7, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetToken(c.text, ';', c.index), c.token) << c.text << " #" << c.index;
}

TEST(DriveRoots, EndAtTheFirstEmptyFieldAndLeaveOutDrive) {
    struct Case {
        const char* text;
        std::vector<std::string> roots;
    } cases[] = {
        {"C:\\; D:\\; ", {"C:\\", " D:\\", " "}},
        {"C:\\;;D:\\", {"C:\\"}},
        {"drive;C:\\", {"C:\\"}},
        {"C:\\;drive;D:\\", {"C:\\", "D:\\"}},
        {"Drive;C:\\", {"Drive", "C:\\"}},  // the comparison is case-sensitive
        {";C:\\", {}},
        {"", {}},
        {"   ", {"   "}},
        {"/music;/music", {"/music", "/music"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DriveRoots(c.text), c.roots) << c.text;
}

int CharWidth(std::string_view text) {
    return static_cast<int>(text.size());
}

TEST(ShortenPath, DropsWholeFolderNamesAfterTheHeadUntilTheRestFits) {
    const std::string path = "C:\\Music\\Rock\\Band\\Album\\CD1";  // 28 characters
    struct Case {
        int limit;
        const char* shown;
    } cases[] = {
        {100, "C:\\Music\\Rock\\Band\\Album\\CD1"},
        {28, "C:\\Music\\Rock\\Band\\Album\\CD1"},
        {27, "C:\\Music\\...\\Band\\Album\\CD1"},
        {26, "C:\\Music\\...\\Album\\CD1"},
        {22, "C:\\Music\\...\\Album\\CD1"},
        {21, "C:\\Music\\...\\CD1"},
        {16, "C:\\Music\\...\\CD1"},
        {15, "C:\\Music\\...\\"},
        {1, "C:\\Music\\...\\"},  // nothing fits: the shortest candidate anyway
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortenPath(path, c.limit, CharWidth, '\\'), c.shown) << c.limit;
}

TEST(ShortenPath, FolderBelowARootHasNoHeadAndTheSystemSeparatorIsUsed) {
    EXPECT_EQ(ShortenPath("C:\\AVeryLongFolderName", 5, CharWidth, '\\'), "...\\");
    EXPECT_EQ(ShortenPath("/home/me/Music/Rock/Album", 20, CharWidth, '/'), "/home/.../Rock/Album");
    int measured = 0;
    auto counting = [&measured](std::string_view text) {
        ++measured;
        return CharWidth(text);
    };
    // Four separators: the path and at most five candidates are measured.
    ShortenPath("/a/b/c/d", 0, counting, '/');
    EXPECT_LE(measured, 6);
}

TEST(ShortenPath, MeasuresADeepPathInTimeLinearInItsLength) {
    std::string path = "/home/me";
    for (int level = 0; level < 2000; ++level)
        path += "/folder" + std::to_string(level);
    size_t measuredCharacters = 0;
    auto counting = [&measuredCharacters](std::string_view text) {
        measuredCharacters += text.size();
        return CharWidth(text);
    };
    for (int limit : {40, 5000, 0}) {
        measuredCharacters = 0;
        const std::string shown = ShortenPath(path, limit, counting, '/');
        EXPECT_LE(measuredCharacters, 4 * path.size()) << limit;
        EXPECT_EQ(shown.rfind("/home/.../", 0), 0u);
        if (limit > 0) {
            EXPECT_LE(static_cast<int>(shown.size()), limit);
            // One more folder name would not have fitted.
            const std::string tail = shown.substr(std::string("/home/.../").size());
            const size_t tailStart = path.size() - tail.size();
            const size_t longer = path.rfind('/', tailStart - 2) + 1;
            EXPECT_GT(static_cast<int>(10 + path.size() - longer), limit);
        }
    }
    // Kerning may make a whole candidate wider than its parts: the next one is taken.
    auto kerned = [](std::string_view text) {
        return CharWidth(text) + (text.find("...") != std::string_view::npos ? 3 : 0) +
               (text.find("...\\A") != std::string_view::npos ? 3 : 0);
    };
    EXPECT_EQ(ShortenPath("C:\\Music\\Rock\\Band\\Album\\CD1", 26, kerned, '\\'),
              "C:\\Music\\...\\CD1");
}

// A place is judged as the walk takes it: trimmed, and "link/.." as the folder that holds the
// link, wherever the link leads.
TEST(CheckSearchPlace, TellsMissingFromUnreadableOnTheFolderTheWalkTakes) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() + "music");
    std::filesystem::create_directories(dir.Path() + "elsewhere/deep");
    WriteBytes(dir.Path() + "file.mp3", "");
    std::error_code noLinks;  // Windows makes links for administrators only
    std::filesystem::create_symlink(dir.Path() + "loop", dir.Path() + "loop", noLinks);
    if (!noLinks)
        std::filesystem::create_directory_symlink(dir.Path() + "elsewhere/deep",
                                                  dir.Path() + "link", noLinks);
    struct Case {
        std::string place;
        FolderAccess access;
        bool link = false;  // needs the links above
    } cases[] = {
        {dir.Path() + "music", FolderAccess::Readable},
        {dir.Path() + "music/", FolderAccess::Readable},
        {" \t" + dir.Path() + "music \r\n", FolderAccess::Readable},
        {dir.Path() + "link/../music", FolderAccess::Readable, true},
        {dir.Path() + "gone", FolderAccess::Missing},
        {dir.Path() + "file.mp3", FolderAccess::Missing},
        {dir.Path() + "file.mp3/x", FolderAccess::Missing},
        {"", FolderAccess::Missing},
        {" \t ", FolderAccess::Missing},
        {dir.Path() + "loop", FolderAccess::Unreadable, true},
    };
    for (const Case& c : cases) {
        if (noLinks && c.link)
            continue;
        EXPECT_EQ(CheckSearchPlace(c.place), c.access) << c.place;
    }
    // The kernel's views are there, but never searched.
#ifndef _WIN32
    EXPECT_EQ(CheckSearchPlace("/proc"), FolderAccess::Unreadable);
    EXPECT_EQ(CheckSearchPlace("/sys/kernel"), FolderAccess::Unreadable);
#endif
}

TEST(SearchKinds, MatchTheLowerCasedExtensionOfTheTickedKinds) {
    const SearchKinds mpeg{SearchKind::Mpeg};
    const SearchKinds all{SearchKind::Mpeg, SearchKind::Wav, SearchKind::Wma, SearchKind::Mid,
                          SearchKind::Cda};
    struct Case {
        const char* name;
        SearchKinds kinds;
        bool matches;
    } cases[] = {
        {"song.mp3", mpeg, true},
        {"SONG.MP3", mpeg, true},
        {"a.Mp2", mpeg, true},
        {"a.mp1", mpeg, true},
        {"song.mp3.txt", all, false},
        {"a.mpeg", all, false},
        {"a.midi", all, false},
        {"a.mp4", all, false},
        {"noext", all, false},
        {"a.wav", mpeg, false},
        {"a.WAV", {SearchKind::Wav}, true},
        {"a.wma", {SearchKind::Wma}, true},
        {"a.MID", {SearchKind::Mid}, true},
        {"Track01.CDA", {SearchKind::Cda}, true},
        {"x.mp3", {}, false},
        {"x.mp3 ", all, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kinds.Matches(c.name), c.matches) << c.name;
}

TEST(SearchKinds, RootsAreTrimmedOfBlanksAndControlCharacters) {
    EXPECT_EQ(TrimRoot(" \t/music\r\n "), "/music");
    EXPECT_EQ(TrimRoot("   "), "");
    EXPECT_EQ(TrimRoot(" a b "), "a b");
}

// The kinds named by their settings keys, as a language file would name them.
std::string KeyName(const FileKindInfo& info) {
    return std::string(info.SettingsKey) + " kind";
}

TEST(OpenFilter, ClassicFilterListsTheTickedKindsInFixedOrder) {
    EXPECT_EQ(KindsOpenFilter({SearchKind::Mpeg, SearchKind::Wma}, "All selected files", KeyName),
              "All selected files|*.mp3;*.mp2;*.mp1;*.wma"
              "|MPEG kind (*.mp3  *.mp2  *.mp1)|*.mp3;*.mp2;*.mp1"
              "|WMA kind (*.wma)|*.wma");
    EXPECT_EQ(KindsOpenFilter({}, "All", KeyName), "All|");
    EXPECT_EQ(KindsOpenFilter({SearchKind::Wma, SearchKind::Wav, SearchKind::Mpeg, SearchKind::Mid,
                               SearchKind::Cda},
                              "All", KeyName),
              "All|*.cda;*.mid;*.mp3;*.mp2;*.mp1;*.wav;*.wma"
              "|CDA kind (*.cda)|*.cda|MID kind (*.mid)|*.mid"
              "|MPEG kind (*.mp3  *.mp2  *.mp1)|*.mp3;*.mp2;*.mp1"
              "|WAV kind (*.wav)|*.wav|WMA kind (*.wma)|*.wma");
    // A name from a language file cannot end its entry early.
    EXPECT_EQ(KindsOpenFilter({SearchKind::Wav}, "A|B",
                              [](const FileKindInfo&) { return std::string("x|y"); }),
              "A/B|*.wav|x/y (*.wav)|*.wav");
}

TEST(OpenFilter, QtFormShowsEachEntryWithItsRealMasks) {
    EXPECT_EQ(ToQtFilter(KindsOpenFilter({SearchKind::Mpeg, SearchKind::Wma}, "All selected files",
                                         KeyName)),
              "All selected files (*.mp3 *.mp2 *.mp1 *.wma);;"
              "MPEG kind (*.mp3 *.mp2 *.mp1);;WMA kind (*.wma)");
    // No kind ticked: the one entry offers every file.
    EXPECT_EQ(ToQtFilter("All selected file|"), "All selected file (*)");
    EXPECT_EQ(ToQtFilter("Text files|*.txt|Odd (note)|*.a; *.b"),
              "Text files (*.txt);;Odd (*.a *.b)");
}

}  // namespace
