#pragma once

#include <QString>
#include <string>

class QWidget;

// The folder browser: the search window's picker of the one folder to search, the desktop's
// folder picker opened on InitialDirectory when that folder exists. Paths are bytes as the
// file system names them.
class TZUNRBrowseDirectory {
public:
    explicit TZUNRBrowseDirectory(QWidget* ownerHandle) : OwnerHandle(ownerHandle) {}

    // The folder chosen in the last browse that gave a path.
    std::string SelectedDirectory;
    // The folder to open on; ignored when it is empty or names no folder.
    std::string InitialDirectory;
    // The window that owns the picker.
    QWidget* const OwnerHandle;
    // The picker's title.
    QString Caption;

    // Shows the picker; true when a folder was chosen, which is then in SelectedDirectory,
    // exactly as the picker gave it. Cancel gives false and keeps SelectedDirectory.
    bool Execute() { return BrowseForDirectory(OwnerHandle); }
    bool BrowseForDirectory(QWidget* owner);
};

// Where the search window's pickers open before the user has chosen anything: the system
// drive's root on Windows, the home folder (with a separator at its end) elsewhere.
std::string DefaultBrowseFolder();
