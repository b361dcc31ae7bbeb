#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "draw/DrawSettings.h"
#include "formats/PlayListFormats.h"
#include "tracks/FileKinds.h"

// Korvalen.ini: every key the program keeps, with its section and its default, read and
// written here and nowhere else. (The kinds of the search window have their keys in the kind
// table, FileKinds.h.)
//
// Every read reads the file, so that what another copy of the program wrote is seen, and the
// object remembers each value it read. A write writes only the keys the user changed: whose
// value differs from what this object last read or wrote of the key (one it has not read yet:
// from what the file gives now) and from what the file gives now (a missing key gives its
// default). So a copy that writes back what it read writes nothing, and a value another copy
// wrote in the meantime stays unless this copy's user changed that key too. The keys changed
// are merged into the file as it is at the time of the write, read again under a lock on
// Korvalen.ini.lock beside it (as for the history), all in one replacement of the file: a
// settings file is made only once the user has changed something. A write that fails throws
// FileError "Unable to write to <path>" and leaves the file as it was.
//
// A copy of the program keeps one Settings object for its whole life (ProgramState), so that
// every window's writes are measured against what that copy read.

enum class Setting {
    Language,
    // The search window.
    DiskSearch,
    PathSearch,
    AddFileFolder,
    UpdatePlaces,
    // The play list builder.
    Format,
    RelativePaths,
    PlayListFolder,
    Fit,
    Spread,
    FreshLists,
    RememberLengths,
    CopyFolder,
    CopyFlat,
    CopyOut,
    CopyAdd,
    CopyFormat,
    CopyPlayList,
    Where,
    Per,
    Albums,
    Weight,
    FreshDays,
    PreviewList,
};

struct SettingInfo {
    Setting Key;
    const char* Section;
    const char* Name;
    const char* Default;
};
std::span<const SettingInfo> SettingsTable();
const SettingInfo& InfoOf(Setting key);

// What the search window keeps.
struct SearchSettings {
    SearchKinds Kinds = SearchKinds::TickedAtFirst();
    std::string DiskSearch;     // the drive field (bytes)
    std::string PathSearch;     // the folder field (bytes)
    std::string AddFileFolder;  // where the add-file dialog opened last
    // The places of the last search, which "Update list" searches again (bytes, each root
    // trimmed as the search trims it). Kept as one value: each place with "%", ";" and control
    // characters written as %XX, the places separated by ";".
    std::vector<std::string> UpdatePlaces;
};

// The settings file's form of SearchSettings::UpdatePlaces, and back.
std::string JoinPlaces(const std::vector<std::string>& places);
std::vector<std::string> SplitPlaces(std::string_view text);

// What the play list builder keeps.
struct BuilderSettings {
    PlayListFormat Format = PlayListFormat::M3u;
    bool RelativePaths = false;
    std::string PlayListFolder;  // where the last play list was saved ("": none yet)
    DrawSettings Draw;
    // The copy to a stick: the folder, kept also while the copy is off (CopyOut), its play
    // list's own format and name (without the extension, which the format gives).
    std::string CopyFolder;
    bool CopyOut = false;
    bool CopyFlat = false;  // every track straight into CopyFolder
    bool CopyAdd = false;   // keep what earlier fills copied there and add to it
    PlayListFormat CopyFormat = PlayListFormat::M3u;
    std::string CopyPlayList = kCopyPlayListStem;

    // Whether a build copies: the box ticked and a folder named.
    bool Copies() const { return CopyOut && !CopyFolder.empty(); }
    bool PreviewList = false;  // the window shows the tracks drawn before it writes them
};

class Settings {
public:
    explicit Settings(std::string file) : file_(std::move(file)) {}
    const std::string& FileName() const { return file_; }

    std::string Language();
    void SetLanguage(const std::string& language);

    SearchSettings Search();
    void SetSearch(const SearchSettings& settings);

    BuilderSettings Builder();
    void SetBuilder(const BuilderSettings& settings);

private:
    std::string file_;
    // Each key this object read or wrote ("Section/Name"), with its value in the form a write
    // gives it.
    std::map<std::string, std::string> known_;
};
