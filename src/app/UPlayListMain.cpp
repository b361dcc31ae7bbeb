#include "app/UPlayListMain.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "about/UAbout.h"
#include "app/Guard.h"
#include "app/MdiChildForm.h"
#include "app/ProgramState.h"
#include "files/IniFile.h"
#include "lang/LanguageFile.h"
#include "lang/PlainText.h"
#include "lang/USetting.h"
#include "platform/Platform.h"
#include "playlist/UCreatePlayList.h"
#include "search/USearchFile.h"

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
    setWindowIcon(QIcon(QStringLiteral(":/icons/korvalen.svg")));

    pl_Top = new QFrame(this);
    pl_Top->setObjectName(QStringLiteral("pl_Top"));
    pl_Top->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pl_Top->setFixedHeight(50);

    btn_PlayList = MakeToolButton(pl_Top, "btn_PlayList", "playlist");
    btn_SearchFile = MakeToolButton(pl_Top, "btn_SearchFile", "search");
    btn_Setting = MakeToolButton(pl_Top, "btn_Setting", "setting");
    btn_About = MakeToolButton(pl_Top, "btn_About", "about");

    pl_Close = new QFrame(pl_Top);
    pl_Close->setObjectName(QStringLiteral("pl_Close"));
    pl_Close->setFixedWidth(52);
    btn_Close = MakeToolButton(pl_Close, "btn_Close", "close");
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

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pl_Top);
    layout->addWidget(mdiArea_, 1);

    connect(btn_PlayList, &QToolButton::clicked, this, [this] { btn_PlayListClick(); });
    connect(btn_SearchFile, &QToolButton::clicked, this, [this] { btn_SearchFileClick(); });
    connect(btn_Setting, &QToolButton::clicked, this, [this] { btn_SettingClick(); });
    connect(btn_About, &QToolButton::clicked, this, [this] { btn_AboutClick(); });
    connect(btn_Close, &QToolButton::clicked, this, [this] { btn_CloseClick(); });

    resize(kOuterWidth, kOuterHeight);
    FormCreate(executablePath);
}

TFrmPlayListMain::~TFrmPlayListMain() {
    // The children go first, so that they can still clear their own references.
    delete mdiArea_;
    mdiArea_ = nullptr;
    if (App().FrmPlayListMain == this)
        App().FrmPlayListMain = nullptr;
}

QToolButton* TFrmPlayListMain::MakeToolButton(QWidget* parent, const char* name, const char* icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(32, 32));
    button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void TFrmPlayListMain::FormCreate(const std::string& executablePath) {
    ProgramState& app = App();
    app.SetProgramFolderFrom(executablePath);
    app.CurrentLanguage = IniFile(app.SettingsFileName()).ReadString("Main", "Language", "czech");
    ApplyLanguage();
}

void TFrmPlayListMain::ApplyLanguage() {
    LanguageFile lang;
    QueryCloseText =
        lang.Text("Global", "QueryClose", QStringLiteral("Opravdu chcete ukončit programu?"));
    setWindowTitle(lang.Text("Global", "FormCaption",
                             QStringLiteral("Tvorba náhodného play listu pro WinAmp")));
    SetPlainToolTip(btn_PlayList,
                    lang.Text("Global", "HintPlayList", QStringLiteral("Vytvoření play listu")));
    SetPlainToolTip(btn_SearchFile, lang.Text("Global", "HintSearchFile",
                                              QStringLiteral("Vyhledání vhodných souborů")));
    SetPlainToolTip(btn_Setting,
                    lang.Text("Global", "HintSetting", QStringLiteral("Nastavení programu")));
    SetPlainToolTip(btn_Close, lang.Text("Global", "HintClose", QStringLiteral("Ukončit program")));
    SetPlainToolTip(btn_About,
                    lang.Text("Global", "HintAbout", QStringLiteral("Informace o programu")));
}

void TFrmPlayListMain::ShowAsMdiChild(QWidget* child) {
    QMdiSubWindow* frame = mdiArea_->addSubWindow(child);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowIcon(child->windowIcon());
    frame->showMaximized();
}

void TFrmPlayListMain::btn_PlayListClick() {
    RunGuarded(this, [this] {
        if (App().FrmCreatePlayList)
            return;
        auto* window = new TFrmCreatePlayList(this);
        App().FrmCreatePlayList = window;
        ShowAsMdiChild(window);
    });
}

void TFrmPlayListMain::btn_SearchFileClick() {
    RunGuarded(this, [this] {
        if (App().FrmSearchFile)
            return;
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
    // The search window keeps its file kinds whatever the answer.
    if (App().FrmSearchFile)
        App().FrmSearchFile->SaveFilterSettings();
    return allowed;
}

void TFrmPlayListMain::closeEvent(QCloseEvent* event) {
    bool allowed = false;
    bool completed = RunGuarded(this, [&] {
        for (QMdiSubWindow* frame : mdiArea_->subWindowList()) {
            if (auto* child = qobject_cast<MdiChildForm*>(frame->widget()))
                child->FormCloseQuery();
        }
        allowed = FormCloseQuery();
    });
    // A settings file that could not be written keeps the program running.
    if (completed && allowed)
        event->accept();
    else
        event->ignore();
}
