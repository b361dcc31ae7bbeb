#pragma once

#include <string>

// Where the program keeps its files. A portable copy keeps everything beside the executable;
// an installed one (its folder not writable, or an installed data folder beside it) keeps the
// settings and the data in the user's folders and reads the shipped language files from the
// installed data folder. Every folder ends in the folder separator; paths are bytes.
struct ProgramLocations {
    std::string AppDir;       // the folder of the executable
    std::string SettingsDir;  // Korvalen.ini
    std::string DataDir;      // FileList.dat and the other data files
    std::string LanguageDir;  // lang_<id>.lng
    bool Portable = true;
};

// The user's folders that an installed copy writes to.
struct UserFolders {
    std::string ConfigDir;  // $XDG_CONFIG_HOME/korvalen/ (%APPDATA%\Korvalen\ on Windows)
    std::string DataDir;    // $XDG_DATA_HOME/korvalen/ (%APPDATA%\Korvalen\ on Windows)
};

inline constexpr char kSettingsFileName[] = "Korvalen.ini";
inline constexpr char kTrackListFileName[] = "FileList.dat";

// The installed data folder of a program in appDir (the shipped language files are in its
// Language folder): the data folder of the install prefix, "../share/korvalen/" on Linux.
std::string InstalledDataDir(const std::string& appDir);

// Portable when appDir already holds Korvalen.ini, or when it can be written and is not the
// folder of an installed copy (one with an installed data folder beside it).
bool IsPortableFolder(const std::string& appDir);

// The user's folders from the environment: XDG_CONFIG_HOME and XDG_DATA_HOME when they hold
// an absolute path, else ~/.config and ~/.local/share.
UserFolders UserFoldersFromEnvironment();

// The locations of a program whose executable is executablePath, by the rules above. The
// language folder is Language/ beside the program when there is one, else the installed
// data folder's.
ProgramLocations ResolveProgramLocations(const std::string& executablePath, bool portable,
                                         const UserFolders& user);

// The path of this program's executable, as the system names it (links resolved), or an empty
// string when the system does not tell.
std::string ExecutablePath();

// ResolveProgramLocations with the real folder check and environment.
ProgramLocations ProgramLocationsFor(const std::string& executablePath);

// Creates a folder and the folders above it that are missing (only the user can enter the
// new ones); true when it exists afterwards.
bool MakeUserFolder(const std::string& folder);
