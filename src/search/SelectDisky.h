#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "platform/Platform.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

// The drive selection window: the drives (or mounted file systems) with a tick each, quick
// choices for the local disks, every readable drive or none, and OK, which hands the ticked
// roots back as "root; root", in list order, for the search window's drive field.
class TFrmSelectDisky : public QDialog {
    Q_OBJECT
public:
    // Probes the drives; pending events are handled between the drives meanwhile.
    explicit TFrmSelectDisky(QWidget* owner);

    void ApplyLanguage();

    // Handlers.
    void lb_DriveClick();
    void btn_LocalDriveClick();
    void btn_AllDriveClick();
    void btn_ClearDriveClick();
    void btn_OKClick();
    void btn_CancelClick();

    // The text of a drive's item as the list shows it.
    static std::string ItemText(const DriveInfo& drive);

    // True after OK; false after Cancel or the close box.
    bool Accepted = false;
    // The ticked roots as OK found them (bytes); empty until then.
    std::string DriveText;

private:
    void FormCreate();
    bool IsTicked(int row) const;
    void SetTicked(int row, bool ticked);

    QFrame* Panel7 = nullptr;
    QLabel* txt_DriveList = nullptr;
    QListWidget* lb_Drive = nullptr;
    QPushButton* btn_LocalDrive = nullptr;
    QPushButton* btn_AllDrive = nullptr;
    QPushButton* btn_ClearDrive = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;

    std::vector<DriveInfo> drives_;  // one per item, in list order
    bool settingTicks_ = false;
};
