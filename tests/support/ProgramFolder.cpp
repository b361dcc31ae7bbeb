#include "support/ProgramFolder.h"

#include <filesystem>

#include "ui/ProgramState.h"

ProgramFolder::ProgramFolder(bool shippedLanguages) {
    std::filesystem::create_directory(LanguageDir());
#ifdef KORVALEN_LANGUAGE_SOURCE_DIR
    if (shippedLanguages) {
        for (const auto& entry : std::filesystem::directory_iterator(KORVALEN_LANGUAGE_SOURCE_DIR))
            std::filesystem::copy_file(entry.path(),
                                       LanguageDir() + entry.path().filename().string());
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
}

void ProgramFolder::WriteLanguageFile(const std::string& id, const std::string& bytes) const {
    WriteBytes(LanguageDir() + "lang_" + id + ".lng", bytes);
}
