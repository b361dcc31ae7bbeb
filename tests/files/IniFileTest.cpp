#include "files/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "files/FileError.h"
#include "files/FileIo.h"
#include "support/TempDir.h"
#ifndef _WIN32
#include "support/OrdinaryUser.h"
#endif

namespace {

struct ReadCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
};

TEST(IniFile, ReadStringFollowsTheProfileRules) {
    const ReadCase cases[] = {
        {"value", "[Main]\r\nLanguage=english\r\n", "Main", "Language", "english"},
        {"missing key", "[Main]\r\nOther=1\r\n", "Main", "Language", "czech"},
        {"missing section", "[Other]\r\nLanguage=x\r\n", "Main", "Language", "czech"},
        {"empty value is not the default", "[Main]\r\nLanguage=\r\n", "Main", "Language", ""},
        {"names ignore letter case", "[mAIN]\r\nlanguage=english\r\n", "Main", "LANGUAGE",
         "english"},
        {"blanks around names and values", "  [ Main ]  \n\t Language  =  english  \n", "Main",
         "Language", "english"},
        {"first repeated key wins", "[Main]\nLanguage=a\nLanguage=b\n", "Main", "Language", "a"},
        {"first repeated section wins", "[Main]\nLanguage=a\n[Main]\nLanguage=b\n", "Main",
         "Language", "a"},
        {"key only in a later repeated section", "[Main]\nX=1\n[Main]\nLanguage=b\n", "Main",
         "Language", "czech"},
        {"comment line", "[Main]\n;Language=commented\nLanguage=real\n", "Main", "Language",
         "real"},
        {"key of another section", "[A]\nLanguage=a\n[Main]\n", "Main", "Language", "czech"},
        {"value keeps inner blanks and equals signs", "[Main]\nLanguage= a = b \n", "Main",
         "Language", "a = b"},
        {"lone CR line ends", "[Main]\rLanguage=x\r", "Main", "Language", "x"},
        {"mixed line ends", "[Other]\rLanguage=no\n[Main]\r\nX=1\rLanguage=yes", "Main", "Language",
         "yes"},
        {"LF CR is two line ends", "[Main]\n\rLanguage=x\n\r", "Main", "Language", "x"},
        {"byte-order mark", "\xEF\xBB\xBF[Main]\nLanguage=bom\n", "Main", "Language", "bom"},
        {"binary garbage", "\x01\x02\xff[\x00\x01]=\x7f\n\n==\n[", "Main", "Language", "czech"},
    };
    for (const ReadCase& c : cases) {
        TempDir dir;
        WriteBytes(dir / "k.ini", c.file);
        EXPECT_EQ(IniFile(dir / "k.ini").ReadString(c.section, c.key, "czech"), c.expected)
            << c.name;
    }
}

TEST(IniFile, MissingFileGivesDefaultsAndLongValuesAreCut) {
    TempDir dir;
    EXPECT_EQ(IniFile(dir / "none.ini").ReadString("Main", "Language", "czech"), "czech");
    EXPECT_EQ(IniFile(dir.Path()).ReadString("Main", "Language", "czech"), "czech");  // a folder

    std::string longValue(5000, 'x');
    WriteBytes(dir / "long.ini", "[Main]\nLanguage=" + longValue + "\n");
    EXPECT_EQ(IniFile(dir / "long.ini").ReadString("Main", "Language", ""),
              std::string(IniFile::kMaxValueLength, 'x'));

    // A 1 MB line before the section does not hide it; what lies past the size limit is not
    // read at all.
    WriteBytes(dir / "huge.ini", std::string(1 << 20, 'g') + "\n[Main]\nLanguage=found\n");
    EXPECT_EQ(IniFile(dir / "huge.ini").ReadString("Main", "Language", ""), "found");
    WriteBytes(dir / "huge.ini", "[Main]\nA=1\n" + std::string(kMaxSettingsFileSize, ';') +
                                     "\n[Main]\nLanguage=past\n");
    EXPECT_EQ(IniFile(dir / "huge.ini").ReadString("Main", "A", ""), "1");
    EXPECT_EQ(IniFile(dir / "huge.ini").ReadString("Main", "Language", "czech"), "czech");
}

#ifndef _WIN32
TEST(IniFile, WhatIsNoRegularFileReadsAsMissingAtOnce) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0644), 0);  // nobody writes: a read would hang
    std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");  // would never end
    for (const char* name : {"fifo.ini", "zero.ini"})
        EXPECT_EQ(IniFile(dir / name).ReadString("Main", "Language", "czech"), "czech") << name;
}
#endif

TEST(IniFile, ReadBoolTakesNumbersAndFallsBackOnAnythingElse) {
    struct BoolCase {
        const char* value;  // nullptr: the key is missing
        bool def;
        bool expected;
    };
    const BoolCase cases[] = {
        {nullptr, true, true},
        {nullptr, false, false},
        {"", true, true},
        {"yes", true, true},
        {"yes", false, false},
        {"1", false, true},
        {"2", false, true},
        {"-1", false, true},
        {"0x10", false, true},
        {"0X1f", false, true},
        {"0", true, false},
        {"0x0", true, false},
        {"00", true, false},
        {"0x", true, true},
        {"0x", false, false},
        {"1a", false, false},
        {" 1", false, true},
        {"0xg", false, false},
        {"99999999999999999999", false, true},
    };
    for (const BoolCase& c : cases) {
        TempDir dir;
        std::string text = "[SearchFile]\n";
        if (c.value)
            text += std::string("WAV=") + c.value + "\n";
        WriteBytes(dir / "k.ini", text);
        EXPECT_EQ(IniFile(dir / "k.ini").ReadBool("SearchFile", "WAV", c.def), c.expected)
            << (c.value ? c.value : "(missing)") << " default " << c.def;
    }
}

TEST(IniFile, WriteStringCreatesFileSectionAndKey) {
    TempDir dir;
    IniFile ini(dir / "Korvalen.ini");
    ini.WriteString("Main", "Language", "english");
    EXPECT_EQ(ReadBytes(dir / "Korvalen.ini"), "[Main]\r\nLanguage=english\r\n");
    ini.WriteString("SearchFile", "MPEG", "1");
    ini.WriteString("SearchFile", "WAV", "0");
    EXPECT_EQ(ReadBytes(dir / "Korvalen.ini"),
              "[Main]\r\nLanguage=english\r\n[SearchFile]\r\nMPEG=1\r\nWAV=0\r\n");
    EXPECT_TRUE(ini.ReadBool("SearchFile", "MPEG", false));
    EXPECT_FALSE(ini.ReadBool("SearchFile", "WAV", true));
}

TEST(IniFile, WriteStringReplacesInPlaceAndKeepsEveryOtherLine) {
    TempDir dir;
    const std::string before =
        "; settings\r\n"
        "[main]\r\n"
        "  language = czech \r\n"
        "Other=keep\r\n"
        "\r\n"
        "[SearchFile]\n"
        "MPEG=1\n"
        "\n"
        "; trailing comment\n";
    WriteBytes(dir / "k.ini", before);
    IniFile ini(dir / "k.ini");
    ini.WriteString("Main", "Language", "english");
    ini.WriteString("Main", "New", "v");
    ini.WriteString("SearchFile", "WAV", "0");
    EXPECT_EQ(ReadBytes(dir / "k.ini"),
              "; settings\r\n"
              "[main]\r\n"
              "  language=english\r\n"
              "Other=keep\r\n"
              "New=v\r\n"
              "\r\n"
              "[SearchFile]\n"
              "MPEG=1\n"
              "WAV=0\r\n"
              "\n"
              "; trailing comment\n");
}

TEST(IniFile, WritesKeepEveryKeyWhateverTheLineEnds) {
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"CR", "[Main]\rLanguage=czech\r[SearchFile]\rMPEG=0\rWAV=1\r"},
        {"ends in a lone CR", "[SearchFile]\r\nMPEG=0\r\nWAV=1\r\n[Main]\r\nLanguage=czech\r"},
        {"no final line end", "[SearchFile]\nMPEG=0\nWAV=1\n[Main]\nLanguage=czech"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir / "k.ini", c.file);
        IniFile ini(dir / "k.ini");
        ini.WriteString("Main", "Language", "german");
        ini.WriteString("SearchFile", "MPEG", "1");
        ini.WriteString("SearchFile", "WMA", "1");
        ini.WriteString("Other", "Key", "v");
        EXPECT_EQ(ini.ReadString("Main", "Language", ""), "german") << c.name;
        EXPECT_TRUE(ini.ReadBool("SearchFile", "MPEG", false)) << c.name;
        EXPECT_TRUE(ini.ReadBool("SearchFile", "WAV", false)) << c.name;
        EXPECT_TRUE(ini.ReadBool("SearchFile", "WMA", false)) << c.name;
        EXPECT_EQ(ini.ReadString("Other", "Key", ""), "v") << c.name;
    }
}

TEST(IniFile, AWriteThatCannotReadTheOldFileFailsAndLeavesIt) {
    TempDir dir;
    const std::string path = dir / "Korvalen.ini";
    auto expectRefused = [&path](const char* why) {
        try {
            IniFile(path).WriteString("Main", "Language", "english");
            ADD_FAILURE() << "no error: " << why;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + path) << why;
        }
    };
    const std::string settings = "[Main]\r\nLanguage=czech\r\n[SearchFile]\r\nWAV=1\r\n";
    WriteBytes(path, settings);
    const std::string huge = settings + std::string(kMaxSettingsFileSize, ';');
    WriteBytes(path, huge);
    expectRefused("larger than a settings file can be");
    EXPECT_EQ(ReadBytes(path), huge);

#ifndef _WIN32
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    expectRefused("a FIFO");
    EXPECT_TRUE(std::filesystem::is_fifo(path));
#endif
}

#ifndef _WIN32
// A settings file that an ordinary user may not read.
TEST(IniFile, AWriteThatMayNotReadTheOldFileFailsAndLeavesIt) {
    TempDir dir;
    const std::string path = dir / "Korvalen.ini";
    const std::string settings = "[Main]\r\nLanguage=czech\r\n";
    WriteBytes(path, settings);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    std::optional<std::string> result = AsOrdinaryUser(dir.Path(), [&path] {
        try {
            IniFile(path).WriteString("Main", "Language", "english");
            return std::string("no error");
        } catch (const FileError& error) {
            return std::string(error.what());
        }
    });
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    if (!result)
        GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(*result, "Unable to write to " + path);
    EXPECT_EQ(ReadBytes(path), settings);
}
#endif

TEST(IniFile, FailedWriteRaisesAndLeavesTheOldFileWhole) {
    TempDir dir;
    // A path inside a folder that does not exist, and a path that is a folder: neither can be
    // written, whoever runs the test.
    for (const std::string& path : {dir / "missing/Korvalen.ini", dir.Path()}) {
        try {
            IniFile(path).WriteString("Main", "Language", "english");
            FAIL() << "no error for " << path;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
        }
    }
    // No temporary file is left behind in the folder.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>());
}

}  // namespace
