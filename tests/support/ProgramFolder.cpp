#include "support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "files/FileIo.h"
#include "ui/ProgramState.h"

namespace {

// Where an installed copy keeps the user's files: on Windows both in %APPDATA%\Korvalen.
#ifdef _WIN32
const char* const kUserVariables[] = {"APPDATA"};
#else
const char* const kUserVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"};
#endif

}  // namespace

bool ProgramFolder::InstalledLayout() {
    const char* layout = std::getenv("KORVALEN_TEST_LAYOUT");
    return layout && std::string(layout) == "installed";
}

std::string ProgramFolder::ExecutablePath() const {
    return dir_ / (InstalledLayout() ? "bin/korvalen" : "korvalen");
}

std::string ProgramFolder::SettingsFile() const {
#ifdef _WIN32
    return DataDir() + "Korvalen.ini";
#else
    return (InstalledLayout() ? dir_ / "config/korvalen/" : dir_.Path()) + "Korvalen.ini";
#endif
}

std::string ProgramFolder::DataDir() const {
#ifdef _WIN32
    return InstalledLayout() ? dir_ / "appdata/Korvalen/" : dir_.Path();
#else
    return InstalledLayout() ? dir_ / "data/korvalen/" : dir_.Path();
#endif
}

std::string ProgramFolder::TrackListFile() const {
    return DataDir() + "FileList.dat";
}

std::string ProgramFolder::LanguageDir() const {
    return dir_ / (InstalledLayout() ? "share/korvalen/Language/" : "Language/");
}

std::string ProgramFolder::PlayListDir() const {
    // An installed copy proposes the music folder, or the home folder without one.
#ifdef _WIN32
    // The user's own music folder: Windows does not take it from a variable.
    if (InstalledLayout()) {
        QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        if (music.isEmpty() || !QDir(music).exists())
            music = QDir::homePath();
        return QFile::encodeName(QDir::toNativeSeparators(music)).toStdString() + "\\";
    }
    return dir_.Path();
#else
    return InstalledLayout() ? dir_ / "home/" : dir_.Path();
#endif
}

ProgramFolder::ProgramFolder(bool shippedLanguages) {
    namespace fs = std::filesystem;
    // A question, picker or box the test did not expect fails the test that caused it.
    Desktop.Unexpected = [](const QString& what) {
        QTest::qFail(qPrintable(what), __FILE__, __LINE__);
    };
    if (InstalledLayout()) {
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "home");
        for (const char* variable : kUserVariables)
            if (const char* value = std::getenv(variable))
                saved_[variable] = value;
#ifdef _WIN32
        qputenv("APPDATA", QByteArray::fromStdString(dir_ / "appdata"));
        proposedExisted_ = FileExists(PlayListDir() + "winamp.m3u");
#else
        // Through Qt, whose lock the test watchdog thread's reads of the environment share:
        // a plain setenv beside that thread's getenv can crash it.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.Path() + "config"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_.Path() + "data"));
        qputenv("HOME", QByteArray::fromStdString(dir_.Path() + "home"));
#endif
    }
    fs::create_directories(LanguageDir());
#ifdef KORVALEN_LANGUAGE_SOURCE_DIR
    if (shippedLanguages) {
        for (const auto& entry : fs::directory_iterator(KORVALEN_LANGUAGE_SOURCE_DIR))
            fs::copy_file(entry.path(), LanguageDir() + entry.path().filename().string());
    }
#else
    (void)shippedLanguages;
#endif
    ProgramState& app = App();
    app = ProgramState();
    app.SetProgramFolderFrom(ExecutablePath());
    app.Desktop = &Desktop;
}

ProgramFolder::~ProgramFolder() {
    ProgramState& app = App();
    app = ProgramState();
#ifdef _WIN32
    // A play list the test wrote into the user's music folder, which held none before it.
    if (InstalledLayout() && !proposedExisted_)
        std::remove((PlayListDir() + "winamp.m3u").c_str());
#endif
    if (InstalledLayout()) {
        for (const char* variable : kUserVariables) {
            auto value = saved_.find(variable);
            if (value != saved_.end())
                qputenv(variable, QByteArray::fromStdString(value->second));
            else
                qunsetenv(variable);
        }
    }
}

void ProgramFolder::WriteLanguageFile(const std::string& id, const std::string& bytes) const {
    WriteBytes(LanguageDir() + "lang_" + id + ".lng", bytes);
}
