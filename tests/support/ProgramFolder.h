#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ScriptedPlatform.h"
#include "support/TempDir.h"

// A temporary program folder for window tests: App() points into it (never at the build
// folder's own files), the desktop is a ScriptedPlatform, and every window reference is empty.
// With shippedLanguages the language files of the source tree are copied to where the program
// looks for them.
//
// The layout is a portable copy (everything beside the program), or, when the environment
// variable KORVALEN_TEST_LAYOUT is "installed", an installed one: the program in bin/ with
// share/korvalen/ beside it, the settings and data in the user's folders (XDG_CONFIG_HOME,
// XDG_DATA_HOME and HOME set into the temporary folder). ctest runs every window test in both.
class ProgramFolder {
public:
    explicit ProgramFolder(bool shippedLanguages = false);
    ~ProgramFolder();

    // Whether this run uses the installed layout.
    static bool InstalledLayout();

    // A temporary folder for anything the test needs (music, play lists).
    std::string Path() const { return dir_.Path(); }
    std::string ExecutablePath() const;
    std::string SettingsFile() const;
    std::string TrackListFile() const;
    std::string DataDir() const;
    std::string LanguageDir() const;
    // Where the builder proposes its play list first.
    std::string PlayListDir() const;

    // Writes the language file lang_<id>.lng with the given bytes.
    void WriteLanguageFile(const std::string& id, const std::string& bytes) const;

    ScriptedPlatform Desktop;

private:
    TempDir dir_;
    std::map<std::string, std::string> saved_;  // the user variables before the test
    bool proposedExisted_ = false;              // Windows: winamp.m3u in the music folder
};
