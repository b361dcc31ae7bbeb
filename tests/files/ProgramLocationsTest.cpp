#include "files/ProgramLocations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "files/FileIo.h"
#include "support/Environment.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A program folder as an install leaves it: prefix/bin and prefix/share/korvalen/Language.
struct InstalledCopy {
    explicit InstalledCopy(const TempDir& root) : Bin(root / "usr/bin/") {
        fs::create_directories(Bin);
        fs::create_directories(root / "usr/share/korvalen/Language");
    }
    std::string Bin;
};

TEST(ProgramLocations, PortableWhenWritableOrHoldingTheSettings) {
    TempDir root;
    fs::create_directories(root / "plain");
    InstalledCopy installed(root);
    fs::create_directories(root / "ini/share/korvalen");
    fs::create_directories(root / "ini/bin");
    WriteBytes(root / "ini/bin/Korvalen.ini", "[Main]\n");
    // Even root cannot write into a folder whose path runs through a regular file.
    WriteBytes(root / "file", "");
    struct Case {
        const char* name;
        std::string folder;
        bool portable;
    };
    const Case cases[] = {
        {"a writable folder", root / "plain/", true},
        {"an installed copy", installed.Bin, false},
        {"an installed copy holding Korvalen.ini", root / "ini/bin/", true},
        {"a folder that cannot be written", root / "file/bin/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPortableFolder(c.folder), c.portable) << c.name;
}

// Both faces find their folder by it: the program file itself, not a link to it.
TEST(ProgramLocations, TheExecutableIsThisProgramsOwnFile) {
    const fs::path path = ExecutablePath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
    EXPECT_EQ(path.filename(), "locations_test");
}

TEST(ProgramLocations, PortableCopyKeepsEverythingBesideTheProgram) {
    const UserFolders user{"/home/u/.config/korvalen/", "/home/u/.local/share/korvalen/"};
    ProgramLocations locations = ResolveProgramLocations("/opt/k/korvalen", true, user);
    EXPECT_TRUE(locations.Portable);
    EXPECT_EQ(locations.AppDir, "/opt/k/");
    EXPECT_EQ(locations.SettingsDir, "/opt/k/");
    EXPECT_EQ(locations.DataDir, "/opt/k/");
    EXPECT_EQ(locations.LanguageDir, std::string("/opt/k/Language") + kPathSeparator);
}

TEST(ProgramLocations, InstalledCopyUsesTheUserFoldersAndTheInstalledLanguages) {
    TempDir root;
    InstalledCopy installed(root);
    const UserFolders user{"/home/u/.config/korvalen/", "/home/u/.local/share/korvalen/"};
    ProgramLocations locations = ResolveProgramLocations(installed.Bin + "korvalen", false, user);
    EXPECT_FALSE(locations.Portable);
    EXPECT_EQ(locations.AppDir, installed.Bin);
    EXPECT_EQ(locations.SettingsDir, user.ConfigDir);
    EXPECT_EQ(locations.DataDir, user.DataDir);
    EXPECT_EQ(locations.LanguageDir, root / "usr/share/korvalen/Language/");

    // Language files beside the program come first.
    fs::create_directories(installed.Bin + "Language");
    locations = ResolveProgramLocations(installed.Bin + "korvalen", false, user);
    EXPECT_EQ(locations.LanguageDir, installed.Bin + "Language" + kPathSeparator);
}

#ifdef _WIN32
TEST(ProgramLocations, UserFoldersAreInTheUsersAppData) {
    ScopedEnvironment appData("APPDATA", "C:\\Users\\u\\AppData\\Roaming");
    UserFolders user = UserFoldersFromEnvironment();
    EXPECT_EQ(user.ConfigDir, "C:\\Users\\u\\AppData\\Roaming\\Korvalen\\");
    EXPECT_EQ(user.DataDir, user.ConfigDir);
}
#else
TEST(ProgramLocations, UserFoldersFollowTheXdgVariables) {
    struct Case {
        const char* name;
        const char* configHome;
        const char* dataHome;
        std::string config;
        std::string data;
    };
    const Case cases[] = {
        {"unset", nullptr, nullptr, "/home/u/.config/korvalen/", "/home/u/.local/share/korvalen/"},
        {"set", "/cfg", "/data/", "/cfg/korvalen/", "/data/korvalen/"},
        {"empty", "", "", "/home/u/.config/korvalen/", "/home/u/.local/share/korvalen/"},
        {"relative paths are ignored", "cfg", "./data", "/home/u/.config/korvalen/",
         "/home/u/.local/share/korvalen/"},
    };
    ScopedEnvironment home("HOME", "/home/u");
    for (const Case& c : cases) {
        ScopedEnvironment config("XDG_CONFIG_HOME", c.configHome);
        ScopedEnvironment data("XDG_DATA_HOME", c.dataHome);
        UserFolders user = UserFoldersFromEnvironment();
        EXPECT_EQ(user.ConfigDir, c.config) << c.name;
        EXPECT_EQ(user.DataDir, c.data) << c.name;
    }
}
#endif

TEST(ProgramLocations, UserFolderIsMadeForTheUserAlone) {
    TempDir root;
    const std::string folder = root / "home/.local/share/korvalen/";
    ASSERT_TRUE(MakeUserFolder(folder));
    EXPECT_TRUE(DirectoryExists(folder));
#ifndef _WIN32  // modes are POSIX only
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
    EXPECT_TRUE(MakeUserFolder(folder)) << "an existing folder is fine";

    WriteBytes(root / "file", "");
    EXPECT_FALSE(MakeUserFolder(root / "file/korvalen/"));
}

}  // namespace
