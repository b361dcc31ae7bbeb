#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "about/MakerInfo.h"
#include "about/UAbout.h"
#include "app/UPlayListMain.h"
#include "support/ProgramFolder.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

namespace {

QString TextOf(QWidget& window, const char* name) {
    auto* label = window.findChild<QLabel*>(QLatin1String(name));
    if (label)
        return label->text();
    auto* button = window.findChild<QPushButton*>(QLatin1String(name));
    return button ? WithoutAccessKey(button->text())
                  : QStringLiteral("<no control %1>").arg(QLatin1String(name));
}

QTabWidget* Pages(QWidget& window) {
    return window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
}

// A language file with a distinct text for every entry the window reads.
const char kMarkedFile[] =
    "[Main]\n"
    "LanquageFile=marked\n"
    "Translate=Translated by Somebody\n"
    "Email=translator@example.org\n"
    "WebSite=https://translator.example.org\n"
    "[AboutProgram]\n"
    "Caption=About Korvalen\n"
    "ButtonClose=Fine\n"
    "ProductName=Product <b>X</b>\n"
    "Version=Release\n"
    "ProgramSection=Made by\n"
    "WebSite=Web\n"
    "Email=Mail\n"
    "TranslateSection=Translation\n"
    "HistorySection=History\n";

}  // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void builtInTextsWithoutALanguageFile() {
        ProgramFolder folder;
        TFrmAbout window(nullptr);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Informace o programu"));
        QCOMPARE(TextOf(window, "btn_Close"), QStringLiteral("Budíž"));
        QCOMPARE(TextOf(window, "txt_ProductName"), QStringLiteral("Korvalen"));
        QCOMPARE(TextOf(window, "txt_Version"), QStringLiteral("Verze 1.2"));
        for (const char* name : {"txt_WebSite", "txt_WebSite2"})
            QCOMPARE(TextOf(window, name), QStringLiteral("Web"));
        for (const char* name : {"txt_Email", "txt_Email2"})
            QCOMPARE(TextOf(window, name), QStringLiteral("E-mail"));
        for (const char* name : {"txt_Translate", "txt_TranslateEmail", "txt_TranslateWebSite"})
            QCOMPARE(TextOf(window, name), QString());
        // Without the translator's addresses, their rows stand empty no longer.
        Pages(window)->setCurrentIndex(1);
        for (const char* name : {"txt_WebSite2", "txt_Email2", "txt_TranslateWebSite"})
            QVERIFY2(!window.findChild<QLabel*>(QLatin1String(name))->isVisible(), name);
        Pages(window)->setCurrentIndex(0);
        QTabWidget* pages = Pages(window);
        QCOMPARE(pages->count(), 3);
        QCOMPARE(WithoutAccessKey(pages->tabText(0)), QStringLiteral("Tvůrce programu"));
        QCOMPARE(WithoutAccessKey(pages->tabText(1)), QStringLiteral("Překlad"));
        QCOMPARE(WithoutAccessKey(pages->tabText(2)), QStringLiteral("Historie programu"));
        QCOMPARE(pages->currentIndex(), 0);

        // The maker's details are the ones the program is configured with.
        QCOMPARE(TextOf(window, "txt_URL"), QString::fromUtf8(MakerInfo::kWebAddress));
        QCOMPARE(TextOf(window, "txt_ProgrammerEmail"),
                 QString::fromUtf8(MakerInfo::kSupportEmail));
        QCOMPARE(TextOf(window, "Label1"), QString::fromUtf8(MakerInfo::kNameLine));
        QCOMPARE(TextOf(window, "Label2"), QString::fromUtf8(MakerInfo::kPostalAddress));
        for (const char* name : {"Image1", "Image3"}) {
            QPixmap picture = window.findChild<QLabel*>(QLatin1String(name))->pixmap();
            QCOMPARE(picture.size(), QSize(100, 107));
        }
    }

    void textsFromTheLanguageFile() {
        ProgramFolder folder;
        folder.WriteLanguageFile("marked", kMarkedFile);
        App().CurrentLanguage = "marked";
        TFrmAbout window(nullptr);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("About Korvalen"));
        QCOMPARE(TextOf(window, "btn_Close"), QStringLiteral("Fine"));
        QCOMPARE(TextOf(window, "txt_ProductName"), QStringLiteral("Product <b>X</b>"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("txt_ProductName"))->textFormat(),
                 Qt::PlainText);
        QCOMPARE(TextOf(window, "txt_Version"), QStringLiteral("Release 1.2"));
        QCOMPARE(TextOf(window, "txt_WebSite"), QStringLiteral("Web"));
        QCOMPARE(TextOf(window, "txt_WebSite2"), QStringLiteral("Web"));
        QCOMPARE(TextOf(window, "txt_Email"), QStringLiteral("Mail"));
        QCOMPARE(TextOf(window, "txt_Email2"), QStringLiteral("Mail"));
        QCOMPARE(TextOf(window, "txt_Translate"), QStringLiteral("Translated by Somebody"));
        QCOMPARE(TextOf(window, "txt_TranslateEmail"), QStringLiteral("translator@example.org"));
        QCOMPARE(TextOf(window, "txt_TranslateWebSite"),
                 QStringLiteral("https://translator.example.org"));
        QTabWidget* pages = Pages(window);
        pages->setCurrentIndex(1);
        for (const char* name : {"txt_WebSite2", "txt_Email2", "txt_TranslateWebSite"})
            QVERIFY2(window.findChild<QLabel*>(QLatin1String(name))->isVisible(), name);
        QCOMPARE(WithoutAccessKey(pages->tabText(0)), QStringLiteral("Made by"));
        QCOMPARE(WithoutAccessKey(pages->tabText(1)), QStringLiteral("Translation"));
        QCOMPARE(WithoutAccessKey(pages->tabText(2)), QStringLiteral("History"));
    }

    void reapplyingChangesTheTitleAtOnceAndReturnsToTheFirstPage() {
        ProgramFolder folder;
        folder.WriteLanguageFile("marked", kMarkedFile);
        TFrmAbout window(nullptr);
        window.show();
        Pages(window)->setCurrentIndex(2);

        App().CurrentLanguage = "marked";
        window.ApplyLanguage();
        QCOMPARE(window.windowTitle(), QStringLiteral("About Korvalen"));
        QCOMPARE(Pages(window)->currentIndex(), 0);
        QCOMPARE(TextOf(window, "txt_Translate"), QStringLiteral("Translated by Somebody"));

        // Back to a language without a file: the translator's texts go empty again.
        Pages(window)->setCurrentIndex(1);
        App().CurrentLanguage = "none";
        window.ApplyLanguage();
        QCOMPARE(window.windowTitle(), QStringLiteral("Informace o programu"));
        QCOMPARE(Pages(window)->currentIndex(), 0);
        QCOMPARE(TextOf(window, "txt_Translate"), QString());
    }

    void clickingAnAddressOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << QStringLiteral("http://translator.example.org") << true;
        QTest::newRow("HTTPS") << QStringLiteral("HTTPS://Translator.Example.org/cs") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("file path") << QStringLiteral("/usr/bin/xterm") << false;
        QTest::newRow("program name") << QStringLiteral("notepad.exe") << false;
    }

    void clickingAnAddressOpensOnlyWebAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        ProgramFolder folder;
        folder.WriteLanguageFile("czech", "[Main]\nWebSite=" + address.toStdString() + "\n");
        TFrmAbout window(nullptr);
        window.show();
        Pages(window)->setCurrentIndex(1);
        auto* link = window.findChild<QLabel*>(QStringLiteral("txt_TranslateWebSite"));
        QCOMPARE(link->text(), address);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2));

        auto calls = folder.Desktop.CallsOf("openUrl");
        QCOMPARE(calls.size(), size_t(opened ? 1 : 0));
        if (opened)
            QCOMPARE(calls[0].text, address);
        QCOMPARE(folder.Desktop.Calls.size(), calls.size());  // and nothing else is shown
    }

    void clickingTheMakersAddressOpensIt() {
        ProgramFolder folder;
        TFrmAbout window(nullptr);
        window.show();
        auto* link = window.findChild<QLabel*>(QStringLiteral("txt_URL"));
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2));
        QTest::mouseClick(link, Qt::RightButton, {}, QPoint(2, link->height() / 2));
        auto calls = folder.Desktop.CallsOf("openUrl");
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].text, QString::fromUtf8(MakerInfo::kWebAddress));
        QVERIFY(folder.Desktop.CallsOf("message").empty());

        // With no program to open it, the user is told.
        folder.Desktop.OpenSucceeds = false;
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2));
        auto messages = folder.Desktop.CallsOf("message");
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].caption, QStringLiteral("Informace o programu"));
        QCOMPARE(messages[0].text, QStringLiteral("Adresu nelze otevřít: není zaregistrován "
                                                  "žádný program, který by ji otevřel."));
    }

    void historyIsReadOnlyButScrollableAndSelectable() {
        ProgramFolder folder;
        TFrmAbout window(nullptr);
        window.show();
        Pages(window)->setCurrentIndex(2);
        auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 26);
        // The headings in the language in use, this version with the date of its build.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Verze 1\\.2 \\[sestavení \\d{1,2}\\.\\d{1,2}\\."
                                              "\\d{4}\\]$"))
                .match(lines.first())
                .hasMatch(),
            qPrintable(lines.first()));
        QCOMPARE(lines[6], QStringLiteral("Verze 1.1 [sestavení 3.8.2003]"));
        QCOMPARE(lines[7], QStringLiteral("[+] Dotaz při přepisu existujiciho play listu"));
        QCOMPARE(lines[5], QString());
        QCOMPARE(lines[22], QStringLiteral("Legenda"));
        QCOMPARE(lines.last(), QStringLiteral("[*] Změněno"));

        QString before = memo->toPlainText();
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("typed"));
        QTest::keyClick(memo, Qt::Key_Delete);
        QCOMPARE(memo->toPlainText(), before);

        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(memo->textCursor().selectedText().size(), before.size());
        QScrollBar* scroll = memo->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum());
        QCOMPARE(scroll->value(), scroll->maximum());
    }

    void theMainWindowHoldsTheReferenceOnlyWhileShown() {
        ProgramFolder folder;
        TFrmPlayListMain main(folder.ExecutablePath());
        TFrmAbout* seen = nullptr;
        QTimer::singleShot(0, [&] {
            seen = App().FrmAbout;
            QVERIFY(seen != nullptr);
            QCOMPARE(seen->windowTitle(), QStringLiteral("Informace o programu"));
            seen->findChild<QPushButton*>(QStringLiteral("btn_Close"))->click();
        });
        main.btn_AboutClick();
        QVERIFY(seen != nullptr);
        QVERIFY(App().FrmAbout == nullptr);
    }
};

QTEST_MAIN(AboutWindowTest)
#include "AboutWindowTest.moc"
