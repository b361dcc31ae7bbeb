#include "app/ProgramState.h"

#include "files/FileIo.h"

void ProgramState::SetProgramFolderFrom(const std::string& executablePath) {
    AppDir = FolderOf(executablePath);
    LanguageDir = AppDir + "Language" + kPathSeparator;
}

ProgramState& App() {
    static ProgramState state;
    return state;
}
