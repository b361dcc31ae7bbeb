#include "support/ProgramFolder.h"

#include <cstdlib>
#include <QTest>
#include <filesystem>

#include "ui/ProgramState.h"

namespace {

const char* const kUserVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"};

}  // namespace

bool ProgramFolder::InstalledLayout() {
    const char* layout = std::getenv("KORVALEN_TEST_LAYOUT");
    return layout && std::string(layout) == "installed";
}

std::string ProgramFolder::ExecutablePath() const {
    return dir_.Path() + (InstalledLayout() ? "bin/korvalen" : "korvalen");
}

std::string ProgramFolder::SettingsFile() const {
    return (InstalledLayout() ? dir_.Path() + "config/korvalen/" : dir_.Path()) + "Korvalen.ini";
}

std::string ProgramFolder::DataDir() const {
    return InstalledLayout() ? dir_.Path() + "data/korvalen/" : dir_.Path();
}

std::string ProgramFolder::TrackListFile() const {
    return DataDir() + "FileList.dat";
}

std::string ProgramFolder::LanguageDir() const {
    return dir_.Path() + (InstalledLayout() ? "share/korvalen/Language/" : "Language/");
}

std::string ProgramFolder::PlayListDir() const {
    // An installed copy proposes the music folder, or the home folder without one.
    return InstalledLayout() ? dir_.Path() + "home/" : dir_.Path();
}

ProgramFolder::ProgramFolder(bool shippedLanguages) {
    namespace fs = std::filesystem;
    // A question, picker or box the test did not expect fails the test that caused it.
    Desktop.Unexpected = [](const QString& what) {
        QTest::qFail(qPrintable(what), __FILE__, __LINE__);
    };
    if (InstalledLayout()) {
        fs::create_directories(dir_.Path() + "bin");
        fs::create_directories(dir_.Path() + "home");
        for (const char* variable : kUserVariables)
            if (const char* value = std::getenv(variable))
                saved_[variable] = value;
        // Through Qt, whose lock the test watchdog thread's reads of the environment share:
        // a plain setenv beside that thread's getenv can crash it.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.Path() + "config"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_.Path() + "data"));
        qputenv("HOME", QByteArray::fromStdString(dir_.Path() + "home"));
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
