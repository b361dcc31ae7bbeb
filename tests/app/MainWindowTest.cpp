#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "app/UPlayListMain.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "index/TrackIndex.h"
#include "index/TrackQuery.h"
#include "platform/DesktopPlatform.h"
#include "playlist/UCreatePlayList.h"
#include "search/TrackListModel.h"
#include "search/USearchFile.h"
#include "support/ProgramFolder.h"
#include "ui/Guard.h"
#include "ui/ProgramState.h"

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
        QCOMPARE(App().AppDir, FolderOf(folder.ExecutablePath()));
        QCOMPARE(App().LanguageDir, folder.LanguageDir());
        QCOMPARE(App().SettingsFileName(), folder.SettingsFile());
        QCOMPARE(App().TrackListFileName(), folder.TrackListFile());
        QCOMPARE(App().CurrentLanguage, std::string("czech"));
        QCOMPARE(App().FrmPlayListMain, &window);

        App().SetProgramFolderFrom("/korvalen");
        QCOMPARE(App().AppDir, std::string("/"));
        QCOMPARE(App().LanguageDir, std::string("/Language") + kPathSeparator);
    }

    void emptyLanguageValueNamesTheFileLangDotLng() {
        ProgramFolder folder;
        WriteBytes(folder.SettingsFile(), "[Main]\nLanguage=\n");
        folder.WriteLanguageFile("", "[Global]\nFormCaption=Nameless\n");
        TFrmPlayListMain window(folder.ExecutablePath());
        QCOMPARE(App().CurrentLanguage, std::string());
        QCOMPARE(window.windowTitle(), QStringLiteral("Nameless"));
    }

    // An empty main window tells a new user where to begin, with the keys of both windows,
    // until a track list exists.
    void aNewUserIsToldToSearchFirstThenBuild() {
        ProgramFolder folder(true);
        WriteBytes(folder.SettingsFile(), "[Main]\r\nLanguage=english\r\n");
        TFrmPlayListMain window(folder.ExecutablePath());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel* hint = window.FirstStartHint();
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("First search for your music (Ctrl+2), then build a "
                                              "play list from it (Ctrl+1)."));
        QVERIFY(window.MdiArea()->viewport()->rect().contains(hint->geometry()));
        WriteBytes(folder.TrackListFile(), "/music/a.mp3\r\n");
        QTRY_VERIFY(!hint->isVisible());
        std::filesystem::remove(folder.TrackListFile());
        QTRY_VERIFY(hint->isVisible());
    }

    void builtInTextsWithoutALanguageFile() {
        ProgramFolder folder;
        TFrmPlayListMain window(folder.ExecutablePath());
        QCOMPARE(window.windowTitle(), QStringLiteral("Tvorba náhodného play listu pro WinAmp"));
        QCOMPARE(window.QueryCloseText, QStringLiteral("Opravdu chcete ukončit program?"));
        // Each hint names the button's key.
        QCOMPARE(HintOf(window, "btn_PlayList"), QStringLiteral("Vytvoření play listu (Ctrl+1)"));
        QCOMPARE(HintOf(window, "btn_SearchFile"),
                 QStringLiteral("Vyhledání vhodných souborů (Ctrl+2)"));
        QCOMPARE(HintOf(window, "btn_Setting"), QStringLiteral("Nastavení programu (Ctrl+3)"));
        QCOMPARE(HintOf(window, "btn_Close"), QStringLiteral("Ukončit program (Ctrl+Q)"));
        QCOMPARE(HintOf(window, "btn_About"), QStringLiteral("Informace o programu (F1)"));
        QVERIFY(!FileExists(folder.SettingsFile()));
    }

    void textsFromTheChosenLanguageFile() {
        ProgramFolder folder(true);
        WriteBytes(folder.SettingsFile(), "[Main]\r\nLanguage=english\r\n");
        folder.WriteLanguageFile("markup", "[Global]\nHintAbout=<b>About</b>\nHintClose=\n");
        TFrmPlayListMain window(folder.ExecutablePath());
        QCOMPARE(window.windowTitle(), QStringLiteral("Random play list maker for WinAmp"));
        QCOMPARE(HintOf(window, "btn_SearchFile"), QStringLiteral("Find music files (Ctrl+2)"));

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
        QCOMPARE(asked[0].text, QStringLiteral("Opravdu chcete ukončit program?"));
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
        search->findChild<QCheckBox*>(QStringLiteral("cb_MIDI"))->click();

        folder.Desktop.YesNoAnswers = {true, false};  // save the list, but do not quit
        QVERIFY(!window.close());
        auto asked = folder.Desktop.CallsOf("ask");
        QCOMPARE(asked.size(), size_t(2));
        QCOMPARE(asked[0].text, QStringLiteral("Seznam souborů není uložen. Chcete jej uložit?"));
        QCOMPARE(asked[1].text, window.QueryCloseText);
        QCOMPARE(ReadBytes(folder.TrackListFile()), std::string("/m/a.mp3\r\n/m/\xe8.mp3\r\n"));
        // The answer was No, yet the kind the user ticked was stored (and nothing else).
        QCOMPARE(ReadBytes(folder.SettingsFile()), std::string("[SearchFile]\r\nMID=1\r\n"));
        QVERIFY(window.isVisible());
        QCOMPARE(App().FrmSearchFile, search);
    }

    // A settings file that cannot be written is reported once, and the program still ends.
    void settingsThatCannotBeWrittenDoNotKeepTheProgramFromEnding() {
        ProgramFolder folder;
        std::filesystem::create_directory(folder.SettingsFile());  // cannot be replaced
        TFrmPlayListMain window(folder.ExecutablePath());
        window.show();
        window.btn_SearchFileClick();
        App().FrmSearchFile->findChild<QCheckBox*>(QStringLiteral("cb_MIDI"))->click();
        folder.Desktop.YesNoAnswers = {true};
        QVERIFY(window.close());
        auto errors = folder.Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].text, QString::fromStdString("Do souboru " + folder.SettingsFile() +
                                                        " nelze zapisovat."));
        QVERIFY(!window.isVisible());
    }

    // A track list whose save failed keeps the program running, without the exit question
    // that three Enters would have answered.
    void aFailedSaveOfTheTrackListStopsTheClose() {
        ProgramFolder folder;
        std::filesystem::create_directory(folder.TrackListFile());  // cannot be replaced
        TFrmPlayListMain window(folder.ExecutablePath());
        window.show();
        window.btn_SearchFileClick();
        App().FrmSearchFile->FileList()->SetLines({"/m/a.mp3"});
        App().FrmSearchFile->ListModified = true;
        folder.Desktop.YesNoAnswers = {true};  // save it; the failed save asks nothing more
        QVERIFY(!window.close());
        QCOMPARE(folder.Desktop.CallsOf("error").size(), size_t(1));
        auto asked = folder.Desktop.CallsOf("ask");
        QCOMPARE(asked.size(), size_t(1));  // the save question only
        QVERIFY(window.isVisible());
        QVERIFY(App().FrmSearchFile && App().FrmSearchFile->ListModified);
    }

    // With maximised children, the tool button of an open window brings it to the front; its
    // key does the same, and Tab reaches the buttons.
    void toolButtonsBringTheirOpenWindowToTheFront() {
        ProgramFolder folder;
        TFrmPlayListMain window(folder.ExecutablePath());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // A button's key presses it visibly, which takes a moment.
        QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
        QTRY_VERIFY(App().FrmCreatePlayList);
        QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier);
        QTRY_VERIFY(App().FrmSearchFile);
        QMdiArea* area = window.MdiArea();
        QCOMPARE(area->activeSubWindow()->widget(), static_cast<QWidget*>(App().FrmSearchFile));

        QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("btn_PlayList")),
                          Qt::LeftButton);
        QCOMPARE(area->subWindowList().size(), 2);
        QCOMPARE(area->activeSubWindow()->widget(), static_cast<QWidget*>(App().FrmCreatePlayList));
        QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier);
        QTRY_COMPARE(area->activeSubWindow()->widget(), static_cast<QWidget*>(App().FrmSearchFile));
        QCOMPARE(area->subWindowList().size(), 2);

        auto* tool = window.findChild<QToolButton*>(QStringLiteral("btn_Setting"));
        QCOMPARE(tool->focusPolicy(), Qt::TabFocus);
    }

    // Restored, a child takes its designed size within the free area; the main window cannot
    // be made so small that a child is cut off.
    void childrenRestoreToTheirDesignedSizeAndAreNeverCutOff() {
        ProgramFolder folder;
        TFrmPlayListMain window(folder.ExecutablePath());
        window.resize(696, 532);
        window.show();
        window.btn_PlayListClick();
        QMdiSubWindow* frame = window.MdiArea()->subWindowList().constFirst();
        QVERIFY(frame->isMaximized());
        frame->showNormal();
        QWidget* builder = frame->widget();
        const QSize area = window.MdiArea()->viewport()->size();
        QCOMPARE(builder->width(),
                 std::min(608, area.width() - (frame->width() - builder->width())));
        QVERIFY(builder->height() >= builder->minimumHeight());
        QVERIFY(QRect(QPoint(), area).contains(frame->geometry()));

        frame->showMaximized();
        window.resize(100, 100);
        QCOMPARE(window.size(), window.minimumSize());
        QVERIFY(builder->width() >= builder->minimumWidth());
        QVERIFY(window.MdiArea()->viewport()->height() >= frame->minimumSizeHint().height());
        // Built without a track list, the builder's panel is still whole in the smaller window.
        auto* panel = builder->findChild<QWidget*>(QStringLiteral("pl_Random"));
        QVERIFY(QRect(QPoint(), builder->size()).contains(panel->geometry()));
    }

    // Each child opens maximised, the second as the first, and fills the area however the
    // main window is made larger or smaller; switching to the other child shows it maximised
    // in the same way (the area keeps the child in front maximised); restored, each takes its
    // place inside the area.
    void everyChildOpensMaximisedAndFollowsTheMainWindow() {
        ProgramFolder folder;
        TFrmPlayListMain window(folder.ExecutablePath());
        window.resize(696, 532);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.btn_PlayListClick();
        window.btn_SearchFileClick();
        QMdiArea* area = window.MdiArea();
        QCOMPARE(area->subWindowList().size(), 2);
        for (QMdiSubWindow* front : area->subWindowList()) {
            area->setActiveSubWindow(front);
            for (QSize size : {QSize(696, 532), QSize(1200, 900), QSize(800, 600)}) {
                window.resize(size);
                QApplication::processEvents();
                QVERIFY2(front->isMaximized(), qPrintable(front->widget()->objectName()));
                QCOMPARE(front->geometry(), QRect(QPoint(), area->viewport()->size()));
            }
        }
        for (QMdiSubWindow* frame : area->subWindowList()) {
            area->setActiveSubWindow(frame);
            frame->showNormal();
            QVERIFY(QRect(QPoint(), area->viewport()->size()).contains(frame->geometry()));
        }
    }

    // Question boxes and file dialogs speak the language of the language file.
    void qtTextsFollowTheLanguageInUse() {
        const std::pair<const char*, const char*> cases[] = {
            {"czech", "&Ano"}, {"english", "&Yes"}, {"german", "&Ja"}, {"missing", "&Ano"}};
        for (const auto& [language, yes] : cases) {
            ProgramFolder folder(true);
            WriteBytes(folder.SettingsFile(), std::string("[Main]\r\nLanguage=") + language);
            TFrmPlayListMain window(folder.ExecutablePath());
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8(yes));
        }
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

    // Qt's file dialog keeps a history in its settings; the program writes no file of its own
    // for it, in the home folder or elsewhere.
    // The real file dialogs, opened as the user opens them (the builder's save dialog, the
    // search window's Add file) and cancelled, leave no file in the home or configuration
    // folder: Qt's own dialog history is kept nowhere.
    void fileDialogsWriteNothingIntoTheHomeFolder() {
        TempDir home;
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QByteArray::fromStdString(home.Path()));
        qunsetenv("XDG_CONFIG_HOME");
        {
            ProgramFolder folder;  // an installed layout gives itself an empty home again
            WriteBytes(folder.TrackListFile(), "/music/a.mp3\r\n");
            DesktopPlatform desktop;
            App().Desktop = &desktop;
            TFrmPlayListMain main(folder.ExecutablePath());
            main.show();
            QTimer cancel;
            QObject::connect(&cancel, &QTimer::timeout, [] {
                if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                    QTest::keyClick(dialog, Qt::Key_Escape);
            });
            cancel.start(50);
            main.btn_PlayListClick();
            auto* build =
                App().FrmCreatePlayList->findChild<QPushButton*>(QStringLiteral("btn_Random"));
            QTest::mouseClick(build, Qt::LeftButton);
            main.btn_SearchFileClick();
            TFrmSearchFile* search = App().FrmSearchFile;
            search->activateWindow();
            QTest::keyClick(search, Qt::Key_N, Qt::ControlModifier);
            cancel.stop();
            QVERIFY(!FileExists(folder.Path() + "winamp.m3u"));
            for (const char* variable : {"HOME", "XDG_CONFIG_HOME"}) {
                const std::string place = qEnvironmentVariable(variable).toStdString();
                if (place.empty())
                    continue;
                for (const auto& entry : std::filesystem::recursive_directory_iterator(place))
                    QVERIFY2(!entry.is_regular_file(), entry.path().string().c_str());
            }
            App().Desktop = &folder.Desktop;
        }
        qputenv("HOME", savedHome);
        if (savedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    }

    // A Yes/No question of the real desktop cannot be dismissed without an answer: Esc and
    // the title bar's close button leave it open; Yes and No answer it.
    void questionsNeedYesOrNo() {
        DesktopPlatform desktop;
        for (bool yes : {true, false}) {
            int step = 0;
            bool stayedOpen = true;
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                stayedOpen = stayedOpen && box->isVisible();
                if (step == 0)
                    QTest::keyClick(box, Qt::Key_Escape);
                else if (step == 1)
                    box->close();
                else if (step == 2)
                    QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No),
                                      Qt::LeftButton);
                ++step;
            });
            answer.start(30);
            const bool answered = desktop.AskYesNo(nullptr, QStringLiteral("Information"),
                                                   QStringLiteral("Uložit?"), true);
            answer.stop();
            QCOMPARE(answered, yes);
            QCOMPARE(step, 3);
            QVERIFY(stayedOpen);
        }
    }

    // An error is said in the language in use: a file's, with the system's reason, the track
    // index's and a query's; korvalen-cli keeps the English of what().
    void errorsAreSaidInTheLanguageInUse() {
        const FileError noFolder(FileMessageId::CannotCreateFile, "/x/a.mp3", ENOENT);
        const FileError space(
            FileMessage{FileMessageId::NotEnoughSpaceFor, {"/m", "2 MB", "1 MB"}});
        QCOMPARE(std::string(noFolder.what()),
                 "Cannot create file /x/a.mp3: " + std::string(std::strerror(ENOENT)));
        const IndexError busy(
            "Cannot write the track index /m/TrackIndex.db (database is locked)",
            FileMessage{FileMessageId::IndexCannotWrite, {"/m/TrackIndex.db"}, EBUSY});
        std::exception_ptr query;
        try {
            ParseTrackQuery("year:1990..x");
        } catch (const QueryError& error) {
            query = std::make_exception_ptr(error);
        }
        QVERIFY(query);
        const struct {
            const char* Language;
            std::exception_ptr Error;
            const char* Shown;
        } cases[] = {
            {"czech", std::make_exception_ptr(noFolder),
             "Soubor /x/a.mp3 nelze vytvořit: soubor nebo složka neexistuje."},
            {"english", std::make_exception_ptr(noFolder),
             "Cannot create file /x/a.mp3: no such file or folder."},
            {"german", std::make_exception_ptr(space),
             "Nicht genug Platz in /m: 2 MB benötigt, 1 MB frei."},
            {"czech", std::make_exception_ptr(space),
             "V /m není dost místa: je potřeba 2 MB, volných je 1 MB."},
            {"czech", std::make_exception_ptr(busy),
             "Do indexu skladeb /m/TrackIndex.db nelze zapisovat: soubor právě používá jiný "
             "program."},
            {"german", std::make_exception_ptr(busy),
             "In den Titelindex /m/TrackIndex.db kann nicht geschrieben werden: die Datei wird "
             "gerade von einem anderen Programm verwendet."},
            {"czech", query, "year přijímá číslo nebo rozsah A..B, A.. či ..B: 1990..x."},
            {"english", query, "year takes a number or a range A..B, A.. or ..B: 1990..x."},
            {"czech", std::make_exception_ptr(42), "Neznámá chyba."},
            {"german", std::make_exception_ptr(std::runtime_error("odd")), "odd."},
        };
        for (const auto& item : cases) {
            ProgramFolder folder(true);
            App().CurrentLanguage = item.Language;
            RunGuarded(nullptr, [&] { std::rethrow_exception(item.Error); });
            const auto errors = folder.Desktop.CallsOf("error");
            QCOMPARE(errors.size(), size_t(1));
            QCOMPARE(errors[0].text, QString::fromUtf8(item.Shown));
        }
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
