#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/ProgramLocations.h"
#include "settings/Settings.h"

class Platform;
class TFrmPlayListMain;
class TFrmSearchFile;
class TFrmCreatePlayList;
class TFrmSetting;
class TFrmAbout;
class TFrmSelectDisky;

// What every window shares: the program folder, the language in use, the desktop layer and
// one reference per window class (empty while no window of that class exists). Windows reach
// one another only through these references. Paths are bytes and end in the folder
// separator.
struct ProgramState {
    std::string AppDir;
    std::string LanguageDir;
    // A portable copy keeps its files in AppDir; an installed one in the user's folders
    // (settings, data) and proposes play lists in the user's music folder.
    bool Portable = true;
    std::string SettingsDir;
    std::string DataDir;
    std::string PlayListDir;
    std::string CurrentLanguage = "czech";

    Platform* Desktop = nullptr;
    // A settings file that cannot be written is reported once in the program's life.
    bool SettingsFailureShown = false;
    // The seed of every draw, where tests fix it; otherwise each build takes the clock.
    std::optional<uint64_t> DrawSeed;

    TFrmPlayListMain* FrmPlayListMain = nullptr;
    TFrmSearchFile* FrmSearchFile = nullptr;
    TFrmCreatePlayList* FrmCreatePlayList = nullptr;
    TFrmSetting* FrmSetting = nullptr;
    TFrmAbout* FrmAbout = nullptr;
    TFrmSelectDisky* FrmSelectDisky = nullptr;

    // Fixes the folders from the folder of the given executable (see ProgramLocations.h);
    // an installed copy's own folders are made when missing.
    void SetProgramFolderFrom(const std::string& executablePath);

    std::string SettingsFileName() const { return SettingsDir + kSettingsFileName; }
    std::string TrackListFileName() const { return DataDir + kTrackListFileName; }
    std::string LanguageFileName() const {
        return LanguageDir + "lang_" + CurrentLanguage + ".lng";
    }

    // The settings file, through one object for the program's life: it remembers what every
    // window read, so that a window writes only what its user changed (see Settings.h).
    Settings& StoredSettings();

private:
    std::optional<Settings> settings_;
};

// The one program state.
ProgramState& App();
