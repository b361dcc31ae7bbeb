#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "about/UAbout.h"
#include "app/UPlayListMain.h"
#include "files/FileIo.h"
#include "files/IniFile.h"
#include "lang/USetting.h"
#include "settings/Settings.h"
#include "support/ProgramFolder.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

namespace {

QComboBox* LanguageBox(TFrmSetting& window) {
    return window.findChild<QComboBox*>(QStringLiteral("cb_Language"));
}

QPushButton* Button(QWidget& window, const char* name) {
    return window.findChild<QPushButton*>(QLatin1String(name));
}

// Selects the last entry whose identifier is id, as the user would.
void Choose(TFrmSetting& window, const std::string& id) {
    auto it = std::find(window.LanguageIds.rbegin(), window.LanguageIds.rend(), id);
    QVERIFY2(it != window.LanguageIds.rend(), id.c_str());
    LanguageBox(window)->setCurrentIndex(int(window.LanguageIds.rend() - it) - 1);
}

std::string StoredLanguage(const ProgramFolder& folder) {
    return IniFile(folder.SettingsFile()).ReadString("Main", "Language", "<none>");
}

}  // namespace

class SettingWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsEveryLanguageFileOfTheFolder() {
        ProgramFolder folder;
        const std::string dir = folder.LanguageDir();
        WriteBytes(dir + "lang_czech.lng", "[Main]\nLanquageFile=czech\nLanguageName=Čeština\n");
        WriteBytes(dir + "lang_english.lng",
                   "[Main]\nLanquageFile=english\nLanguageName=English\n");
        WriteBytes(dir + "Copy.LNG", "[Main]\nLanquageFile=english\nLanguageName=English copy\n");
        WriteBytes(dir + "nomain.lng", "[Global]\nFormCaption=Without a Main section\n");
        WriteBytes(dir + "noid.lng", "[Main]\nLanquageFile=\nLanguageName=Nameless\n");
        WriteBytes(dir + "cp1250.lng",
                   "[Main]\nLanquageFile=cz1250\nLanguageName=\xC8"
                   "e\x9Atina\n");
        WriteBytes(dir + ".hidden.lng", "[Main]\nLanquageFile=hidden\nLanguageName=Hidden\n");
        WriteBytes(dir + "readme.txt", "[Main]\nLanquageFile=text\nLanguageName=Text\n");
        std::filesystem::create_directory(dir + "folder.lng");
        App().CurrentLanguage = "english";

        TFrmSetting window(nullptr);
        QComboBox* box = LanguageBox(window);
        QCOMPARE(size_t(box->count()), window.LanguageIds.size());
        std::vector<std::pair<QString, std::string>> listed;
        for (int i = 0; i < box->count(); ++i)
            listed.emplace_back(box->itemText(i), window.LanguageIds[size_t(i)]);
        std::vector<std::pair<QString, std::string>> expected = {
            {QStringLiteral("Čeština"), "czech"},
            {QStringLiteral("English"), "english"},
            {QStringLiteral("English copy"), "english"},
            {QStringLiteral("Unknown"), ""},
            {QStringLiteral("Nameless"), ""},
            {QStringLiteral("Čeština"), "cz1250"}};
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(listed, expected);

        // Of the two files of the language in use, the later one in folder order is selected.
        auto last = std::find(window.LanguageIds.rbegin(), window.LanguageIds.rend(), "english");
        QCOMPARE(box->currentIndex(), int(window.LanguageIds.rend() - last) - 1);
        // Pending events were handled after each of the eight "*.lng" entries, listed or not.
        QCOMPARE(folder.Desktop.PendingEventPasses, 8);
    }

    void withoutTheLanguageInUseNothingIsSelectedAndOkDoesNothing_data() {
        QTest::addColumn<bool>("withFolder");
        QTest::newRow("other languages only") << true;
        QTest::newRow("no language folder") << false;
    }

    void withoutTheLanguageInUseNothingIsSelectedAndOkDoesNothing() {
        QFETCH(bool, withFolder);
        ProgramFolder folder;
        if (withFolder)
            folder.WriteLanguageFile("english",
                                     "[Main]\nLanquageFile=english\nLanguageName=English\n");
        else
            std::filesystem::remove_all(folder.LanguageDir());
        TFrmSetting window(nullptr);
        window.show();
        QCOMPARE(LanguageBox(window)->count(), withFolder ? 1 : 0);
        QCOMPARE(LanguageBox(window)->currentIndex(), -1);

        Button(window, "btn_OK")->click();
        QVERIFY(window.isVisible());
        QCOMPARE(App().CurrentLanguage, std::string("czech"));
        QVERIFY(!FileExists(folder.SettingsFile()));
        QCOMPARE(window.windowTitle(), QStringLiteral("Nastavení"));
        QCOMPARE(WithoutAccessKey(Button(window, "btn_OK")->text()), QStringLiteral("Použít"));
        QCOMPARE(WithoutAccessKey(Button(window, "btn_Cancel")->text()), QStringLiteral("Storno"));
        QCOMPARE(WithoutAccessKey(
                     window.findChild<QLabel*>(QStringLiteral("txt_SelectLanguage"))->text()),
                 QStringLiteral("Vyberte jazyk"));
    }

    void confirmingAppliesEveryOpenWindowAndStoresTheChoice_data() {
        QTest::addColumn<std::string>("settingsBefore");
        QTest::addColumn<std::string>("chosen");
        QTest::addColumn<std::string>("stored");
        // Confirming the language in use changes nothing, so nothing is written.
        QTest::newRow("the language in use, no settings file yet")
            << std::string() << std::string("czech") << std::string("<none>");
        QTest::newRow("another language, settings file kept")
            << std::string("[SearchFile]\r\nMPEG=0\r\n[Main]\r\nLanguage=czech\r\n")
            << std::string("english") << std::string("english");
    }

    void confirmingAppliesEveryOpenWindowAndStoresTheChoice() {
        QFETCH(std::string, settingsBefore);
        QFETCH(std::string, chosen);
        QFETCH(std::string, stored);
        ProgramFolder folder(true);
        if (!settingsBefore.empty())
            WriteBytes(folder.SettingsFile(), settingsBefore);
        TFrmPlayListMain main(folder.ExecutablePath());
        TFrmAbout about(&main);
        App().FrmAbout = &about;
        about.show();
        TFrmSetting window(&main);
        QObject::connect(&window, &TFrmSetting::LanguageChosen, &main,
                         &TFrmPlayListMain::ApplyLanguageEverywhere);
        window.show();
        QCOMPARE(window.LanguageIds[size_t(LanguageBox(window)->currentIndex())],
                 std::string("czech"));

        Choose(window, chosen);
        Button(window, "btn_OK")->click();

        QCOMPARE(App().CurrentLanguage, chosen);
        QCOMPARE(StoredLanguage(folder), stored);
        QVERIFY(!window.isVisible());
        bool english = chosen == "english";
        QCOMPARE(window.windowTitle(),
                 english ? QStringLiteral("Settings") : QStringLiteral("Nastavení"));
        QCOMPARE(WithoutAccessKey(Button(window, "btn_OK")->text()),
                 english ? QStringLiteral("Apply") : QStringLiteral("Použít"));
        QCOMPARE(main.windowTitle(),
                 english ? QStringLiteral("Random play list maker for WinAmp")
                         : QStringLiteral("Tvorba náhodného play listu pro WinAmp"));
        QCOMPARE(about.windowTitle(), english ? QStringLiteral("About the program")
                                              : QStringLiteral("Informace o programu"));
        if (!settingsBefore.empty())
            QCOMPARE(IniFile(folder.SettingsFile()).ReadString("SearchFile", "MPEG", "?"),
                     std::string("0"));
    }

    // Another copy of the program chose a language since this one started: confirming the
    // language this copy shows is no change and writes nothing.
    void aLanguageAnotherCopyChoseStaysWhenNothingIsChosenHere() {
        ProgramFolder folder(true);
        TFrmPlayListMain main(folder.ExecutablePath());
        Settings(folder.SettingsFile()).SetLanguage("german");
        TFrmSetting window(&main);
        window.show();
        Button(window, "btn_OK")->click();
        QVERIFY(!window.isVisible());
        QCOMPARE(App().CurrentLanguage, std::string("czech"));
        QCOMPARE(StoredLanguage(folder), std::string("german"));
    }

    void anEmptyIdentifierIsUsedAndStoredAsItStands() {
        ProgramFolder folder;
        folder.WriteLanguageFile("czech",
                                 "[Main]\nLanquageFile=czech\n[Global]\nFormCaption=Czech\n");
        WriteBytes(folder.LanguageDir() + "nameless.lng", "[Global]\nFormCaption=Nameless\n");
        TFrmPlayListMain main(folder.ExecutablePath());
        QCOMPARE(main.windowTitle(), QStringLiteral("Czech"));
        TFrmSetting window(&main);
        QObject::connect(&window, &TFrmSetting::LanguageChosen, &main,
                         &TFrmPlayListMain::ApplyLanguageEverywhere);
        Choose(window, "");
        Button(window, "btn_OK")->click();

        QCOMPARE(App().CurrentLanguage, std::string());
        QCOMPARE(StoredLanguage(folder), std::string());
        // No file is named "lang_.lng", so the built-in texts apply.
        QCOMPARE(main.windowTitle(), QStringLiteral("Tvorba náhodného play listu pro WinAmp"));
    }

    void aFailedWriteShowsTheErrorAndKeepsTheNewLanguage() {
        ProgramFolder folder(true);
        std::filesystem::create_directory(folder.SettingsFile());  // cannot be written over
        TFrmPlayListMain main(folder.ExecutablePath());
        TFrmSetting window(&main);
        QObject::connect(&window, &TFrmSetting::LanguageChosen, &main,
                         &TFrmPlayListMain::ApplyLanguageEverywhere);
        window.show();
        Choose(window, "english");
        Button(window, "btn_OK")->click();

        auto errors = folder.Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].text, QStringLiteral("Unable to write to %1.")
                                     .arg(QString::fromStdString(folder.SettingsFile())));
        QVERIFY(window.isVisible());
        QCOMPARE(App().CurrentLanguage, std::string("english"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(main.windowTitle(), QStringLiteral("Random play list maker for WinAmp"));
    }

    void cancelTheCloseBoxAndEnterChangeNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << QStringLiteral("cancel");
        QTest::newRow("close box") << QStringLiteral("close");
        QTest::newRow("enter") << QStringLiteral("enter");
    }

    void cancelTheCloseBoxAndEnterChangeNothing() {
        QFETCH(QString, how);
        ProgramFolder folder(true);
        TFrmPlayListMain main(folder.ExecutablePath());
        TFrmSetting window(&main);
        QObject::connect(&window, &TFrmSetting::LanguageChosen, &main,
                         &TFrmPlayListMain::ApplyLanguageEverywhere);
        window.show();
        Choose(window, "english");
        if (how == QLatin1String("cancel"))
            Button(window, "btn_Cancel")->click();
        else if (how == QLatin1String("close"))
            window.close();
        else
            QTest::keyClick(LanguageBox(window), Qt::Key_Return);

        QCOMPARE(window.isVisible(), how == QLatin1String("enter"));
        QCOMPARE(App().CurrentLanguage, std::string("czech"));
        QVERIFY(!FileExists(folder.SettingsFile()));
        QCOMPARE(main.windowTitle(), QStringLiteral("Tvorba náhodného play listu pro WinAmp"));
    }

    void theMainWindowHoldsTheReferenceOnlyWhileShown() {
        ProgramFolder folder(true);
        TFrmPlayListMain main(folder.ExecutablePath());
        // The window lets pending events run while it lists the languages, before it is
        // shown, so the test acts once it is on screen.
        TFrmSetting* seen = nullptr;
        QTimer poll(&main);
        connect(&poll, &QTimer::timeout, [&] {
            if (!App().FrmSetting || !App().FrmSetting->isVisible())
                return;
            poll.stop();
            seen = App().FrmSetting;
            QCOMPARE(seen->windowTitle(), QStringLiteral("Nastavení"));
            Choose(*seen, "english");
            Button(*seen, "btn_OK")->click();
        });
        poll.start(5);
        main.btn_SettingClick();
        QVERIFY(seen != nullptr);
        QVERIFY(App().FrmSetting == nullptr);
        QCOMPARE(main.windowTitle(), QStringLiteral("Random play list maker for WinAmp"));
    }
};

QTEST_MAIN(SettingWindowTest)
#include "SettingWindowTest.moc"
