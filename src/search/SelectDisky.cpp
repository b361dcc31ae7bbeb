#include "search/SelectDisky.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "search/TrackListModel.h"
#include "ui/LanguageFile.h"
#include "ui/ProgramState.h"

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(QString::fromLatin1(name), parent);
    button->setObjectName(QString::fromLatin1(name));
    // No default button: Enter means nothing here.
    button->setAutoDefault(false);
    button->setMinimumHeight(25);
    return button;
}

// The drive as the latest probe sees it, matched by its root.
const DriveInfo* Find(const std::vector<DriveInfo>& drives, const std::string& root) {
    auto it = std::find_if(drives.begin(), drives.end(),
                           [&root](const DriveInfo& drive) { return drive.Root == root; });
    return it == drives.end() ? nullptr : &*it;
}

// Forgets every size the layout and its nested layouts worked out, so that new texts count.
void InvalidateAll(QLayout* layout) {
    layout->invalidate();
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* nested = layout->itemAt(i)->layout())
            InvalidateAll(nested);
}

}  // namespace

TFrmSelectDisky::TFrmSelectDisky(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmSelectDisky"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Výběr disků"));

    Panel7 = new QFrame(this);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel7->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel7->setLineWidth(2);
    txt_DriveList = new QLabel(Panel7);
    txt_DriveList->setObjectName(QStringLiteral("txt_DriveList"));
    txt_DriveList->setTextFormat(Qt::PlainText);
    lb_Drive = new QListWidget(Panel7);
    lb_Drive->setObjectName(QStringLiteral("lb_Drive"));
    lb_Drive->setMinimumSize(129, 161);
    lb_Drive->setUniformItemSizes(true);
    txt_DriveList->setBuddy(lb_Drive);
    btn_LocalDrive = MakeButton(Panel7, "btn_LocalDrive");
    btn_AllDrive = MakeButton(Panel7, "btn_AllDrive");
    btn_ClearDrive = MakeButton(Panel7, "btn_ClearDrive");
    btn_OK = MakeButton(Panel7, "btn_OK");
    btn_Cancel = MakeButton(Panel7, "btn_Cancel");

    auto* listColumn = new QVBoxLayout;
    listColumn->setSpacing(3);
    listColumn->addWidget(txt_DriveList);
    listColumn->addWidget(lb_Drive, 1);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(1);
    buttons->addSpacing(txt_DriveList->sizeHint().height() + 5);
    buttons->addWidget(btn_LocalDrive);
    buttons->addWidget(btn_AllDrive);
    buttons->addWidget(btn_ClearDrive);
    buttons->addStretch(1);
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);
    auto* inner = new QHBoxLayout(Panel7);
    inner->setContentsMargins(14, 14, 10, 12);
    inner->setSpacing(10);
    inner->addLayout(listColumn, 1);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Panel7);

    connect(lb_Drive, &QListWidget::itemClicked, this, [this] { lb_DriveClick(); });
    connect(lb_Drive, &QListWidget::currentRowChanged, this, [this] { lb_DriveClick(); });
    connect(lb_Drive, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // A tick set by the user (with the mouse or the space bar) counts as a click.
        if (!settingTicks_ && item->checkState() == Qt::Checked)
            lb_DriveClick();
    });
    connect(btn_LocalDrive, &QPushButton::clicked, this, [this] { btn_LocalDriveClick(); });
    connect(btn_AllDrive, &QPushButton::clicked, this, [this] { btn_AllDriveClick(); });
    connect(btn_ClearDrive, &QPushButton::clicked, this, [this] { btn_ClearDriveClick(); });
    connect(btn_OK, &QPushButton::clicked, this, [this] { btn_OKClick(); });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });

    FormCreate();
}

std::string TFrmSelectDisky::ItemText(const DriveInfo& drive) {
    if (!drive.Letter)
        return "[" + drive.Root + "] " + drive.Label.value_or(std::string());
    const std::string letter(1, drive.Letter);
    if (drive.Letter == 'A')
        return "[A] Disk 3.5\"";
    if (drive.Letter == 'B')
        return "[B]";
    if (drive.Kind == DriveInfo::Type::CdRom)
        return "[" + letter + "] CD Rom";
    return "[" + letter + "] " + drive.Label.value_or(std::string());
}

void TFrmSelectDisky::FormCreate() {
    drives_ = App().Desktop->ListDrives(DriveProbe::Listing);
    settingTicks_ = true;
    for (const DriveInfo& drive : drives_) {
        auto* item = new QListWidgetItem(TrackListModel::Display(ItemText(drive)), lb_Drive);
        item->setCheckState(Qt::Unchecked);
        // Floppy and optical drives are not read on opening, so they stay open to a tick; any
        // other drive whose volume cannot be read is shown greyed.
        const bool enabled = drive.Letter
                                 ? drive.Letter < 'C' || drive.Kind == DriveInfo::Type::CdRom ||
                                       drive.Label.has_value()
                                 : drive.Label.has_value();
        if (!enabled)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    settingTicks_ = false;
    ApplyLanguage();
}

void TFrmSelectDisky::ApplyLanguage() {
    LanguageFile lang;
    auto text = [&lang](const char* key, const QString& defaultText) {
        return lang.Text("DriveForm", key, defaultText);
    };
    setWindowTitle(text("Caption", QStringLiteral("Výběr disků")));
    txt_DriveList->setText(text("ListDrive", QStringLiteral("Seznam &dostupných disků")));
    btn_LocalDrive->setText(text("LocalDrive", QStringLiteral("&Lokální disky")));
    btn_AllDrive->setText(text("AllDrive", QStringLiteral("&Všechny disky")));
    btn_ClearDrive->setText(text("NoneDrive", QStringLiteral("&Zrušit vše")));
    btn_Cancel->setText(text("Cancel", QStringLiteral("&Storno")));
    btn_OK->setText(text("Apply", QStringLiteral("&OK")));
    // The size follows the texts, which a language change may make longer.
    InvalidateAll(Panel7->layout());
    setFixedSize(Panel7->sizeHint().expandedTo(QSize(305, 206)));
}

bool TFrmSelectDisky::IsTicked(int row) const {
    return lb_Drive->item(row)->checkState() == Qt::Checked;
}

void TFrmSelectDisky::SetTicked(int row, bool ticked) {
    settingTicks_ = true;
    lb_Drive->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    settingTicks_ = false;
}

void TFrmSelectDisky::lb_DriveClick() {
    btn_ClearDrive->setEnabled(true);
}

void TFrmSelectDisky::btn_LocalDriveClick() {
    const std::vector<DriveInfo> now = App().Desktop->ListDrives(DriveProbe::Types);
    for (int row = 0; row < lb_Drive->count(); ++row) {
        const DriveInfo* drive = Find(now, drives_[static_cast<size_t>(row)].Root);
        SetTicked(row, drive && drive->Kind == DriveInfo::Type::Fixed);
    }
    btn_ClearDrive->setEnabled(true);
}

void TFrmSelectDisky::btn_AllDriveClick() {
    const std::vector<DriveInfo> now = App().Desktop->ListDrives(DriveProbe::Volumes);
    for (int row = 0; row < lb_Drive->count(); ++row) {
        const DriveInfo* drive = Find(now, drives_[static_cast<size_t>(row)].Root);
        if (drive && drive->Label)
            SetTicked(row, true);
    }
    btn_ClearDrive->setEnabled(true);
}

void TFrmSelectDisky::btn_ClearDriveClick() {
    for (int row = 0; row < lb_Drive->count(); ++row)
        SetTicked(row, false);
    btn_ClearDrive->setEnabled(false);
}

void TFrmSelectDisky::btn_OKClick() {
    DriveText.clear();
    for (int row = 0; row < lb_Drive->count(); ++row)
        if (IsTicked(row))
            DriveText += (DriveText.empty() ? "" : "; ") + drives_[static_cast<size_t>(row)].Root;
    Accepted = true;
    accept();
}

void TFrmSelectDisky::btn_CancelClick() {
    Accepted = false;
    reject();
}
