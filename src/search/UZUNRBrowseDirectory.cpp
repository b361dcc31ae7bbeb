#include "search/UZUNRBrowseDirectory.h"

#include <optional>

#include "ui/ProgramState.h"
#include "files/FileIo.h"
#include "platform/Platform.h"

bool TZUNRBrowseDirectory::BrowseForDirectory(QWidget* owner) {
    const std::string start = DirectoryExists(InitialDirectory) ? InitialDirectory : std::string();
    std::optional<std::string> chosen = App().Desktop->ChooseFolder(owner, Caption, start);
    if (!chosen)
        return false;
    SelectedDirectory = *chosen;
    return !SelectedDirectory.empty();
}
