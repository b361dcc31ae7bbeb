#include "files/TextLines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "files/FileError.h"
#include "files/FileIo.h"
#include "support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

TEST(TextLines, SplittingRule) {
    struct Case {
        const char* name;
        std::string text;
        Lines expected;
    };
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"no final break", "a\r\nb", {"a", "b"}},
        {"two final breaks", "a\r\n\r\n", {"a", ""}},
        {"empty line between", "a\n\nb\n", {"a", "", "b"}},
        {"empty text", "", {}},
        {"only a break", "\r\n", {""}},
        {"NUL ends the text", std::string("a\nb\0c\nd\n", 8), {"a", "b"}},
        {"blanks kept", "  a  \n", {"  a  "}},
        {"bytes kept", "\xff\xfe\x80 x.mp3\n", {"\xff\xfe\x80 x.mp3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.expected) << c.name;
}

TEST(TextLines, SaveWritesEveryLineWithCrLfAndReadsBackByteForByte) {
    TempDir dir;
    const Lines lines = {"/music/a.mp3", "", "/music/\xe8\xed\x9a.wma", "/music/b c.mp3"};
    SaveLinesToFile(dir / "FileList.dat", lines);
    std::string bytes = ReadBytes(dir / "FileList.dat");
    EXPECT_EQ(bytes, "/music/a.mp3\r\n\r\n/music/\xe8\xed\x9a.wma\r\n/music/b c.mp3\r\n");

    Lines loaded = {"old"};
    LoadLinesFromFile(dir / "FileList.dat", loaded);
    EXPECT_EQ(loaded, lines);

    SaveLinesToFile(dir / "empty.dat", {});
    EXPECT_EQ(ReadBytes(dir / "empty.dat"), "");
}

TEST(TextLines, FailedLoadRaisesAndKeepsTheList) {
    TempDir dir;
    Lines lines = {"kept"};
    for (const std::string& path : {dir / "missing.dat", dir.Path()}) {
        try {
            LoadLinesFromFile(path, lines);
            FAIL() << "no error for " << path;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
        }
        EXPECT_EQ(lines, Lines{"kept"});
    }
}

TEST(TextLines, FailedSaveRaisesAndKeepsTheOldFile) {
    TempDir dir;
    // The target is a folder: the rename fails after the temporary file was written.
    std::filesystem::create_directory(dir / "FileList.dat");
    try {
        SaveLinesToFile(dir / "FileList.dat", {"a"});
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + (dir / "FileList.dat"));
    }
    EXPECT_TRUE(DirectoryExists(dir / "FileList.dat"));
    // Nothing but the folder is left: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_THROW(SaveLinesToFile(dir / "no/such/folder.dat", {"a"}), FileError);
}

TEST(FileIo, AtomicReplacementKeepsThePermissionsOfTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "permission modes are POSIX only";
#endif
    TempDir dir;
    WriteBytes(dir / "k.ini", "old");
    chmod((dir / "k.ini").c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(dir / "k.ini", "new"));
    struct stat info {};
    ASSERT_EQ(stat((dir / "k.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadBytes(dir / "k.ini"), "new");
}

TEST(FileIo, FileExistsOnlyForFiles) {
    TempDir dir;
    WriteBytes(dir / "f", "");
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(dir / "none"));
    EXPECT_EQ(FolderOf("/opt/korvalen/korvalen"), "/opt/korvalen/");
    EXPECT_EQ(FolderOf("/korvalen"), "/");
    EXPECT_EQ(FolderOf("korvalen"), "");
}

}  // namespace
