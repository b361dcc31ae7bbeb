// The search window's controls: built, laid out and connected to their handlers.
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "search/SearchLayout.h"
#include "search/TrackListModel.h"
#include "search/TrackListView.h"
#include "search/USearchFile.h"
#include "tracks/FileKinds.h"
#include "ui/ThemeColours.h"
#include "ui/Widgets.h"

namespace {

constexpr int kSettingColumnWidth = 351;
constexpr int kListColumnMinimumWidth = 241;
constexpr int kButtonHeight = 25;

}  // namespace

void TFrmSearchFile::BuildControls() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildListColumn(), 1);
    layout->addWidget(BuildSettingColumn());
    BuildMenu();
    setAcceptDrops(true);
    SetTabOrder();
    ConnectHandlers();
}

// Left column: the list with its label, the note on what the last addition left out, and the
// list's buttons.
QFrame* TFrmSearchFile::BuildListColumn() {
    pl_FileList = Named(new QFrame(this), "pl_FileList");
    Panel2 = Named(new QFrame(pl_FileList), "Panel2");
    txt_FileList = MakeBoldLabel(Panel2, "txt_FileList");
    auto* panel2Layout = new QHBoxLayout(Panel2);
    panel2Layout->setContentsMargins(12, 2, 7, 2);
    panel2Layout->addWidget(txt_FileList);
    Panel2->setMinimumHeight(19);

    txt_ListNote = MakePlainLabel(pl_FileList, "txt_ListNote");
    txt_ListNote->setWordWrap(true);
    txt_ListNote->setContentsMargins(12, 0, 7, 4);
    txt_ListNote->hide();
    // The places the last search could not read. It never widens the window: the places it
    // names are shortened, and the note wraps between them.
    txt_NotRead = MakePlainLabel(pl_FileList, "txt_NotRead");
    txt_NotRead->setWordWrap(true);
    txt_NotRead->setContentsMargins(12, 0, 7, 4);
    txt_NotRead->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PaintAccent(txt_NotRead, QColor(128, 0, 0), QPalette::Window);
    txt_NotRead->hide();

    list_ = new TrackListEditor(this);
    connect(list_, &TrackListEditor::BusyChanged, this, &TFrmSearchFile::ListBusyChanged);
    connect(list_, &TrackListEditor::RepeatsCounted, this, &TFrmSearchFile::RepeatsCounted);
    lb_FileList = Named(new TrackListView(pl_FileList), "lb_FileList");
    lb_FileList->SetTrackList(list_->Model());
    lb_FileList->setContextMenuPolicy(Qt::CustomContextMenu);
    // A few lines stay visible however small the window gets.
    lb_FileList->setMinimumHeight(5 * lb_FileList->RowHeight());
    auto* listRow = new QHBoxLayout;
    listRow->setContentsMargins(7, 0, 7, 0);
    listRow->addWidget(lb_FileList);

    Panel1 = Named(new QFrame(pl_FileList), "Panel1");
    btn_LoadList = Named(new QPushButton(Panel1), "btn_LoadList");
    btn_Save = Named(new QPushButton(Panel1), "btn_Save");
    btn_ClearFileList = Named(new QPushButton(Panel1), "btn_ClearFileList");
    btn_LoadList->setEnabled(false);
    const int buttonHeight = std::max(kButtonHeight, btn_Save->sizeHint().height());
    Panel1->setFixedHeight(2 * buttonHeight + 10);
    // The list column keeps at least its designed width, so that the load and save buttons
    // show their texts also in a tiled or restored window.
    Panel1->setMinimumWidth(kListColumnMinimumWidth);
    Panel1->installEventFilter(this);

    auto* leftLayout = new QVBoxLayout(pl_FileList);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(Panel2);
    leftLayout->addWidget(txt_ListNote);
    leftLayout->addWidget(txt_NotRead);
    leftLayout->addLayout(listRow, 1);
    leftLayout->addWidget(Panel1);
    return pl_FileList;
}

TitledFrame* TFrmSearchFile::BuildKindFrame() {
    txt_SearchFileSetting = MakeBoldLabel(this, "txt_SearchFileSetting");
    auto* kinds = new TitledFrame(pl_SearchSetting, "Bevel1", txt_SearchFileSetting);
    // The kinds stand close, so that the window fits a small screen and the main window's
    // first size.
    kinds->Body()->setSpacing(0);
    for (const FileKindInfo& info : FileKinds()) {
        auto* box = Named(new QCheckBox(kinds), info.ControlName);
        kindBoxes_.push_back(box);
        kinds->Body()->addWidget(box);
    }
    return kinds;
}

TitledFrame* TFrmSearchFile::BuildPlaceFrame() {
    txt_PathSearch = MakeBoldLabel(this, "txt_PathSearch");
    auto* place = new TitledFrame(pl_SearchSetting, "Bevel2", txt_PathSearch);
    ed_DiskSearchLabel = MakePlainLabel(place, "ed_DiskSearchLabel");
    ed_DiskSearch = Named(new QLineEdit(place), "ed_DiskSearch");
    btn_SelectDrive = MakeEllipsisButton(place, "btn_SelectDrive");
    ed_PathSearchLabel = MakePlainLabel(place, "ed_PathSearchLabel");
    ed_PathSearch = Named(new QLineEdit(place), "ed_PathSearch");
    btn_SearchDir = MakeEllipsisButton(place, "btn_SearchDir");
    ed_DiskSearchLabel->setBuddy(ed_DiskSearch);
    ed_PathSearchLabel->setBuddy(ed_PathSearch);
    for (QToolButton* button : {btn_SelectDrive, btn_SearchDir})
        button->setFixedHeight(ed_DiskSearch->sizeHint().height());
    place->Body()->setSpacing(10);
    place->Body()->addLayout(LabelledField(ed_DiskSearchLabel, ed_DiskSearch, btn_SelectDrive));
    place->Body()->addLayout(LabelledField(ed_PathSearchLabel, ed_PathSearch, btn_SearchDir));
    // Paths dropped on a field go to the window, not into the field as text.
    for (QLineEdit* field : {ed_DiskSearch, ed_PathSearch})
        field->installEventFilter(this);
    return place;
}

// Right column: what to look for and where, the search button with the progress labels below
// it, and the close button.
QFrame* TFrmSearchFile::BuildSettingColumn() {
    pl_SearchSetting = Named(new QFrame(this), "pl_SearchSetting");
    pl_SearchSetting->setMinimumWidth(kSettingColumnWidth);
    pl_SearchSetting->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    TitledFrame* kinds = BuildKindFrame();
    TitledFrame* place = BuildPlaceFrame();

    btn_Search = Named(new QPushButton(pl_SearchSetting), "btn_Search");
    btn_Search->setMinimumHeight(kButtonHeight);
    txt_CurrentSearchPath = MakeBoldLabel(pl_SearchSetting, "txt_CurrentSearchPath");
    txt_ProcessSearchDirectory = MakePlainLabel(pl_SearchSetting, "txt_ProcessSearchDirectory");
    // The progress label keeps its width whatever it shows; long folders are shortened.
    txt_ProcessSearchDirectory->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    txt_ProcessSearchDirectory->setMinimumWidth(0);
    PaintAccent(txt_ProcessSearchDirectory, QColor(0, 0, 128), QPalette::Window);
    // The labels keep their place while hidden, so nothing moves when a search starts.
    for (QLabel* label : {txt_CurrentSearchPath, txt_ProcessSearchDirectory}) {
        label->hide();
        QSizePolicy policy = label->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        label->setSizePolicy(policy);
    }

    auto* pl_Close = Named(new QFrame(pl_SearchSetting), "pl_Close");
    btn_Close = Named(new QPushButton(pl_Close), "btn_Close");
    btn_Close->setMinimumHeight(kButtonHeight);
    auto* closeLayout = new QHBoxLayout(pl_Close);
    closeLayout->setContentsMargins(3, 4, 0, 7);
    closeLayout->addWidget(btn_Close);

    auto* rightLayout = new QVBoxLayout(pl_SearchSetting);
    rightLayout->setContentsMargins(19, 10, 19, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(kinds);
    rightLayout->addSpacing(10);
    rightLayout->addWidget(place);
    rightLayout->addSpacing(8);
    rightLayout->addWidget(btn_Search);
    rightLayout->addSpacing(6);
    // "Searching ..." and the folder it reads share a line.
    auto* progress = new QHBoxLayout;
    progress->setSpacing(6);
    progress->addWidget(txt_CurrentSearchPath);
    progress->addWidget(txt_ProcessSearchDirectory, 1);
    rightLayout->addLayout(progress);
    rightLayout->addStretch(1);
    rightLayout->addWidget(pl_Close);
    return pl_SearchSetting;
}

// The context menu of the list; its shortcuts work anywhere in this window.
void TFrmSearchFile::BuildMenu() {
    menu_ListFile = Named(new QMenu(this), "menu_ListFile");
    // Update list says what it does, and so why it waits for a first search.
    menu_ListFile->setToolTipsVisible(true);
    pop_Add = Named(new QAction(this), "pop_Add");
    pop_Add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    pop_Delete = Named(new QAction(this), "pop_Delete");
    pop_Delete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    pop_Delete->setEnabled(false);
    pop_Save = Named(new QAction(this), "pop_Save");
    pop_Save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    pop_RemoveMissing = Named(new QAction(this), "pop_RemoveMissing");
    pop_RemoveMissing->setEnabled(false);
    pop_Update = Named(new QAction(this), "pop_Update");
    pop_Update->setShortcut(QKeySequence(Qt::Key_F5));
    pop_Update->setEnabled(false);
    menu_ListFile->addAction(pop_Add);
    menu_ListFile->addAction(pop_Delete);
    menu_ListFile->addAction(pop_RemoveMissing);
    menu_ListFile->addSeparator()->setObjectName(QStringLiteral("N1"));
    menu_ListFile->addAction(pop_Update);
    menu_ListFile->addAction(pop_Save);
    for (QAction* action : {pop_Add, pop_Delete, pop_RemoveMissing, pop_Update, pop_Save}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
}

void TFrmSearchFile::ConnectHandlers() {
    // Delete in the list removes the selected lines, as Ctrl+Del does anywhere in the window.
    auto* deleteKey =
        new QShortcut(QKeySequence::Delete, lb_FileList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        if (pop_Delete->isEnabled())
            pop_DeleteClick();
    });
    // Enter in a place field starts the search.
    for (QLineEdit* field : {ed_DiskSearch, ed_PathSearch}) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (!Searching())
                btn_SearchClick();
        });
    }
    connect(lb_FileList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        menu_ListFile->popup(lb_FileList->viewport()->mapToGlobal(at));
    });
    connect(btn_Search, &QPushButton::clicked, this, [this] { btn_SearchClick(); });
    connect(btn_SelectDrive, &QToolButton::clicked, this, [this] { btn_SelectDriveClick(); });
    connect(btn_SearchDir, &QToolButton::clicked, this, [this] { btn_SearchDirClick(); });
    connect(btn_LoadList, &QPushButton::clicked, this, [this] { btn_LoadListClick(); });
    connect(btn_Save, &QPushButton::clicked, this, [this] { btn_SaveClick(); });
    connect(btn_ClearFileList, &QPushButton::clicked, this, [this] { btn_ClearFileListClick(); });
    connect(btn_Close, &QPushButton::clicked, this, [this] { btn_CloseClick(); });
    connect(pop_Add, &QAction::triggered, this, [this] { pop_AddClick(); });
    connect(pop_Delete, &QAction::triggered, this, [this] { pop_DeleteClick(); });
    connect(pop_Save, &QAction::triggered, this, [this] { pop_SaveClick(); });
    connect(pop_RemoveMissing, &QAction::triggered, this, [this] { pop_RemoveMissingClick(); });
    connect(pop_Update, &QAction::triggered, this, [this] { pop_UpdateClick(); });
}

void TFrmSearchFile::SetTabOrder() {
    // Down the list column, then down the settings column.
    std::vector<QWidget*> order = {lb_FileList, btn_LoadList, btn_Save, btn_ClearFileList};
    order.insert(order.end(), kindBoxes_.begin(), kindBoxes_.end());
    order.insert(order.end(), {ed_DiskSearch, btn_SelectDrive, ed_PathSearch, btn_SearchDir,
                               btn_Search, btn_Close});
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Load and save share the panel's width: it is at least twice as wide as the wider of the two
// needs for its text in the style in use.
void TFrmSearchFile::FitListButtons() {
    const int buttons =
        std::max(btn_LoadList->minimumSizeHint().width(), btn_Save->minimumSizeHint().width());
    Panel1->setMinimumWidth(std::max(kListColumnMinimumWidth, 2 * buttons + 13));
}

void TFrmSearchFile::FormResize() {
    // The clear button spans the panel; load and save share its width half and half.
    const int height = std::max(kButtonHeight, btn_Save->sizeHint().height());
    const int clearWidth = std::max(0, Panel1->width() - 12);
    btn_ClearFileList->setGeometry(5, 5 + height + 1, clearWidth, height);
    const int half = clearWidth / 2;
    btn_LoadList->setGeometry(6, 5, half, height);
    btn_Save->setGeometry(btn_LoadList->x() + half + 1, 5, half, height);
}
