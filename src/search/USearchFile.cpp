#include "search/USearchFile.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/Guard.h"
#include "ui/ProgramState.h"
#include "files/FileIo.h"
#include "files/IniFile.h"
#include "files/TextLines.h"
#include "ui/LanguageFile.h"
#include "ui/PlainText.h"
#include "platform/Platform.h"
#include "scan/OpenFilter.h"
#include "scan/SearchText.h"
#include "search/SelectDisky.h"
#include "search/TrackListModel.h"
#include "search/TrackListView.h"
#include "search/UZUNRBrowseDirectory.h"

// ---------------------------------------------------------------------------------------------
// The worker

TMyThread::TMyThread(std::string startFolder, std::optional<std::vector<std::string>> roots,
                     SearchKinds kinds)
    : startFolder_(std::move(startFolder)), roots_(std::move(roots)), kinds_(kinds) {}

TMyThread::~TMyThread() {
    StopRequested = true;
    wait();
}

void TMyThread::run() {
    LowerCurrentThreadPriority();
    pending_ = std::make_shared<SearchBatch>();
    lastHandOver_ = std::chrono::steady_clock::now();

    FolderScanner::Events events;
    events.FolderEntered = [this](const std::string& folder) {
        pending_->LastFolder = folder;
        HandOverIfDue();
    };
    events.FileFound = [this](const std::string& file) {
        pending_->Files.push_back(file);
        HandOverIfDue();
    };
    events.Progress = [this] { HandOverIfDue(); };

    FolderScanner scanner(kinds_, std::move(events), &StopRequested);
    if (roots_)
        scanner.ScanRoots(*roots_);
    else
        scanner.ScanRoot(startFolder_);
    HandOver();
    foundCount_ = scanner.FoundCount();
    pending_.reset();
}

void TMyThread::HandOverIfDue() {
    auto now = std::chrono::steady_clock::now();
    if (now - lastHandOver_ < kBatchInterval)
        return;
    lastHandOver_ = now;
    HandOver();
}

void TMyThread::HandOver() {
    if (pending_->Files.empty() && !pending_->LastFolder)
        return;
    Q_EMIT BatchReady(std::move(pending_));
    pending_ = std::make_shared<SearchBatch>();
}

// ---------------------------------------------------------------------------------------------
// Layout helpers

namespace {

constexpr int kSettingColumnWidth = 351;
constexpr int kListColumnMinimumWidth = 241;
constexpr int kButtonHeight = 25;
const QString kQuestionCaption = QStringLiteral("Information");
const QString kMessageCaption = QStringLiteral("Korvalen");

QLabel* MakeLabel(QWidget* parent, const char* name, bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A frame whose bold title stands on its top line, as group titles did in classic dialogs.
class TitledFrame : public QWidget {
public:
    TitledFrame(QWidget* parent, const char* frameName, QLabel* title)
        : QWidget(parent), title_(title) {
        frame_ = Named(new QFrame(this), frameName);
        frame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
        title_->setParent(this);
        title_->setAutoFillBackground(true);
        title_->setContentsMargins(3, 0, 3, 0);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, TitleHeight() / 2, 0, 0);
        outer->addWidget(frame_);
        body_ = new QVBoxLayout(frame_);
        body_->setContentsMargins(13, TitleHeight() / 2 + 6, 9, 8);
        title_->raise();
    }

    QVBoxLayout* Body() const { return body_; }

    QSize minimumSizeHint() const override {
        QSize size = QWidget::minimumSizeHint();
        return size.expandedTo(QSize(title_->sizeHint().width() + 16, 0));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        PlaceTitle();
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            PlaceTitle();
        return QWidget::event(event);
    }

private:
    int TitleHeight() const { return title_->sizeHint().height(); }
    void PlaceTitle() {
        QSize titleSize = title_->sizeHint();
        title_->setGeometry(8, 0, std::min(titleSize.width(), width() - 16), titleSize.height());
    }

    QLabel* title_;
    QFrame* frame_;
    QVBoxLayout* body_;
};

// A field with its label above it and a "..." button beside it.
QVBoxLayout* LabelledField(QLabel* label, QLineEdit* edit, QToolButton* button) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(edit, 1);
    row->addWidget(button);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(label);
    column->addLayout(row);
    return column;
}

QToolButton* MakeEllipsisButton(QWidget* parent, const char* name) {
    auto* button = Named(new QToolButton(parent), name);
    button->setText(QStringLiteral("..."));
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    button->setAutoRaise(true);
    button->setFixedWidth(23);
    return button;
}

// Where the pickers open before the user has chosen anything: the system drive's root on
// Windows, the home folder where there are no drive letters.
std::string DefaultStartFolder() {
    if (kPathSeparator == '\\')
        return "c:\\";
    return QFile::encodeName(QDir::homePath()).toStdString() + kPathSeparator;
}

std::string FieldBytes(const QLineEdit* field, const std::string& remembered) {
    const QString text = field->text();
    if (!remembered.empty() && text == TrackListModel::Display(remembered))
        return remembered;
    return QFile::encodeName(text).toStdString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window

TFrmSearchFile::TFrmSearchFile(QWidget* owner) : MdiChildForm(owner) {
    setObjectName(QStringLiteral("FrmSearchFile"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Vyhledání hudebních souborů"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/search.svg")));
    BuildControls();
    resize(600, 460);
    FormCreate();
}

TFrmSearchFile::~TFrmSearchFile() {
    StopAndWaitForWorkers();
    if (App().FrmSearchFile == this)
        App().FrmSearchFile = nullptr;
}

void TFrmSearchFile::BuildControls() {
    // Left column: the list with its label and its buttons.
    pl_FileList = Named(new QFrame(this), "pl_FileList");
    Panel2 = Named(new QFrame(pl_FileList), "Panel2");
    txt_FileList = MakeLabel(Panel2, "txt_FileList", true);
    auto* panel2Layout = new QHBoxLayout(Panel2);
    panel2Layout->setContentsMargins(12, 2, 7, 2);
    panel2Layout->addWidget(txt_FileList);
    Panel2->setMinimumHeight(19);

    model_ = new TrackListModel(this);
    lb_FileList = Named(new TrackListView(pl_FileList), "lb_FileList");
    lb_FileList->SetTrackList(model_);
    lb_FileList->setContextMenuPolicy(Qt::CustomContextMenu);
    // A few lines stay visible however small the window gets.
    lb_FileList->setMinimumHeight(5 * lb_FileList->verticalHeader()->defaultSectionSize());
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
    leftLayout->addLayout(listRow, 1);
    leftLayout->addWidget(Panel1);

    // Right column: what to look for and where.
    pl_SearchSetting = Named(new QFrame(this), "pl_SearchSetting");
    pl_SearchSetting->setMinimumWidth(kSettingColumnWidth);
    pl_SearchSetting->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    txt_SearchFileSetting = MakeLabel(this, "txt_SearchFileSetting", true);
    auto* kinds = new TitledFrame(pl_SearchSetting, "Bevel1", txt_SearchFileSetting);
    cb_MP3 = Named(new QCheckBox(kinds), "cb_MP3");
    cb_Wav = Named(new QCheckBox(kinds), "cb_Wav");
    cb_WMA = Named(new QCheckBox(kinds), "cb_WMA");
    cb_MIDI = Named(new QCheckBox(kinds), "cb_MIDI");
    cb_CDA = Named(new QCheckBox(kinds), "cb_CDA");
    kinds->Body()->setSpacing(7);
    for (QCheckBox* box : {cb_MP3, cb_Wav, cb_WMA, cb_MIDI, cb_CDA})
        kinds->Body()->addWidget(box);

    txt_PathSearch = MakeLabel(this, "txt_PathSearch", true);
    auto* place = new TitledFrame(pl_SearchSetting, "Bevel2", txt_PathSearch);
    ed_DiskSearchLabel = MakeLabel(place, "ed_DiskSearchLabel", false);
    ed_DiskSearch = Named(new QLineEdit(place), "ed_DiskSearch");
    btn_SelectDrive = MakeEllipsisButton(place, "btn_SelectDrive");
    ed_PathSearchLabel = MakeLabel(place, "ed_PathSearchLabel", false);
    ed_PathSearch = Named(new QLineEdit(place), "ed_PathSearch");
    btn_SearchDir = MakeEllipsisButton(place, "btn_SearchDir");
    ed_DiskSearchLabel->setBuddy(ed_DiskSearch);
    ed_PathSearchLabel->setBuddy(ed_PathSearch);
    for (QToolButton* button : {btn_SelectDrive, btn_SearchDir})
        button->setFixedHeight(ed_DiskSearch->sizeHint().height());
    place->Body()->setSpacing(10);
    place->Body()->addLayout(LabelledField(ed_DiskSearchLabel, ed_DiskSearch, btn_SelectDrive));
    place->Body()->addLayout(LabelledField(ed_PathSearchLabel, ed_PathSearch, btn_SearchDir));

    btn_Search = Named(new QPushButton(pl_SearchSetting), "btn_Search");
    btn_Search->setMinimumHeight(kButtonHeight);
    txt_CurrentSearchPath = MakeLabel(pl_SearchSetting, "txt_CurrentSearchPath", true);
    txt_ProcessSearchDirectory = MakeLabel(pl_SearchSetting, "txt_ProcessSearchDirectory", false);
    // The progress label keeps its width whatever it shows; long folders are shortened.
    txt_ProcessSearchDirectory->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    txt_ProcessSearchDirectory->setMinimumWidth(0);
    QPalette navy = txt_ProcessSearchDirectory->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    txt_ProcessSearchDirectory->setPalette(navy);
    txt_CurrentSearchPath->hide();
    txt_ProcessSearchDirectory->hide();
    // The labels keep their place while hidden, so nothing moves when a search starts.
    for (QLabel* label : {txt_CurrentSearchPath, txt_ProcessSearchDirectory}) {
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
    rightLayout->addSpacing(11);
    rightLayout->addWidget(btn_Search);
    rightLayout->addSpacing(9);
    rightLayout->addWidget(txt_CurrentSearchPath);
    rightLayout->addSpacing(4);
    rightLayout->addWidget(txt_ProcessSearchDirectory);
    rightLayout->addStretch(1);
    rightLayout->addWidget(pl_Close);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pl_FileList, 1);
    layout->addWidget(pl_SearchSetting);

    // The context menu of the list; its shortcuts work anywhere in this window.
    menu_ListFile = Named(new QMenu(this), "menu_ListFile");
    pop_Add = Named(new QAction(this), "pop_Add");
    pop_Add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    pop_Delete = Named(new QAction(this), "pop_Delete");
    pop_Delete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    pop_Delete->setEnabled(false);
    pop_Save = Named(new QAction(this), "pop_Save");
    pop_Save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    menu_ListFile->addAction(pop_Add);
    menu_ListFile->addAction(pop_Delete);
    menu_ListFile->addSeparator()->setObjectName(QStringLiteral("N1"));
    menu_ListFile->addAction(pop_Save);
    for (QAction* action : {pop_Add, pop_Delete, pop_Save}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }

    // Delete in the list removes the selected line, as Ctrl+Del does anywhere in the window.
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
        // Paths dropped on a field go to the window, not into the field as text.
        field->installEventFilter(this);
    }
    setAcceptDrops(true);
    SetTabOrder();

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
}

void TFrmSearchFile::SetTabOrder() {
    // Down the list column, then down the settings column.
    const std::initializer_list<QWidget*> order = {
        lb_FileList,   btn_LoadList, btn_Save, btn_ClearFileList, cb_MP3,          cb_Wav,
        cb_WMA,        cb_MIDI,      cb_CDA,   ed_DiskSearch,     btn_SelectDrive, ed_PathSearch,
        btn_SearchDir, btn_Search,   btn_Close};
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

void TFrmSearchFile::FormCreate() {
    ApplyLanguage();
    BrowseDirectory = std::make_unique<TZUNRBrowseDirectory>(this);
    BrowseDirectory->InitialDirectory = DefaultStartFolder();
    BrowseDirectory->Caption = DirectoryCaptionText;
    btn_LoadList->setEnabled(FileExists(App().TrackListFileName()));
    LoadFilterSettings();
    LoadSearchPlaces();
    ListModified = false;
}

void TFrmSearchFile::ApplyLanguage() {
    LanguageFile lang;
    auto text = [&lang](const char* key, const QString& defaultText) {
        return lang.Text("SearchForm", key, defaultText);
    };
    btn_Close->setText(text("btn_Close", QStringLiteral("Zavřít okno")));
    btn_ClearFileList->setText(text("btn_ClearList", QStringLiteral("Vymazat seznam")));
    btn_Save->setText(text("btn_SaveList", QStringLiteral("Uložit seznam")));
    pop_Save->setText(text("btn_SaveList", QStringLiteral("Uložit seznam")));
    pop_Add->setText(text("AddFileToList", QStringLiteral("Přidat soubor do seznamu")));
    pop_Delete->setText(text("RemoveFileFromList", QStringLiteral("Odstranit vybraný soubor")));
    btn_Search->setText(text("btn_Search", QStringLiteral("Spustit hledání")));
    btn_LoadList->setText(text("buttonLoad", QStringLiteral("Nahraj seznam")));
    txt_FileList->setText(text("ListFile", QStringLiteral("Seznam souborů")));
    txt_SearchFileSetting->setText(text("SearchFile", QStringLiteral("Vyhledávat tyto soubory")));
    cb_MP3->setText(text("SearchMPEG", QStringLiteral("MPEG Audio File")) +
                    QStringLiteral(" (*.MP3 *.MP2 *.MP1)"));
    cb_Wav->setText(text("SearchWav", QStringLiteral("Windows Wave Form")) +
                    QStringLiteral(" (*.WAV)"));
    cb_WMA->setText(text("SearchWMA", QStringLiteral("Windows Media Audio File")) +
                    QStringLiteral(" (*.WMA)"));
    cb_MIDI->setText(text("SearchMID", QStringLiteral("Standard MIDI")) +
                     QStringLiteral(" (*.MID)"));
    cb_CDA->setText(text("SearchCDA", QStringLiteral("CDA Audio Track")) +
                    QStringLiteral(" (*.CDA)"));
    txt_PathSearch->setText(
        text("LocalPath", QStringLiteral("Určení místa hledání hudebních souborů")));
    ed_DiskSearchLabel->setText(text("LocalDrive", QStringLiteral("Hledat na těchto discích")));
    ed_PathSearchLabel->setText(text("LocalDirectory", QStringLiteral("Hledat v tomto adresáři")));
    SetPlainToolTip(btn_SelectDrive,
                    text("HintSearchDrive", QStringLiteral("Umožní výběr disků pro vyhledávání")));
    SetPlainToolTip(btn_SearchDir, text("HintSearchDirectory",
                                        QStringLiteral("Umožní výběr adresáře pro vyhledávání")));
    TitleText = text("FormCaption", QStringLiteral("Vyhledávání hudebních souborů"));
    NotSaveListText =
        text("NotSaveList", QStringLiteral("Seznam souborů není uložen. Chcete jej uložit?"));
    txt_CurrentSearchPath->setText(text("CurrentSearchPath", QStringLiteral("Prohledávám ...")));
    CancelSearchText = text("CancelSearch", QStringLiteral("Přerušit hledání"));
    DirectoryCaptionText = text("DirectoryCaption", QStringLiteral("Výběr adresáře"));
    NoSearchText =
        text("NoSearch", QStringLiteral("Nelze vyhledávat. Není dokončeno nastavení hledání"));
    ReloadFileListText =
        text("ReloadFileList",
             QStringLiteral("Seznam souborů byl změněn. Přesto jej chcete znovu nahrát?"));

    FolderMissingText = text("FolderMissing", QStringLiteral("Složka %s neexistuje."));
    FolderUnreadableText = text("FolderUnreadable", QStringLiteral("Složku %s nelze číst."));

    StartSearchText = btn_Search->text();
    FileListCaption = txt_FileList->text();
    if (BrowseDirectory)
        BrowseDirectory->Caption = DirectoryCaptionText;
    if (App().FrmSearchFile == this)
        setWindowTitle(TitleText);
    // The drive window, open over this one, takes the new language too.
    if (App().FrmSelectDisky && App().FrmSelectDisky->parentWidget() == this)
        App().FrmSelectDisky->ApplyLanguage();
}

bool TFrmSearchFile::event(QEvent* event) {
    const bool handled = MdiChildForm::event(event);
    // However small the window is made, every control keeps room for its text (also inside
    // the MDI area, where the layout alone sets no minimum).
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        setMinimumSize(layout()->totalMinimumSize());
    return handled;
}

void TFrmSearchFile::showEvent(QShowEvent* event) {
    setWindowTitle(TitleText);
    MdiChildForm::showEvent(event);
}

bool TFrmSearchFile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::Resize)
        FormResize();
    if (watched == ed_DiskSearch || watched == ed_PathSearch) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove:
                if (static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) {
                    dragEnterEvent(static_cast<QDragEnterEvent*>(event));
                    return true;
                }
                break;
            case QEvent::Drop:
                if (static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) {
                    dropEvent(static_cast<QDropEvent*>(event));
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return MdiChildForm::eventFilter(watched, event);
}

namespace {

// The local paths among dropped addresses, as bytes: the address's own bytes, so that a name
// that is not valid UTF-8 arrives as the file system spells it.
std::vector<std::string> DroppedPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        std::string path;
        if (kPathSeparator == '/') {
            const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
            path = QByteArray::fromPercentEncoding(encoded).toStdString();
        } else {
            path = QFile::encodeName(QDir::toNativeSeparators(url.toLocalFile())).toStdString();
        }
        // A folder's address may end in a separator; the search adds its own.
        while (path.size() > 1 && path.back() == kPathSeparator)
            path.pop_back();
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace

void TFrmSearchFile::dragEnterEvent(QDragEnterEvent* event) {
    if (!Searching() && !DroppedPaths(event->mimeData()).empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFrmSearchFile::dropEvent(QDropEvent* event) {
    if (Searching())
        return event->ignore();
    const std::vector<std::string> paths = DroppedPaths(event->mimeData());
    event->acceptProposedAction();
    // Handled after the drop has returned to the source, which may wait for it.
    QMetaObject::invokeMethod(
        this, [this, paths] { AddDroppedPaths(paths); }, Qt::QueuedConnection);
}

void TFrmSearchFile::AddDroppedPaths(const std::vector<std::string>& paths) {
    RunGuarded(this, [this, &paths] {
        if (Searching())
            return;
        const SearchKinds music{SearchKind::Mpeg, SearchKind::Wav, SearchKind::Wma, SearchKind::Mid,
                                SearchKind::Cda};
        std::vector<std::string> files;
        std::vector<std::string> folders;
        for (const std::string& path : paths) {
            if (DirectoryExists(path))
                folders.push_back(path);
            else if (music.Matches(path) && FileExists(path))
                files.push_back(path);
        }
        if (!files.empty()) {
            const int first = model_->Count();
            model_->Append(std::move(files));
            lb_FileList->scrollTo(model_->index(first));
            UpdateListCount();
            ListModified = true;
            pop_Delete->setEnabled(true);
        }
        if (folders.empty())
            return;
        if (!AnyKindTicked()) {
            App().Desktop->ShowMessage(this, kMessageCaption, NoSearchText);
            return;
        }
        StartSearch({}, std::move(folders));
    });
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

// ---------------------------------------------------------------------------------------------
// Settings

void TFrmSearchFile::LoadFilterSettings() {
    IniFile ini(App().SettingsFileName());
    cb_MP3->setChecked(ini.ReadBool("SearchFile", "MPEG", true));
    cb_Wav->setChecked(ini.ReadBool("SearchFile", "WAV", false));
    cb_WMA->setChecked(ini.ReadBool("SearchFile", "WMA", true));
    cb_MIDI->setChecked(ini.ReadBool("SearchFile", "MID", false));
    cb_CDA->setChecked(ini.ReadBool("SearchFile", "CDA", false));
}

void TFrmSearchFile::SaveFilterSettings() {
    IniFile ini(App().SettingsFileName());
    ini.WriteBool("SearchFile", "MPEG", cb_MP3->isChecked());
    ini.WriteBool("SearchFile", "WAV", cb_Wav->isChecked());
    ini.WriteBool("SearchFile", "WMA", cb_WMA->isChecked());
    ini.WriteBool("SearchFile", "MID", cb_MIDI->isChecked());
    ini.WriteBool("SearchFile", "CDA", cb_CDA->isChecked());
    SaveSearchPlaces();
}

namespace {

// Keys of section "SearchFile" for the two place fields and the add-file dialog's folder.
constexpr const char* kDiskSearchKey = "DiskSearch";
constexpr const char* kPathSearchKey = "PathSearch";
constexpr const char* kAddFileFolderKey = "AddFileFolder";

// Writes the value when it differs from what the file holds. A value longer than the file
// can hand back whole is not kept: a cut path would lead somewhere else.
void WriteChanged(IniFile& ini, const char* key, const std::string& value) {
    const std::string kept = value.size() <= IniFile::kMaxValueLength ? value : std::string();
    if (ini.ReadString("SearchFile", key, "") != kept)
        ini.WriteString("SearchFile", key, kept);
}

}  // namespace

void TFrmSearchFile::LoadSearchPlaces() {
    IniFile ini(App().SettingsFileName());
    SetDriveText(ini.ReadString("SearchFile", kDiskSearchKey, ""));
    pathSearchBytes_ = ini.ReadString("SearchFile", kPathSearchKey, "");
    ed_PathSearch->setText(TrackListModel::Display(pathSearchBytes_));
    if (DirectoryExists(pathSearchBytes_))
        BrowseDirectory->InitialDirectory = pathSearchBytes_;
    openDialogFolder_ = ini.ReadString("SearchFile", kAddFileFolderKey, "");
}

void TFrmSearchFile::SaveSearchPlaces() {
    IniFile ini(App().SettingsFileName());
    WriteChanged(ini, kDiskSearchKey, DiskSearchBytes());
    WriteChanged(ini, kPathSearchKey, PathSearchBytes());
    WriteChanged(ini, kAddFileFolderKey, openDialogFolder_);
}

bool TFrmSearchFile::AnyKindTicked() const {
    return !TickedKinds().Empty();
}

SearchKinds TFrmSearchFile::TickedKinds() const {
    SearchKinds kinds;
    if (cb_MP3->isChecked())
        kinds.Add(SearchKind::Mpeg);
    if (cb_Wav->isChecked())
        kinds.Add(SearchKind::Wav);
    if (cb_WMA->isChecked())
        kinds.Add(SearchKind::Wma);
    if (cb_MIDI->isChecked())
        kinds.Add(SearchKind::Mid);
    if (cb_CDA->isChecked())
        kinds.Add(SearchKind::Cda);
    return kinds;
}

// ---------------------------------------------------------------------------------------------
// Search

void TFrmSearchFile::SetSearchControlsEnabled(bool value) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{cb_CDA, cb_MIDI, cb_MP3, cb_Wav, cb_WMA, ed_DiskSearch,
                                         ed_PathSearch, btn_ClearFileList, btn_Save, btn_LoadList})
        control->setEnabled(value);
    pop_Add->setEnabled(value);
    pop_Save->setEnabled(value);
    btn_SearchDir->setEnabled(value);
    btn_SelectDrive->setEnabled(value);
    txt_CurrentSearchPath->setVisible(!value);
    txt_ProcessSearchDirectory->setVisible(!value);
    pop_Delete->setEnabled(value && model_->Count() > 0);
}

void TFrmSearchFile::SearchFinished() {
    SetSearchControlsEnabled(true);
    btn_Search->setText(StartSearchText);
}

std::string TFrmSearchFile::PathSearchBytes() const {
    return FieldBytes(ed_PathSearch, pathSearchBytes_);
}

std::string TFrmSearchFile::DiskSearchBytes() const {
    return FieldBytes(ed_DiskSearch, diskSearchBytes_);
}

void TFrmSearchFile::SetDriveText(const std::string& bytes) {
    diskSearchBytes_ = bytes;
    ed_DiskSearch->setText(TrackListModel::Display(bytes));
}

bool TFrmSearchFile::Searching() const {
    return btn_Search->text() != StartSearchText;
}

void TFrmSearchFile::btn_SearchClick() {
    RunGuarded(this, [this] {
        if (Searching()) {
            // A cancel: the worker winds down on its own; its end still reports its count.
            if (SearchThread)
                SearchThread->StopRequested = true;
            SetSearchControlsEnabled(true);
            btn_Search->setText(StartSearchText);
            return;
        }
        if ((ed_DiskSearch->text().isEmpty() && ed_PathSearch->text().isEmpty()) ||
            !AnyKindTicked()) {
            App().Desktop->ShowMessage(this, kMessageCaption, NoSearchText);
            return;
        }
        const std::string folder = PathSearchBytes();
        if (!folder.empty())
            StartSearch(folder, std::nullopt);
        else
            StartSearch({}, DriveRoots(DiskSearchBytes()));
    });
}

bool TFrmSearchFile::PlacesCanBeRead(const std::string& folder,
                                     const std::vector<std::string>& roots) {
    std::vector<std::string> places = roots;
    places.push_back(folder);
    for (const std::string& place : places) {
        const std::string trimmed = TrimRoot(place);
        if (trimmed.empty())
            continue;  // the walk passes over an empty root
        const FolderAccess access = CheckFolder(trimmed);
        if (access == FolderAccess::Readable)
            continue;
        QString text = access == FolderAccess::Missing ? FolderMissingText : FolderUnreadableText;
        text.replace(QStringLiteral("%s"), TrackListModel::Display(trimmed));
        App().Desktop->ShowError(this, text);
        return false;
    }
    return true;
}

bool TFrmSearchFile::StartSearch(const std::string& folder,
                                 std::optional<std::vector<std::string>> roots) {
    if (!PlacesCanBeRead(folder, roots ? *roots : std::vector<std::string>()))
        return false;
    // A cancelled search still winding down is left behind: from now on its results and
    // its end go nowhere.
    if (SearchThread) {
        SearchThread->StopRequested = true;
        SearchThread = nullptr;
    }
    latestFolder_.reset();
    SetSearchControlsEnabled(false);
    btn_Search->setText(CancelSearchText);
    QPointer<TFrmSearchFile> self(this);
    App().Desktop->ProcessPendingEvents();
    // The search button may have been pressed again (a cancel) while the new state was
    // painted, or the window closed.
    if (!self || btn_Search->text() != CancelSearchText)
        return false;
    StartWorker(new TMyThread(folder, std::move(roots), TickedKinds()));
    ListModified = true;
    return true;
}

void TFrmSearchFile::StartWorker(TMyThread* worker) {
    SearchThread = worker;
    workers_.push_back(worker);
    connect(
        worker, &TMyThread::BatchReady, this,
        [this, worker](const std::shared_ptr<SearchBatch>& batch) { WorkerBatch(worker, batch); },
        Qt::QueuedConnection);
    connect(
        worker, &QThread::finished, this, [this, worker] { SearchTerminated(worker); },
        Qt::QueuedConnection);
    worker->start();
}

void TFrmSearchFile::WorkerBatch(TMyThread* worker, const std::shared_ptr<SearchBatch>& batch) {
    if (worker != SearchThread)
        return;
    if (batch->LastFolder) {
        // Shown once the hand-overs already waiting are handled: when the window falls
        // behind, the folders it has no time to show are never shortened and drawn.
        latestFolder_ = std::move(batch->LastFolder);
        if (!latestFolderQueued_) {
            latestFolderQueued_ = true;
            QMetaObject::invokeMethod(this, &TFrmSearchFile::ShowLatestFolder,
                                      Qt::QueuedConnection);
        }
    }
    if (!batch->Files.empty()) {
        model_->Append(std::move(batch->Files));
        UpdateListCount();
    }
}

void TFrmSearchFile::SearchTerminated(TMyThread* worker) {
    worker->wait();
    const std::int64_t found = worker->FoundCount();
    const bool current = worker == SearchThread;
    std::erase(workers_, worker);
    delete worker;
    if (!current)
        return;  // the end of a replaced search changes nothing
    if (latestFolder_)
        ShowLatestFolder();
    SetListCaptionCount(found);
    SearchFinished();
    SearchThread = nullptr;
}

void TFrmSearchFile::StopAndWaitForWorkers() {
    for (TMyThread* worker : workers_) {
        worker->StopRequested = true;
        disconnect(worker, nullptr, this, nullptr);
    }
    for (TMyThread* worker : workers_) {
        worker->wait();
        delete worker;
    }
    workers_.clear();
    SearchThread = nullptr;
}

void TFrmSearchFile::ShowLatestFolder() {
    latestFolderQueued_ = false;
    if (latestFolder_)
        ShowCurrentFolder(*latestFolder_);
    latestFolder_.reset();
}

void TFrmSearchFile::ShowCurrentFolder(const std::string& folder) {
    const QFontMetrics metrics(txt_ProcessSearchDirectory->font());
    const int limit = txt_ProcessSearchDirectory->contentsRect().width();
    const std::string shown = ShortenPath(folder, limit, [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(TrackListModel::Display(std::string(text)));
    });
    txt_ProcessSearchDirectory->setText(TrackListModel::Display(shown));
}

void TFrmSearchFile::UpdateListCount() {
    SetListCaptionCount(model_->Count());
}

void TFrmSearchFile::SetListCaptionCount(std::int64_t count) {
    txt_FileList->setText(QStringLiteral("%1 [%2]").arg(FileListCaption, QString::number(count)));
}

// ---------------------------------------------------------------------------------------------
// Place of the search

void TFrmSearchFile::btn_SearchDirClick() {
    RunGuarded(this, [this] {
        if (!BrowseDirectory->Execute())
            return;
        ed_DiskSearch->clear();
        diskSearchBytes_.clear();
        pathSearchBytes_ = BrowseDirectory->SelectedDirectory;
        ed_PathSearch->setText(TrackListModel::Display(pathSearchBytes_));
        BrowseDirectory->InitialDirectory = BrowseDirectory->SelectedDirectory;
    });
}

void TFrmSearchFile::btn_SelectDriveClick() {
    // The drive window lets pending events through while it probes the drives; a second
    // press meanwhile must not open a second one.
    if (choosingDrives_ || App().FrmSelectDisky)
        return;
    choosingDrives_ = true;
    QPointer<TFrmSearchFile> self(this);
    RunGuarded(this, [this, &self] {
        struct Release {
            QPointer<TFrmSearchFile>& window;
            ~Release() {
                App().FrmSelectDisky = nullptr;
                if (window)
                    window->choosingDrives_ = false;
            }
        } release{self};
        QPointer<TFrmSelectDisky> dialog = new TFrmSelectDisky(this);
        App().FrmSelectDisky = dialog;
        dialog->exec();
        if (!self || !dialog)
            return;
        if (dialog->Accepted) {
            SetDriveText(dialog->DriveText);
            ed_PathSearch->clear();
            pathSearchBytes_.clear();
        }
        delete dialog;
    });
}

// ---------------------------------------------------------------------------------------------
// The list

int TFrmSearchFile::SelectedRow() const {
    const QModelIndexList rows = lb_FileList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void TFrmSearchFile::btn_LoadListClick() {
    RunGuarded(this, [this] {
        const std::string file = App().TrackListFileName();
        if (!FileExists(file))
            return;
        if (ListModified && !App().Desktop->AskYesNo(this, kQuestionCaption, ReloadFileListText))
            return;
        BusyCursor busy(*App().Desktop);
        std::vector<std::string> lines;
        LoadLinesFromFile(file, lines);
        model_->SetLines(std::move(lines));
        UpdateListCount();
        ListModified = false;
        pop_Delete->setEnabled(true);
    });
}

namespace {

// Saves the list as the track list file; throws FileError when it cannot be written, and the
// window's state then stays as it was.
void SaveList(const TrackListModel& model, bool& listModified, QPushButton* loadButton) {
    if (model.Count() == 0)
        return;
    BusyCursor busy(*App().Desktop);
    SaveLinesToFile(App().TrackListFileName(), model.Lines());
    listModified = false;
    loadButton->setEnabled(true);
}

}  // namespace

void TFrmSearchFile::btn_SaveClick() {
    RunGuarded(this, [this] { SaveList(*model_, ListModified, btn_LoadList); });
}

void TFrmSearchFile::pop_SaveClick() {
    btn_SaveClick();
}

void TFrmSearchFile::btn_ClearFileListClick() {
    RunGuarded(this, [this] {
        model_->Clear();
        txt_FileList->setText(FileListCaption);
        pop_Delete->setEnabled(false);
    });
}

void TFrmSearchFile::pop_AddClick() {
    RunGuarded(this, [this] {
        const QString filter = QString::fromUtf8(ToQtFilter(KindsOpenFilter(TickedKinds())));
        if (openDialogFolder_.empty())
            openDialogFolder_ = DefaultStartFolder();
        std::optional<std::string> chosen =
            App().Desktop->ChooseFileToOpen(this, QString(), openDialogFolder_, filter);
        if (!chosen)
            return;
        openDialogFolder_ = FolderOf(*chosen);
        model_->Insert(SelectedRow() + 1, *chosen);
        UpdateListCount();
        ListModified = true;
        pop_Delete->setEnabled(true);
    });
}

void TFrmSearchFile::pop_DeleteClick() {
    RunGuarded(this, [this] {
        const int row = SelectedRow();
        if (row < 0)
            return;
        model_->Remove(row);
        ListModified = true;
        pop_Delete->setEnabled(model_->Count() > 0);
        UpdateListCount();
    });
}

// ---------------------------------------------------------------------------------------------
// Closing

bool TFrmSearchFile::FormCloseQuery() {
    if (!ListModified)
        return true;
    if (!App().Desktop->AskYesNo(this, kQuestionCaption, NotSaveListText))
        return true;
    return RunGuarded(this, [this] { SaveList(*model_, ListModified, btn_LoadList); });
}

void TFrmSearchFile::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    RunGuarded(this, [this] { SaveFilterSettings(); });
    event->accept();
}

void TFrmSearchFile::btn_CloseClick() {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}
