#include "ui/ProgramState.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "files/FileIo.h"
#include "files/ProgramLocations.h"

namespace {

// The user's music folder, or the home folder when there is none yet.
std::string MusicFolder() {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty() || !QDir(music).exists())
        music = QDir::homePath();
    std::string folder = QFile::encodeName(QDir::toNativeSeparators(music)).toStdString();
    if (!folder.empty() && folder.back() != kPathSeparator)
        folder.push_back(kPathSeparator);
    return folder;
}

}  // namespace

void ProgramState::SetProgramFolderFrom(const std::string& executablePath) {
    ProgramLocations locations = ProgramLocationsFor(executablePath);
    AppDir = locations.AppDir;
    LanguageDir = locations.LanguageDir;
    Portable = locations.Portable;
    SettingsDir = locations.SettingsDir;
    DataDir = locations.DataDir;
    if (Portable) {
        PlayListDir = AppDir;
        return;
    }
    MakeUserFolder(SettingsDir);
    MakeUserFolder(DataDir);
    PlayListDir = MusicFolder();
}

Settings& ProgramState::StoredSettings() {
    if (!settings_ || settings_->FileName() != SettingsFileName())
        settings_.emplace(SettingsFileName());
    return *settings_;
}

ProgramState& App() {
    static ProgramState state;
    return state;
}
