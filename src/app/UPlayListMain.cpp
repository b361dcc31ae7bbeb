#include "app/UPlayListMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "about/UAbout.h"
#include "files/FileIo.h"
#include "lang/USetting.h"
#include "platform/Platform.h"
#include "playlist/UCreatePlayList.h"
#include "search/USearchFile.h"
#include "settings/Settings.h"
#include "ui/Guard.h"
#include "ui/LanguageFile.h"
#include "ui/MdiChildForm.h"
#include "ui/PlainText.h"
#include "ui/ProgramState.h"
#include "ui/ThemeColours.h"
#include "ui/Widgets.h"

namespace {

constexpr int kOuterWidth = 696;
constexpr int kOuterHeight = 532;
constexpr int kButtonSize = 49;

}  // namespace

TFrmPlayListMain::TFrmPlayListMain(const std::string& executablePath, QWidget* parent)
    : QWidget(parent) {
    App().FrmPlayListMain = this;
    setObjectName(QStringLiteral("FrmPlayListMain"));
    setWindowTitle(QStringLiteral("Tvorba náhodného play listu pro WinAmp"));
    setWindowIcon(ProgramIcon("korvalen"));

    pl_Top = new QFrame(this);
    pl_Top->setObjectName(QStringLiteral("pl_Top"));
    pl_Top->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pl_Top->setFixedHeight(50);

    btn_PlayList = MakeToolButton(pl_Top, "btn_PlayList", "playlist", Qt::CTRL | Qt::Key_1);
    btn_SearchFile = MakeToolButton(pl_Top, "btn_SearchFile", "search", Qt::CTRL | Qt::Key_2);
    btn_Setting = MakeToolButton(pl_Top, "btn_Setting", "setting", Qt::CTRL | Qt::Key_3);
    btn_About = MakeToolButton(pl_Top, "btn_About", "about", Qt::Key_F1);

    pl_Close = new QFrame(pl_Top);
    pl_Close->setObjectName(QStringLiteral("pl_Close"));
    pl_Close->setFixedWidth(52);
    btn_Close = MakeToolButton(pl_Close, "btn_Close", "close", Qt::CTRL | Qt::Key_Q);
    auto* closeLayout = new QHBoxLayout(pl_Close);
    closeLayout->setContentsMargins(3, 0, 0, 0);
    closeLayout->addWidget(btn_Close);

    auto* topLayout = new QHBoxLayout(pl_Top);
    topLayout->setContentsMargins(2, 0, 0, 0);
    topLayout->setSpacing(0);
    for (QToolButton* button : {btn_PlayList, btn_SearchFile, btn_Setting, btn_About})
        topLayout->addWidget(button);
    topLayout->addStretch(1);
    topLayout->addWidget(pl_Close);

    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("MdiArea"));
    // A child larger than the area, once the main window is made smaller, can be scrolled to.
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pl_Top);
    layout->addWidget(mdiArea_, 1);
    BuildFirstStartHint();

    connect(btn_PlayList, &QToolButton::clicked, this, [this] { btn_PlayListClick(); });
    connect(btn_SearchFile, &QToolButton::clicked, this, [this] { btn_SearchFileClick(); });
    connect(btn_Setting, &QToolButton::clicked, this, [this] { btn_SettingClick(); });
    connect(btn_About, &QToolButton::clicked, this, [this] { btn_AboutClick(); });
    connect(btn_Close, &QToolButton::clicked, this, [this] { btn_CloseClick(); });

    resize(kOuterWidth, kOuterHeight);
    FormCreate(executablePath);
}

TFrmPlayListMain::~TFrmPlayListMain() {
    // The children go first, so that they can still clear their own references; the area is
    // forgotten first, as its viewport's events still come here while it is destroyed.
    delete std::exchange(mdiArea_, nullptr);
    if (App().FrmPlayListMain == this)
        App().FrmPlayListMain = nullptr;
}

// Each tool button has a key of its own, shown in its tooltip, and takes the focus from Tab.
QToolButton* TFrmPlayListMain::MakeToolButton(QWidget* parent, const char* name, const char* icon,
                                              const QKeySequence& shortcut) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(32, 32));
    button->setIcon(ProgramIcon(icon));
    button->setFocusPolicy(Qt::TabFocus);
    button->setShortcut(shortcut);
    return button;
}

// The hint from the language file, with the button's key after it; an empty hint gives no
// tooltip.
void TFrmPlayListMain::SetHint(QToolButton* button, const QString& hint) {
    if (hint.isEmpty()) {
        SetPlainToolTip(button, hint);
        return;
    }
    SetPlainToolTip(button, QStringLiteral("%1 (%2)").arg(
                                hint, button->shortcut().toString(QKeySequence::NativeText)));
}

void TFrmPlayListMain::FormCreate(const std::string& executablePath) {
    ProgramState& app = App();
    app.SetProgramFolderFrom(executablePath);
    app.CurrentLanguage = app.StoredSettings().Language();
    ApplyLanguage();
}

void TFrmPlayListMain::ApplyLanguage() {
    LanguageFile lang;
    QueryCloseText =
        lang.Text("Global", "QueryClose", QStringLiteral("Opravdu chcete ukončit program?"));
    setWindowTitle(lang.Text("Global", "FormCaption",
                             QStringLiteral("Tvorba náhodného play listu pro WinAmp")));
    SetHint(btn_PlayList,
            lang.Text("Global", "HintPlayList", QStringLiteral("Vytvoření play listu")));
    SetHint(btn_SearchFile,
            lang.Text("Global", "HintSearchFile", QStringLiteral("Vyhledání vhodných souborů")));
    SetHint(btn_Setting, lang.Text("Global", "HintSetting", QStringLiteral("Nastavení programu")));
    SetHint(btn_Close, lang.Text("Global", "HintClose", QStringLiteral("Ukončit program")));
    SetHint(btn_About, lang.Text("Global", "HintAbout", QStringLiteral("Informace o programu")));
    FirstStartText = lang.Text("Global", "FirstStart",
                               QStringLiteral("Nejdřív vyhledejte skladby (%s), potom z nich "
                                              "sestavte play list (%s)."));
    LoadQtTexts(lang.Text("Main", "Locale", QStringLiteral("cs")));
    ShowFirstStartHint();
}

void TFrmPlayListMain::BuildFirstStartHint() {
    txt_FirstStart = new QLabel(mdiArea_->viewport());
    txt_FirstStart->setObjectName(QStringLiteral("txt_FirstStart"));
    txt_FirstStart->setTextFormat(Qt::PlainText);
    txt_FirstStart->setWordWrap(true);
    txt_FirstStart->setAlignment(Qt::AlignCenter);
    txt_FirstStart->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = txt_FirstStart->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    txt_FirstStart->setFont(font);
    // The area's background is its own grey, in every theme.
    QPalette palette = txt_FirstStart->palette();
    palette.setColor(QPalette::WindowText,
                     ReadableOn(QColor(0x20, 0x20, 0x20), mdiArea_->background().color()));
    txt_FirstStart->setPalette(palette);
    mdiArea_->viewport()->installEventFilter(this);
    trackListWatcher_ = new QFileSystemWatcher(this);
    connect(trackListWatcher_, &QFileSystemWatcher::directoryChanged, this,
            [this] { ShowFirstStartHint(); });
}

// Until a track list exists: search first, then build, with the keys of both.
void TFrmPlayListMain::ShowFirstStartHint() {
    if (!txt_FirstStart)
        return;
    const std::string trackList = App().TrackListFileName();
    const QString folder = QFile::decodeName(FolderOf(trackList).c_str());
    if (!folder.isEmpty() && trackListWatcher_->directories().isEmpty() &&
        DirectoryExists(FolderOf(trackList)))
        trackListWatcher_->addPath(folder);
    auto key = [](QToolButton* button) {
        return button->shortcut().toString(QKeySequence::NativeText);
    };
    txt_FirstStart->setText(FormatText(FirstStartText, {key(btn_SearchFile), key(btn_PlayList)}));
    txt_FirstStart->setVisible(!trackList.empty() && !FileExists(trackList));
    const QSize area = mdiArea_->viewport()->size();
    const int width = std::max(0, std::min(area.width() - 40, 520));
    const int height = txt_FirstStart->heightForWidth(width);
    txt_FirstStart->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width,
                                height);
    txt_FirstStart->lower();
}

bool TFrmPlayListMain::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the area is being destroyed its viewport is not to be asked for.
    if (event->type() == QEvent::Resize && mdiArea_ && watched == mdiArea_->viewport())
        ShowFirstStartHint();
    return QWidget::eventFilter(watched, event);
}

// Qt's own texts (the buttons of questions, the file dialogs) follow the language file's
// locale, from the translations installed with Qt.
void TFrmPlayListMain::LoadQtTexts(const QString& locale) {
    if (qtTexts_) {
        QCoreApplication::removeTranslator(qtTexts_);
        delete qtTexts_;
        qtTexts_ = nullptr;
    }
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(locale), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator)) {
        qtTexts_ = translator;
        return;
    }
    delete translator;
}

// A child opens maximised; restored, it takes its designed size within the free area, in the
// middle of it.
void TFrmPlayListMain::ShowAsMdiChild(QWidget* child) {
    const QSize designed = child->size();
    QMdiSubWindow* frame = mdiArea_->addSubWindow(child);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowIcon(child->windowIcon());
    frame->show();
    // Shown beside a maximised child, the area maximises the new one at once; its restored
    // place is set while it is restored, or the maximised frame would take that place.
    if (frame->isMaximized())
        frame->showNormal();
    const QSize decoration = frame->size() - child->size();
    const QSize area = mdiArea_->viewport()->size();
    const QSize size = (designed + decoration)
                           .boundedTo(area)
                           .expandedTo(frame->minimumSizeHint())
                           .expandedTo(frame->minimumSize());
    frame->setGeometry(QRect(QPoint(std::max(0, (area.width() - size.width()) / 2),
                                    std::max(0, (area.height() - size.height()) / 2)),
                             size));
    frame->showMaximized();
    connect(frame, &QObject::destroyed, this, [this] {
        // The frame leaves the area's list only after it is gone.
        QTimer::singleShot(0, this, [this] { FitMinimumSize(); });
    });
    FitMinimumSize();
}

void TFrmPlayListMain::FitMinimumSize() {
    QSize needed(0, 0);
    for (QMdiSubWindow* frame : mdiArea_->subWindowList())
        needed = needed.expandedTo(frame->minimumSizeHint().expandedTo(frame->minimumSize()));
    const int frameWidth = mdiArea_->frameWidth() * 2;
    const QSize wanted(std::max(needed.width() + frameWidth, pl_Top->minimumSizeHint().width()),
                       pl_Top->height() + needed.height() + frameWidth);
    setMinimumSize(wanted.boundedTo(AvailableSize()));
    // Grown for a child, the window stays on the screen.
    if (isVisible() && !isMaximized() && !isFullScreen()) {
        const QRect area = ScreenArea(this);
        const QRect frame = frameGeometry();
        move(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())),
             std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    }
}

// The room the screen gives this window inside its frame.
QSize TFrmPlayListMain::AvailableSize() const {
    return ScreenArea(this).size() - (frameGeometry().size() - size());
}

void TFrmPlayListMain::PlaceOnScreen() {
    const QRect area = ScreenArea(this);
    const QSize frame = frameGeometry().size() - size();
    const QSize outer = QSize(kOuterWidth, kOuterHeight).boundedTo(area.size());
    resize(outer - frame);
    const QPoint centred = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    move(std::max(area.left(), centred.x()), std::max(area.top(), centred.y()));
}

// A tool button whose window is open brings that window to the front.
void TFrmPlayListMain::BringToFront(QWidget* child) {
    auto* frame = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    if (!frame)
        return;
    if (frame->isMinimized())
        frame->showNormal();
    mdiArea_->setActiveSubWindow(frame);
    frame->raise();
    child->setFocus();
}

void TFrmPlayListMain::btn_PlayListClick() {
    RunGuarded(this, [this] {
        if (App().FrmCreatePlayList) {
            BringToFront(App().FrmCreatePlayList);
            return;
        }
        auto* window = new TFrmCreatePlayList(this);
        App().FrmCreatePlayList = window;
        ShowAsMdiChild(window);
    });
}

void TFrmPlayListMain::btn_SearchFileClick() {
    RunGuarded(this, [this] {
        if (App().FrmSearchFile) {
            BringToFront(App().FrmSearchFile);
            return;
        }
        auto* window = new TFrmSearchFile(this);
        App().FrmSearchFile = window;
        ShowAsMdiChild(window);
    });
}

void TFrmPlayListMain::btn_SettingClick() {
    // The language window handles pending events while it lists the files, before it is
    // modal: a second press then must not open a second one.
    if (dialogOpen_)
        return;
    QScopedValueRollback<bool> open(dialogOpen_, true);
    RunGuarded(this, [this] {
        auto dialog = std::make_unique<TFrmSetting>(this);
        connect(dialog.get(), &TFrmSetting::LanguageChosen, this,
                &TFrmPlayListMain::ApplyLanguageEverywhere);
        App().FrmSetting = dialog.get();
        dialog->exec();
        dialog.reset();
        App().FrmSetting = nullptr;
    });
    App().FrmSetting = nullptr;
}

void TFrmPlayListMain::ApplyLanguageEverywhere() {
    ApplyLanguage();
    const ProgramState& app = App();
    for (MdiChildForm* child : {static_cast<MdiChildForm*>(app.FrmCreatePlayList),
                                static_cast<MdiChildForm*>(app.FrmSearchFile)})
        if (child)
            child->ApplyLanguage();
    if (app.FrmAbout)
        app.FrmAbout->ApplyLanguage();
}

void TFrmPlayListMain::btn_AboutClick() {
    if (dialogOpen_)
        return;
    QScopedValueRollback<bool> open(dialogOpen_, true);
    RunGuarded(this, [this] {
        auto dialog = std::make_unique<TFrmAbout>(this);
        App().FrmAbout = dialog.get();
        dialog->exec();
        dialog.reset();
        App().FrmAbout = nullptr;
    });
    App().FrmAbout = nullptr;
}

void TFrmPlayListMain::btn_CloseClick() {
    close();
}

bool TFrmPlayListMain::FormCloseQuery() {
    bool allowed = App().Desktop->AskYesNo(this, QStringLiteral("Information"), QueryCloseText);
    // The search window keeps its file kinds whatever the answer. A settings file that cannot
    // be written is reported once and does not keep the program from ending: only the ticked
    // kinds are lost by it.
    if (App().FrmSearchFile)
        RunGuarded(this, [] { App().FrmSearchFile->SaveFilterSettings(); });
    return allowed;
}

void TFrmPlayListMain::closeEvent(QCloseEvent* event) {
    bool allowed = false;
    RunGuarded(this, [&] {
        // A child that refuses (a track list whose save failed) keeps the program running,
        // and nothing more is asked.
        for (QMdiSubWindow* frame : mdiArea_->subWindowList()) {
            auto* child = qobject_cast<MdiChildForm*>(frame->widget());
            if (child && !child->FormCloseQuery())
                return;
        }
        allowed = FormCloseQuery();
    });
    // A build still running is stopped as its window goes with this one.
    if (allowed)
        event->accept();
    else
        event->ignore();
}
