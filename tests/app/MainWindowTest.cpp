#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "app/Guard.h"
#include "app/ProgramState.h"
#include "app/UPlayListMain.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "search/TrackListModel.h"
#include "search/USearchFile.h"
#include "support/ProgramFolder.h"

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    static QString HintOf(TFrmPlayListMain& window, const char* button) {
        return window.findChild<QToolButton*>(QLatin1String(button))->toolTip();
    }

private Q_SLOTS:
    void programFolderAndLanguageComeFromBesideTheExecutable() {
        ProgramFolder folder;
        TFrmPlayListMain window(folder.ExecutablePath());
        QCOMPARE(App().AppDir, folder.Path());
        QCOMPARE(App().LanguageDir, folder.Path() + "Language/");
        QCOMPARE(App().CurrentLanguage, std::string("czech"));
        QCOMPARE(App().FrmPlayListMain, &window);

        App().SetProgramFolderFrom("/korvalen");
        QCOMPARE(App().AppDir, std::string("/"));
        QCOMPARE(App().LanguageDir, std::string("/Language/"));
    }

    void emptyLanguageValueNamesTheFileLangDotLng() {
        ProgramFolder folder;
        WriteBytes(folder.SettingsFile(), "[Main]\nLanguage=\n");
        folder.WriteLanguageFile("", "[Global]\nFormCaption=Nameless\n");
        TFrmPlayListMain window(folder.ExecutablePath());
        QCOMPARE(App().CurrentLanguage, std::string());
        QCOMPARE(window.windowTitle(), QStringLiteral("Nameless"));
    }

    void builtInTextsWithoutALanguageFile() {
        ProgramFolder folder;
        TFrmPlayListMain window(folder.ExecutablePath());
        QCOMPARE(window.windowTitle(), QStringLiteral("Tvorba náhodného play listu pro WinAmp"));
        QCOMPARE(window.QueryCloseText, QStringLiteral("Opravdu chcete ukončit programu?"));
        QCOMPARE(HintOf(window, "btn_PlayList"), QStringLiteral("Vytvoření play listu"));
        QCOMPARE(HintOf(window, "btn_SearchFile"), QStringLiteral("Vyhledání vhodných souborů"));
        QCOMPARE(HintOf(window, "btn_Setting"), QStringLiteral("Nastavení programu"));
        QCOMPARE(HintOf(window, "btn_Close"), QStringLiteral("Ukončit program"));
        QCOMPARE(HintOf(window, "btn_About"), QStringLiteral("Informace o programu"));
        QVERIFY(!FileExists(folder.SettingsFile()));
    }

    void textsFromTheChosenLanguageFile() {
        ProgramFolder folder(true);
        WriteBytes(folder.SettingsFile(), "[Main]\r\nLanguage=english\r\n");
        folder.WriteLanguageFile("markup", "[Global]\nHintAbout=<b>About</b>\nHintClose=\n");
        TFrmPlayListMain window(folder.ExecutablePath());
        QCOMPARE(window.windowTitle(), QStringLiteral("Random play list maker for WinAmp"));
        QCOMPARE(HintOf(window, "btn_SearchFile"), QStringLiteral("Find music files"));

        // Applying again reads the file named by the language in use now.
        App().CurrentLanguage = "markup";
        window.ApplyLanguage();
        QCOMPARE(window.windowTitle(), QStringLiteral("Tvorba náhodného play listu pro WinAmp"));
        QVERIFY(HintOf(window, "btn_About").contains(QStringLiteral("&lt;b&gt;About")));
        QCOMPARE(HintOf(window, "btn_Close"), QString());  // an empty hint: no tooltip
    }

    void answeringNoToTheExitQuestionKeepsEverything() {
        ProgramFolder folder(true);
        TFrmPlayListMain window(folder.ExecutablePath());
        window.show();
        window.findChild<QToolButton*>(QStringLiteral("btn_PlayList"))->click();
        folder.Desktop.YesNoAnswers = {false};
        window.findChild<QToolButton*>(QStringLiteral("btn_Close"))->click();

        QVERIFY(window.isVisible());
        QCOMPARE(window.MdiArea()->subWindowList().size(), 1);
        auto asked = folder.Desktop.CallsOf("ask");
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].caption, QStringLiteral("Information"));
        QCOMPARE(asked[0].text, QStringLiteral("Opravdu chcete ukončit programu?"));
        // Without a search window nothing is written.
        QVERIFY(!FileExists(folder.SettingsFile()));

        folder.Desktop.YesNoAnswers = {true};
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
    }

    void unsavedSearchListIsOfferedBeforeTheExitQuestion() {
        ProgramFolder folder;
        TFrmPlayListMain window(folder.ExecutablePath());
        window.show();
        window.btn_SearchFileClick();
        TFrmSearchFile* search = App().FrmSearchFile;
        QVERIFY(search);
        search->FileList()->SetLines({"/m/a.mp3", "/m/\xe8.mp3"});
        search->ListModified = true;

        folder.Desktop.YesNoAnswers = {true, false};  // save the list, but do not quit
        QVERIFY(!window.close());
        auto asked = folder.Desktop.CallsOf("ask");
        QCOMPARE(asked.size(), size_t(2));
        QCOMPARE(asked[0].text, QStringLiteral("Seznam souborů není uložen. Chcete jej uložit?"));
        QCOMPARE(asked[1].text, window.QueryCloseText);
        QCOMPARE(ReadBytes(folder.TrackListFile()), std::string("/m/a.mp3\r\n/m/\xe8.mp3\r\n"));
        // The answer was No, yet the search window's file kinds were stored.
        QCOMPARE(ReadBytes(folder.SettingsFile()),
                 std::string("[SearchFile]\r\nMPEG=1\r\nWAV=0\r\nWMA=1\r\nMID=0\r\nCDA=0\r\n"));
        QVERIFY(window.isVisible());
        QCOMPARE(App().FrmSearchFile, search);
    }

    void settingsThatCannotBeWrittenKeepTheProgramRunning() {
        ProgramFolder folder;
        std::filesystem::create_directory(folder.SettingsFile());  // cannot be replaced
        TFrmPlayListMain window(folder.ExecutablePath());
        window.show();
        window.btn_SearchFileClick();
        folder.Desktop.YesNoAnswers = {true};
        QVERIFY(!window.close());
        auto errors = folder.Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].text,
                 QString::fromStdString("Unable to write to " + folder.SettingsFile() + "."));
        QVERIFY(window.isVisible());
    }

    void toolButtonsOpenAtMostOneChildOfEachKind() {
        ProgramFolder folder;
        auto* window = new TFrmPlayListMain(folder.ExecutablePath());
        window->show();
        for (int i = 0; i < 2; ++i) {
            window->findChild<QToolButton*>(QStringLiteral("btn_SearchFile"))->click();
            window->findChild<QToolButton*>(QStringLiteral("btn_PlayList"))->click();
        }
        QCOMPARE(window->MdiArea()->subWindowList().size(), 2);
        QVERIFY(App().FrmSearchFile != nullptr);
        QVERIFY(App().FrmCreatePlayList != nullptr);

        // A closed child empties its reference, so the button makes a new one.
        window->MdiArea()->subWindowList().constFirst()->close();
        QTRY_COMPARE(window->MdiArea()->subWindowList().size(), 1);

        // Windows still open go with the main window and clear their references.
        delete window;
        QVERIFY(App().FrmSearchFile == nullptr);
        QVERIFY(App().FrmCreatePlayList == nullptr);
        QVERIFY(App().FrmPlayListMain == nullptr);
    }

    void handlerErrorsShowTheStandardErrorBox() {
        ProgramFolder folder;
        bool after = false;
        bool completed = RunGuarded(nullptr, [&] {
            throw FileError("Cannot create file /x/FileList.dat");
            after = true;
        });
        QVERIFY(!completed);
        QVERIFY(!after);
        auto errors = folder.Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].caption, QStringLiteral("Korvalen"));
        QCOMPARE(errors[0].text, QStringLiteral("Cannot create file /x/FileList.dat."));
    }

    void errorBoxFullStopRule() {
        const std::pair<const char*, const char*> cases[] = {
            {"Unable to write to /a/Korvalen.ini", "Unable to write to /a/Korvalen.ini."},
            {"Done.", "Done."},  // "." itself
            {"Why?", "Why?."},   // "?" comes after "."
            {"Odd!", "Odd!"},    // "!" comes before "."
            {"(x)", "(x)"},      // so does ")"
            {"", ""},
            {"Chyba č", "Chyba č."},
        };
        for (const auto& [text, expected] : cases)
            QCOMPARE(WithFinalStop(QString::fromUtf8(text)), QString::fromUtf8(expected));
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
