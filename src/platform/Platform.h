#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

class QWidget;

// A drive, or on systems without drive letters a mounted file system, that a search can start
// from.
struct DriveInfo {
    enum class Type { Unknown, Fixed, CdRom, Removable, Network, Other };

    std::string Root;  // where a search starts: "C:\\" or the mount point, as bytes
    char Letter = 0;   // 'A' to 'Z' where drives have letters; 0 for a mount point
    Type Kind = Type::Unknown;
    // The volume's label (possibly empty) when the volume could be read; nothing when it
    // could not, or was not read.
    std::optional<std::string> Label;
};

// How much ListDrives finds out.
enum class DriveProbe {
    // What the drive window shows on opening: every type, and the volume of every drive except
    // those with media that are slow or noisy to read (floppy drives A and B, whose type is
    // not asked either, and optical drives).
    Listing,
    // Only the types, of every drive.
    Types,
    // Every type and every volume, media drives included.
    Volumes,
};

// What the windows ask of the operating system and the desktop. The program uses
// DesktopPlatform; tests use ScriptedPlatform, which answers from a script and records every
// question, so no test ever waits on a dialog. Paths are bytes as the file system names them.
class Platform {
public:
    virtual ~Platform() = default;

    // A question with Yes and No buttons and the question icon; true for Yes.
    // With noIsDefault the No button is the default one.
    virtual bool AskYesNo(QWidget* parent, const QString& caption, const QString& text,
                          bool noIsDefault = false) = 0;

    // A simple notice with an OK button.
    virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text) = 0;

    // The standard error box: caption "Korvalen", the text with a full stop appended when
    // its last character comes after "." (see WithFinalStop).
    virtual void ShowError(QWidget* parent, const QString& text) = 0;

    virtual void Beep() = 0;

    // Opens a file with the program the desktop associates with it; false when that failed.
    virtual bool OpenFile(const std::string& path) = 0;
    // Opens a web address in the user's browser; false when that failed.
    virtual bool OpenUrl(const QString& url) = 0;

    // File pickers. Each gives the chosen path, or nothing when the user cancelled.
    // filter is in Qt's form: "Description (*.a *.b);;Other (*.c)".
    virtual std::optional<std::string> ChooseFileToOpen(QWidget* parent, const QString& caption,
                                                        const std::string& folder,
                                                        const QString& filter) = 0;
    // With selectedFilter, the dialog opens on that entry of the filter list (when it holds
    // it) and hands back the entry the user chose; the default suffix follows that entry.
    virtual std::optional<std::string> ChooseFileToSave(QWidget* parent, const QString& caption,
                                                        const std::string& proposedPath,
                                                        const QString& filter,
                                                        const QString& defaultSuffix,
                                                        QString* selectedFilter = nullptr) = 0;
    // Opens on initialFolder when it exists, otherwise with nothing pre-selected.
    virtual std::optional<std::string> ChooseFolder(QWidget* parent, const QString& caption,
                                                    const std::string& initialFolder) = 0;

    // The hourglass while busy is true; the default cursor again when it is false.
    virtual void SetBusyCursor(bool busy) = 0;
    // Lets pending window events (painting among them) be handled once.
    virtual void ProcessPendingEvents() = 0;

    // The drives in order: the letters A to Z where drives have letters (all 26, with or
    // without a drive), otherwise the mounted file systems that hold files, "/" first. Pending
    // window events are handled between the drives while a Listing is made.
    virtual std::vector<DriveInfo> ListDrives(DriveProbe probe) = 0;
};

// The error box's text: a full stop is appended when the last character's code is above
// that of ".".
QString WithFinalStop(const QString& text);

// Shows the busy cursor for as long as it lives, and the default one again afterwards,
// also when the work in between throws.
class BusyCursor {
public:
    explicit BusyCursor(Platform& platform) : platform_(platform) {
        platform_.SetBusyCursor(true);
        platform_.ProcessPendingEvents();
    }
    ~BusyCursor() { platform_.SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    Platform& platform_;
};
