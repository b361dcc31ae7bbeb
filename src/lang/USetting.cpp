#include "lang/USetting.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "files/FileIo.h"
#include "files/IniFile.h"
#include "files/LanguageFolder.h"
#include "platform/Platform.h"
#include "settings/Settings.h"
#include "ui/Guard.h"
#include "ui/LanguageFile.h"
#include "ui/ProgramState.h"

namespace {

constexpr int kClientWidth = 309;
constexpr int kClientHeight = 117;

QPushButton* MakeButton(QWidget* parent, const char* name, int width) {
    auto* button = new QPushButton(QString::fromLatin1(name), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Neither button answers Enter: the choice is confirmed only by a click.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMinimumSize(width, 25);
    return button;
}

}  // namespace

TFrmSetting::TFrmSetting(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmSetting"));
    setWindowTitle(QStringLiteral("FrmSetting"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    txt_SelectLanguage = new QLabel(QStringLiteral("txt_SelectLanguage"), this);
    txt_SelectLanguage->setObjectName(QStringLiteral("txt_SelectLanguage"));
    txt_SelectLanguage->setTextFormat(Qt::PlainText);
    QFont bold = txt_SelectLanguage->font();
    bold.setBold(true);
    txt_SelectLanguage->setFont(bold);

    cb_Language = new QComboBox(this);
    cb_Language->setObjectName(QStringLiteral("cb_Language"));
    cb_Language->setEditable(false);
    cb_Language->setMinimumWidth(273);
    cb_Language->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    txt_SelectLanguage->setBuddy(cb_Language);
    btn_OK = MakeButton(this, "btn_OK", 121);
    btn_Cancel = MakeButton(this, "btn_Cancel", 97);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    buttons->addStretch(1);
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 14, 12, 12);
    layout->setSpacing(0);
    layout->addWidget(txt_SelectLanguage);
    layout->addSpacing(6);
    layout->addWidget(cb_Language);
    layout->addStretch(1);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    setTabOrder(cb_Language, btn_OK);
    setTabOrder(btn_OK, btn_Cancel);

    connect(btn_OK, &QPushButton::clicked, this, [this] { btn_OKClick(); });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });

    FormCreate();
}

TFrmSetting::~TFrmSetting() {
    if (App().FrmSetting == this)
        App().FrmSetting = nullptr;
}

void TFrmSetting::FormCreate() {
    ApplyLanguage();
    LanguageIds.clear();
    FillLanguageList(App().LanguageDir);
    cb_Language->setFocus();
}

void TFrmSetting::FitWindow() {
    setFixedSize(QSize(kClientWidth, kClientHeight).expandedTo(minimumSizeHint()));
}

void TFrmSetting::FormShow() {
    setWindowTitle(TitleText);
}

void TFrmSetting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrmSetting::ApplyLanguage() {
    static const char* const kSection = "SettingForm";
    LanguageFile lang;
    TitleText = lang.Text(kSection, "FormCaption", QStringLiteral("Nastavení"));
    txt_SelectLanguage->setText(
        lang.Text(kSection, "LanguageSelect", QStringLiteral("&Vyberte jazyk")));
    btn_Cancel->setText(lang.Text(kSection, "Cancel", QStringLiteral("&Storno")));
    btn_OK->setText(lang.Text(kSection, "Apply", QStringLiteral("&Použít")));
    if (isVisible())
        setWindowTitle(TitleText);
    FitWindow();
}

void TFrmSetting::FillLanguageList(std::string folder) {
    if (!folder.empty() && folder.back() != kPathSeparator)
        folder += kPathSeparator;
    // The box would select its first entry by itself; only the language in use is selected.
    int selected = cb_Language->currentIndex();
    for (const LanguageFolderEntry& entry : FindLanguageEntries(folder)) {
        if (IsOfferedLanguage(entry)) {
            std::string path = folder + entry.Name;
            std::string id = IniFile(path).ReadString("Main", "LanquageFile", "");
            QString name =
                LanguageFile(path).Text("Main", "LanguageName", QStringLiteral("Unknown"));
            cb_Language->addItem(name);
            LanguageIds.push_back(id);
            if (id == App().CurrentLanguage)
                selected = cb_Language->count() - 1;
            cb_Language->setCurrentIndex(selected);
        }
        // Listing a large folder must not freeze the other windows.
        if (App().Desktop)
            App().Desktop->ProcessPendingEvents();
    }
    FitWindow();
}

void TFrmSetting::btn_OKClick() {
    RunGuarded(this, [this] {
        int selected = cb_Language->currentIndex();
        if (selected < 0 || size_t(selected) >= LanguageIds.size())
            return;
        ProgramState& app = App();
        app.CurrentLanguage = LanguageIds[size_t(selected)];

        ApplyLanguage();
        // The main window passes the change on to itself and every open window.
        Q_EMIT LanguageChosen();

        app.StoredSettings().SetLanguage(app.CurrentLanguage);
        close();
    });
}

void TFrmSetting::btn_CancelClick() {
    close();
}
