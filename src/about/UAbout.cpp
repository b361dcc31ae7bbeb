#include "about/UAbout.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include "about/ClickableLabel.h"
#include "about/MakerInfo.h"
#include "platform/Platform.h"
#include "platform/WebAddress.h"
#include "ui/LanguageFile.h"
#include "ui/ProgramState.h"
#include "ui/ThemeColours.h"
#include "ui/Widgets.h"

namespace {

constexpr int kClientWidth = 543;
constexpr int kClientHeight = 260;

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kTeal(0x00, 0x80, 0x80);
const QColor kRed(0xFF, 0x00, 0x00);

// The change history, shown on the history page as it stands but for its headings: the
// version lines and the legend are said in the language in use, the first with this build's
// date.
const char* const kHistoryLines[] = {
    "Version 1.2 [Build ]",
    "[+] Zamezeni duplikovaneho vyberu skladeb",
    "[-] Zobrazovani poctu souboru v seznamu pri vyhledavani",
    "[-] Chybne ukoncovani programu",
    "[-] Obcasne hlaseni List index of ... -1 pri nahodnem vyberu",
    "",
    "Version 1.1 [Build 3.8.2003]",
    "[+] Dotaz při přepisu existujiciho play listu",
    "[+] Ukladani nastaveni vybraneho jazyka",
    "[+] Nahrani ulozeneho seznamu skladeb",
    "[+] Ukladani vyberu vyhledavanych souboru",
    "[+] Pridani souboru do seznamu skladeb",
    "[+] Odstraneni souobru ze seznamu skladeb",
    "[-] Rozlisovani malych a velkych pismen pri vyhledavani",
    "[-] Nahravani resource stringu do nazvu oken",
    "[-] Automaticke zobrazeni vybraneho jazyka v nastaveni",
    "[*] Lokalizace dialogu pro ukonceni programu",
    "[*] About dialog",
    "",
    "Version 1.0 [Build 24.6.2003]",
    "[+] Vytvoreni programu",
    "",
    "Legend",
    "[+] Added",
    "[-] Fixed",
    "[*] Update",
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QColor* color, bool bold,
                  bool underline = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(bold);
    font.setUnderline(underline);
    label->setFont(font);
    if (color)
        PaintAccent(label, *color, QPalette::Base);
    return label;
}

ClickableLabel* MakeLink(QWidget* parent, const char* name) {
    auto* label = new ClickableLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    PaintAccent(label, kRed, QPalette::Base);
    return label;
}

// The translator's texts come from the language file and may be long: they take the room
// there is and never widen the window.
void KeepWidthFixed(QLabel* label) {
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(300);
}

}  // namespace

TFrmAbout::TFrmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("FrmAbout"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    PaintAsPane(this);

    pl_Top = new QFrame(this);
    pl_Top->setObjectName(QStringLiteral("pl_Top"));
    pl_Top->setFixedHeight(61);
    PaintAsPane(pl_Top);
    txt_ProductName = MakeLabel(pl_Top, "txt_ProductName", &kNavy, true);
    QFont productFont = txt_ProductName->font();
    productFont.setPixelSize(19);
    txt_ProductName->setFont(productFont);
    txt_ProductName->setAlignment(Qt::AlignCenter);
    txt_ProductName->setFixedHeight(40);
    txt_ProductName->setText(QStringLiteral("Korvalen"));
    txt_Version = MakeLabel(pl_Top, "txt_Version", nullptr, true);
    txt_Version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    txt_Version->setFixedHeight(17);
    txt_Version->setText(QStringLiteral("verze: "));
    auto* topLayout = new QVBoxLayout(pl_Top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(txt_ProductName);
    topLayout->addWidget(txt_Version);
    topLayout->addStretch(1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(MakeProgramPage(), QStringLiteral("Informace o programu"));
    PageControl1->addTab(MakeTranslatePage(), QStringLiteral("Informace o překladu"));
    PageControl1->addTab(MakeHistoryPage(), QStringLiteral("Historie programu"));

    pl_Bottom = new QFrame(this);
    pl_Bottom->setObjectName(QStringLiteral("pl_Bottom"));
    pl_Bottom->setFixedHeight(41);
    btn_Close = new QPushButton(QStringLiteral("btn_Close"), pl_Bottom);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setMinimumSize(201, 25);
    auto* bottomLayout = new QHBoxLayout(pl_Bottom);
    bottomLayout->setContentsMargins(0, 8, 6, 8);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(btn_Close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pl_Top);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(pl_Bottom);

    setTabOrder(PageControl1, btn_Close);

    connect(btn_Close, &QPushButton::clicked, this, [this] { btn_CloseClick(); });
    connect(txt_URL, &ClickableLabel::clicked, this, [this] { txt_URLClick(); });
    connect(txt_TranslateWebSite, &ClickableLabel::clicked, this,
            [this] { txt_TranslateWebSiteClick(); });

    FormCreate();
}

TFrmAbout::~TFrmAbout() {
    if (App().FrmAbout == this)
        App().FrmAbout = nullptr;
}

QLabel* TFrmAbout::MakePicture(QWidget* parent, const char* name) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setFixedSize(102, 108);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(QPixmap(QStringLiteral(":/about/picture.jpg")));
    return picture;
}

QWidget* TFrmAbout::MakeProgramPage() {
    tab_Program = new QWidget;
    tab_Program->setObjectName(QStringLiteral("tab_Program"));
    PaintAsPane(tab_Program);
    Image1 = MakePicture(tab_Program, "Image1");
    Label1 = MakeLabel(tab_Program, "Label1", &kTeal, true);
    Label1->setText(QString::fromUtf8(MakerInfo::kNameLine));
    Label2 = MakeLabel(tab_Program, "Label2", nullptr, true);
    Label2->setText(QString::fromUtf8(MakerInfo::kPostalAddress));
    txt_WebSite = MakeLabel(tab_Program, "txt_WebSite", nullptr, false);
    txt_WebSite->setText(QStringLiteral("WebSite:"));
    txt_URL = MakeLink(tab_Program, "txt_URL");
    txt_URL->setText(QString::fromUtf8(MakerInfo::kWebAddress));
    txt_Email = MakeLabel(tab_Program, "txt_Email", nullptr, false);
    txt_Email->setText(QStringLiteral("Em@il:"));
    txt_ProgrammerEmail = MakeLabel(tab_Program, "txt_ProgrammerEmail", nullptr, true);
    txt_ProgrammerEmail->setText(QString::fromUtf8(MakerInfo::kSupportEmail));
    txt_ProgrammerEmail->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 3, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0, 1, 2);
    grid->setRowMinimumHeight(2, 6);
    grid->addWidget(txt_WebSite, 3, 0);
    grid->addWidget(txt_URL, 3, 1, Qt::AlignLeft);
    grid->addWidget(txt_Email, 4, 0);
    grid->addWidget(txt_ProgrammerEmail, 4, 1, Qt::AlignLeft);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);

    auto* layout = new QHBoxLayout(tab_Program);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(40);
    layout->addWidget(Image1, 0, Qt::AlignTop);
    layout->addLayout(grid, 1);
    return tab_Program;
}

QWidget* TFrmAbout::MakeTranslatePage() {
    tab_Translate = new QWidget;
    tab_Translate->setObjectName(QStringLiteral("tab_Translate"));
    PaintAsPane(tab_Translate);
    Image3 = MakePicture(tab_Translate, "Image3");
    txt_Translate = MakeLabel(tab_Translate, "txt_Translate", &kNavy, true);
    KeepWidthFixed(txt_Translate);
    txt_WebSite2 = MakeLabel(tab_Translate, "txt_WebSite2", nullptr, false);
    txt_WebSite2->setText(QStringLiteral("WebSite:"));
    txt_TranslateWebSite = MakeLink(tab_Translate, "txt_TranslateWebSite");
    KeepWidthFixed(txt_TranslateWebSite);
    txt_Email2 = MakeLabel(tab_Translate, "txt_Email2", nullptr, false);
    txt_Email2->setText(QStringLiteral("Em@il:"));
    txt_TranslateEmail = MakeLabel(tab_Translate, "txt_TranslateEmail", &kNavy, true);
    KeepWidthFixed(txt_TranslateEmail);
    txt_TranslateEmail->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 16, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->addWidget(txt_Translate, 0, 0, 1, 2);
    grid->setRowMinimumHeight(1, 26);
    grid->addWidget(txt_WebSite2, 2, 0);
    grid->addWidget(txt_TranslateWebSite, 2, 1);
    grid->addWidget(txt_Email2, 3, 0);
    grid->addWidget(txt_TranslateEmail, 3, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);

    auto* layout = new QHBoxLayout(tab_Translate);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(40);
    layout->addWidget(Image3, 0, Qt::AlignTop);
    layout->addLayout(grid, 1);
    return tab_Translate;
}

QWidget* TFrmAbout::MakeHistoryPage() {
    tab_History = new QWidget;
    tab_History->setObjectName(QStringLiteral("tab_History"));
    Memo1 = new QPlainTextEdit(tab_History);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    Memo1->setFont(font);

    auto* layout = new QVBoxLayout(tab_History);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    return tab_History;
}

namespace {

#ifndef KORVALEN_BUILD_DATE
#define KORVALEN_BUILD_DATE ""
#endif

// A line of the history in the language in use: "Version 1.1 [Build 3.8.2003]" and the legend
// by the language's words, the entries as they stand.
QString HistoryLine(const LanguageFile& lang, const QString& line) {
    static const char* const kSection = "AboutProgram";
    static const QRegularExpression version(
        QStringLiteral("^Version (\\S+) \\[Build ([^\\]]*)\\]$"));
    if (const QRegularExpressionMatch match = version.match(line); match.hasMatch()) {
        const QString date =
            match.captured(2).isEmpty() ? QStringLiteral(KORVALEN_BUILD_DATE) : match.captured(2);
        return FormatText(
            lang.Text(kSection, "HistoryVersion", QStringLiteral("Verze %s [sestavení %s]")),
            {match.captured(1), date});
    }
    const struct {
        const char* Line;
        const char* Key;
        const char* Czech;
    } headings[] = {{"Legend", "HistoryLegend", "Legenda"},
                    {"[+] Added", "HistoryAdded", "Přidáno"},
                    {"[-] Fixed", "HistoryFixed", "Opraveno"},
                    {"[*] Update", "HistoryChanged", "Změněno"}};
    for (const auto& heading : headings) {
        if (line != QLatin1String(heading.Line))
            continue;
        const QString word = lang.Text(kSection, heading.Key, QString::fromUtf8(heading.Czech));
        return line.startsWith(QLatin1Char('[')) ? line.left(4) + word : word;
    }
    return line;
}

}  // namespace

void TFrmAbout::ShowHistory(const LanguageFile& lang) {
    QStringList lines;
    for (const char* line : kHistoryLines)
        lines.append(HistoryLine(lang, QString::fromUtf8(line)));
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFrmAbout::ShowTranslatorAddresses() {
    for (auto [label, address] : {std::pair<QLabel*, QLabel*>{txt_WebSite2, txt_TranslateWebSite},
                                  std::pair<QLabel*, QLabel*>{txt_Email2, txt_TranslateEmail}}) {
        const bool given = !address->text().trimmed().isEmpty();
        label->setVisible(given);
        address->setVisible(given);
    }
}

void TFrmAbout::FitWindow() {
    setFixedSize(QSize(kClientWidth, kClientHeight).expandedTo(minimumSizeHint()));
}

void TFrmAbout::FormCreate() {
    ApplyLanguage();
    FitWindow();
}

void TFrmAbout::FormShow() {
    setWindowTitle(TitleText);
}

void TFrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrmAbout::ApplyLanguage() {
    static const char* const kSection = "AboutProgram";
    LanguageFile lang;
    TitleText = lang.Text(kSection, "Caption", QStringLiteral("Informace o programu"));
    btn_Close->setText(lang.Text(kSection, "ButtonClose", QStringLiteral("&Budíž")));
    txt_ProductName->setText(lang.Text(kSection, "ProductName", QStringLiteral("Korvalen")));
    txt_Version->setText(lang.Text(kSection, "Version", QStringLiteral("Verze")) +
                         QLatin1Char(' ') + QString::fromUtf8(MakerInfo::kVersion));
    PageControl1->setTabText(
        PageControl1->indexOf(tab_Program),
        lang.Text(kSection, "ProgramSection", QStringLiteral("&Tvůrce programu")));
    txt_WebSite->setText(lang.Text(kSection, "WebSite", QStringLiteral("Web")));
    txt_Email->setText(lang.Text(kSection, "Email", QStringLiteral("E-mail")));
    PageControl1->setTabText(PageControl1->indexOf(tab_Translate),
                             lang.Text(kSection, "TranslateSection", QStringLiteral("&Překlad")));
    txt_Translate->setText(lang.Text("Main", "Translate", QString()));
    txt_TranslateEmail->setText(lang.Text("Main", "Email", QString()));
    txt_TranslateWebSite->setText(lang.Text("Main", "WebSite", QString()));
    txt_WebSite2->setText(lang.Text(kSection, "WebSite", QStringLiteral("Web")));
    txt_Email2->setText(lang.Text(kSection, "Email", QStringLiteral("E-mail")));
    PageControl1->setTabText(
        PageControl1->indexOf(tab_History),
        lang.Text(kSection, "HistorySection", QStringLiteral("&Historie programu")));
    ShowHistory(lang);
    ShowTranslatorAddresses();
    CannotOpenAddressText = lang.Text(
        kSection, "CannotOpenAddress",
        QStringLiteral("Adresu nelze otevřít: není zaregistrován žádný program, který by ji "
                       "otevřel."));

    if (isVisible()) {
        setWindowTitle(TitleText);
        FitWindow();
    }
    PageControl1->setCurrentWidget(tab_Program);
}

void TFrmAbout::btn_CloseClick() {
    close();
}

void TFrmAbout::txt_URLClick() {
    OpenWebAddress(QString::fromUtf8(MakerInfo::kWebAddress));
}

void TFrmAbout::txt_TranslateWebSiteClick() {
    OpenWebAddress(txt_TranslateWebSite->text());
}

// Only web addresses are handed on; one that no program opens is said so.
void TFrmAbout::OpenWebAddress(const QString& address) {
    if (!App().Desktop || !IsWebAddress(address.toStdString()))
        return;
    if (!App().Desktop->OpenUrl(address))
        App().Desktop->ShowMessage(this, TitleText, CannotOpenAddressText);
}
