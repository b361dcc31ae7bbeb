/*
 * Runs the desktop's folder picker, keeps its answer, and supplies the folder such pickers first
 * open in.
 */
#include "search/UZUNRBrowseDirectory.h"

#include <QDir>
#include <QFile>
#include <optional>

#include "files/FileIo.h"
#include "platform/Platform.h"
#include "ui/ProgramState.h"

bool TZUNRBrowseDirectory::BrowseForDirectory(QWidget* owner) {
    const std::string start = DirectoryExists(InitialDirectory) ? InitialDirectory : std::string();
    std::optional<std::string> chosen = App().Desktop->ChooseFolder(owner, Caption, start);
    if (!chosen)
        return false;
    SelectedDirectory = *chosen;
    return !SelectedDirectory.empty();
}

std::string DefaultBrowseFolder() {
    // The separator tells Windows from the other platforms: a backslash selects the drive root,
    // which already ends in one.
    if (kPathSeparator == '\\')
        return "c:\\";
    return QFile::encodeName(QDir::homePath()).toStdString() + kPathSeparator;
}
