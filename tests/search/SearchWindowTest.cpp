// The search window, its worker and its folder browser, driven on the offscreen platform.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "TreeMaker.h"
#include "app/ProgramState.h"
#include "app/UPlayListMain.h"
#include "files/FileIo.h"
#include "files/IniFile.h"
#include "files/TextLines.h"
#include "lang/LanguageFile.h"
#include "search/TrackListModel.h"
#include "search/USearchFile.h"
#include "search/UZUNRBrowseDirectory.h"
#include "support/ProgramFolder.h"

namespace {

const QString kStart = QStringLiteral("Spustit hledání");
const QString kCancel = QStringLiteral("Přerušit hledání");
const QString kCaption = QStringLiteral("Seznam souborů");

QString Counted(qsizetype count) {
    return kCaption + QStringLiteral(" [%1]").arg(count);
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Makes a folder unwritable for the duration of a test: by its permissions, or for root by the
// immutable flag. Undone when the object goes.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
        if (geteuid() != 0) {
            applied_ = chmod(path_.c_str(), 0555) == 0;
        } else {
            int flags = 0;
            int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                applied_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
                immutable_ = applied_;
            }
            if (fd >= 0)
                close(fd);
        }
        if (applied_) {
            // Check that writing really fails here.
            std::string probe = path_ + "probe";
            int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) {
                close(fd);
                unlink(probe.c_str());
                applied_ = false;
            }
        }
    }
    ~ReadOnlyFolder() {
        if (immutable_) {
            int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                close(fd);
        } else {
            chmod(path_.c_str(), 0755);
        }
    }
    bool Applied() const { return applied_; }

private:
    std::string path_;
    bool applied_ = false;
    bool immutable_ = false;
};

}  // namespace

class SearchWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<TempDir> music_;
    QPointer<TFrmSearchFile> window_;

    void Open() {
        window_ = new TFrmSearchFile(nullptr);
        App().FrmSearchFile = window_;
        window_->resize(800, 520);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    template <typename T>
    T* Child(const char* name) const {
        T* child = window_->findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no child %s", name);
        return child;
    }
    QAction* Action(const char* name) const { return Child<QAction>(name); }
    QString ButtonText(const char* name) const { return Child<QPushButton>(name)->text(); }
    QString ListLabel() const { return Child<QLabel>("txt_FileList")->text(); }
    const std::vector<std::string>& Lines() const { return window_->FileList()->Lines(); }

    void SetPath(const std::string& path) {
        Child<QLineEdit>("ed_PathSearch")->setText(QString::fromStdString(path));
    }
    void SetDrives(const QString& text) { Child<QLineEdit>("ed_DiskSearch")->setText(text); }
    void Search() { Child<QPushButton>("btn_Search")->click(); }
    bool Idle() const { return !window_->SearchThread && ButtonText("btn_Search") == kStart; }
    void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(Idle(), 20000); }

    // The controls that a running search disables, each with its state now.
    std::vector<bool> SearchControlsEnabled() const {
        std::vector<bool> states;
        for (const char* name :
             {"cb_CDA", "cb_MIDI", "cb_MP3", "cb_Wav", "cb_WMA", "ed_DiskSearch", "ed_PathSearch",
              "btn_ClearFileList", "btn_Save", "btn_LoadList", "btn_SearchDir", "btn_SelectDrive"})
            states.push_back(Child<QWidget>(name)->isEnabled());
        states.push_back(Action("pop_Add")->isEnabled());
        states.push_back(Action("pop_Save")->isEnabled());
        return states;
    }

    // A tree of folders * files music files (and as many other files) under music_.
    void MakeBigTree(const std::string& root, int folders, int files) {
        for (int f = 0; f < folders; ++f) {
            std::string dir = root + "f" + std::to_string(f) + "/";
            std::filesystem::create_directories(dir);
            for (int i = 0; i < files; ++i) {
                WriteBytes(dir + std::to_string(i) + ".mp3", "");
                WriteBytes(dir + std::to_string(i) + ".txt", "");
            }
        }
    }

private Q_SLOTS:
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        music_ = std::make_unique<TempDir>();
    }

    void cleanup() {
        delete window_;
        folder_.reset();
        music_.reset();
    }

    void creationReadsKindsAndLeavesTheListEmpty() {
        Open();
        QCOMPARE(window_->windowTitle(), QStringLiteral("Vyhledávání hudebních souborů"));
        QVERIFY(Child<QCheckBox>("cb_MP3")->isChecked());
        QVERIFY(Child<QCheckBox>("cb_WMA")->isChecked());
        QVERIFY(!Child<QCheckBox>("cb_Wav")->isChecked());
        QVERIFY(!Child<QCheckBox>("cb_MIDI")->isChecked());
        QVERIFY(!Child<QCheckBox>("cb_CDA")->isChecked());
        QCOMPARE(Child<QCheckBox>("cb_CDA")->text(), QStringLiteral("CDA Audio Track (*.CDA)"));
        QCOMPARE(ButtonText("btn_Search"), kStart);
        QCOMPARE(ListLabel(), kCaption);
        QVERIFY(!Child<QPushButton>("btn_LoadList")->isEnabled());
        QVERIFY(!Action("pop_Delete")->isEnabled());
        QVERIFY(!Child<QLabel>("txt_ProcessSearchDirectory")->isVisible());
        QVERIFY(!window_->ListModified);
        QCOMPARE(Action("pop_Add")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(Action("pop_Delete")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
        QCOMPARE(Action("pop_Save")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        delete window_;

        WriteBytes(folder_->SettingsFile(),
                   "[SearchFile]\nMPEG=0\nWAV=2\nWMA=0x0\nMID=yes\nCDA=0x10\n");
        WriteBytes(folder_->TrackListFile(), "a.mp3\r\n");
        Open();
        QVERIFY(!Child<QCheckBox>("cb_MP3")->isChecked());
        QVERIFY(Child<QCheckBox>("cb_Wav")->isChecked());
        QVERIFY(!Child<QCheckBox>("cb_WMA")->isChecked());
        QVERIFY(!Child<QCheckBox>("cb_MIDI")->isChecked());
        QVERIFY(Child<QCheckBox>("cb_CDA")->isChecked());
        QVERIFY(Child<QPushButton>("btn_LoadList")->isEnabled());
        QCOMPARE(window_->FileList()->Count(), 0);
    }

    void nothingToSearchShowsTheMessage() {
        Open();
        Search();
        SetPath(music_->Path());
        for (const char* name : {"cb_MP3", "cb_WMA"})
            Child<QCheckBox>(name)->setChecked(false);
        Search();
        auto messages = folder_->Desktop.CallsOf("message");
        QCOMPARE(messages.size(), size_t(2));
        for (const auto& message : messages) {
            QCOMPARE(message.caption, QStringLiteral("Korvalen"));
            QCOMPARE(message.text, window_->NoSearchText);
        }
        QVERIFY(!window_->SearchThread);
        QCOMPARE(ButtonText("btn_Search"), kStart);
        QVERIFY(!window_->ListModified);
    }

    void searchAppendsToTheListAndEndsWithItsOwnCount() {
        MakeTree(music_->Path(),
                 {"in/a.mp3", "in/B.WMA", "in/sub/c.mp2", "in/sub/deep/d.mp1", "in/e.wav",
                  "in/.hidden/f.mp3", "in/g.mp3.txt", "in/h.mp3", "other/x.mp3"});
        std::vector<std::string> loaded;
        for (int i = 0; i < 10; ++i)
            loaded.push_back("old" + std::to_string(i));
        SaveLinesToFile(folder_->TrackListFile(), loaded);
        Open();
        Child<QPushButton>("btn_LoadList")->click();
        QCOMPARE(ListLabel(), Counted(10));

        // With both fields filled, only the folder is searched.
        SetDrives(QString::fromStdString(music_->Path() + "other"));
        SetPath(music_->Path() + "in");
        Search();
        QVERIFY(window_->ListModified);
        QCOMPARE(ButtonText("btn_Search"), kCancel);
        QCOMPARE(SearchControlsEnabled(), std::vector<bool>(14, false));
        QVERIFY(!Action("pop_Delete")->isEnabled());
        QVERIFY(Child<QLabel>("txt_CurrentSearchPath")->isVisible());
        QVERIFY(Child<QLabel>("txt_ProcessSearchDirectory")->isVisible());
        QVERIFY(Child<QPushButton>("btn_Close")->isEnabled());

        WaitIdle();
        const std::string in = music_->Path() + "in/";
        std::vector<std::string> found(Lines().begin() + 10, Lines().end());
        QCOMPARE(std::vector<std::string>(Lines().begin(), Lines().begin() + 10), loaded);
        QCOMPARE(Sorted(found),
                 (std::vector<std::string>{in + "B.WMA", in + "a.mp3", in + "h.mp3",
                                           in + "sub/c.mp2", in + "sub/deep/d.mp1"}));
        QCOMPARE(ListLabel(), Counted(5));  // the files found, not the lines
        QCOMPARE(SearchControlsEnabled(), std::vector<bool>(14, true));
        QVERIFY(Action("pop_Delete")->isEnabled());
        QVERIFY(!Child<QLabel>("txt_ProcessSearchDirectory")->isVisible());
        QVERIFY(Child<QLabel>("txt_ProcessSearchDirectory")
                    ->text()
                    .startsWith(QString::fromStdString(in).left(5)));
    }

    void driveTextsGiveTheirRoots_data() {
        QTest::addColumn<QString>("drives");
        QTest::addColumn<QStringList>("roots");
        QTest::newRow("empty field ends")
            << QStringLiteral("{A};;{B}") << QStringList{QStringLiteral("A")};
        QTest::newRow("drive skipped")
            << QStringLiteral("drive;{A}") << QStringList{QStringLiteral("A")};
        QTest::newRow("leading separator") << QStringLiteral(";{A}") << QStringList{};
        QTest::newRow("drive window form") << QStringLiteral("{A}; {B}; ")
                                           << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        QTest::newRow("twice") << QStringLiteral("{B};{B}")
                               << QStringList{QStringLiteral("B"), QStringLiteral("B")};
    }

    void driveTextsGiveTheirRoots() {
        QFETCH(QString, drives);
        QFETCH(QStringList, roots);
        MakeTree(music_->Path(), {"A/a.mp3", "B/b.mp3"});
        Open();
        const QString base = QString::fromStdString(music_->Path());
        drives.replace(QStringLiteral("{A}"), base + QStringLiteral("A"));
        drives.replace(QStringLiteral("{B}"), base + QStringLiteral("B"));
        SetDrives(drives);
        Search();
        WaitIdle();
        std::vector<std::string> expected;
        for (const QString& root : roots)
            expected.push_back(music_->Path() + root.toStdString() + "/" +
                               root.toLower().toStdString() + ".mp3");
        QCOMPARE(Lines(), expected);
        QCOMPARE(ListLabel(), Counted(roots.size()));
    }

    void cancelKeepsWhatWasFoundAndCountsIt() {
        MakeBigTree(music_->Path(), 300, 20);
        Open();
        SetPath(music_->Path());
        Search();
        Search();  // cancel at once
        QCOMPARE(ButtonText("btn_Search"), kStart);
        QCOMPARE(SearchControlsEnabled(), std::vector<bool>(14, true));
        QVERIFY(window_->SearchThread);  // still winding down
        QTRY_VERIFY(!window_->SearchThread);
        QVERIFY(Lines().size() < 6000u);
        QCOMPARE(ListLabel(), Counted(Lines().size()));
        QVERIFY(window_->ListModified);
    }

    void aWorkerWindingDownNeverDisturbsANewerSearch() {
        MakeBigTree(music_->Path() + "old/", 200, 20);
        MakeTree(music_->Path(), {"new/1.mp3", "new/2.mp3", "new/3/4.mp3"});
        Open();
        SetPath(music_->Path() + "old");
        Search();
        Search();  // cancel
        SetPath(music_->Path() + "new");
        Search();
        WaitIdle();
        QCOMPARE(Lines().size(), size_t(3));
        QCOMPARE(ListLabel(), Counted(3));

        // Texts applied again during a search: the next press starts a new search.
        SetPath(music_->Path() + "old");
        Search();
        TMyThread* older = window_->SearchThread;
        window_->ApplyLanguage();
        QCOMPARE(ButtonText("btn_Search"), kStart);
        QCOMPARE(ListLabel(), kCaption);
        SetPath(music_->Path() + "new");
        Search();
        QVERIFY(window_->SearchThread && window_->SearchThread != older);
        QCOMPARE(ButtonText("btn_Search"), kCancel);
        WaitIdle();
        QCOMPARE(Lines().size(), size_t(6));
        QCOMPARE(ListLabel(), Counted(3));
    }

    void closingDuringASearchStopsTheWorker() {
        MakeBigTree(music_->Path(), 400, 25);
        Open();
        SetPath(music_->Path());
        Search();
        delete window_;
        QVERIFY(!App().FrmSearchFile);

        // Closed by its button, with the save question answered No.
        Open();
        SetPath(music_->Path());
        Search();
        Child<QPushButton>("btn_Close")->click();
        QTRY_VERIFY(!window_);
        QCOMPARE(folder_->Desktop.CallsOf("ask").size(), size_t(1));

        // The program ends with the window inside the main window.
        auto main = std::make_unique<TFrmPlayListMain>(folder_->ExecutablePath());
        main->btn_SearchFileClick();
        main->btn_SearchFileClick();
        QCOMPARE(main->MdiArea()->subWindowList().size(), qsizetype(1));
        window_ = App().FrmSearchFile;
        QVERIFY(window_);
        SetPath(music_->Path());
        Search();
        main.reset();
        QVERIFY(!window_);
        QVERIFY(!App().FrmSearchFile);
    }

    void namesKeepTheirBytesThroughSearchSaveAndLoad() {
        const std::string odd = "caf\xE9 \xFF.mp3";
        MakeTree(music_->Path(), {odd, "\xC3\xA9t\xC3\xA9.mp3"});
        Open();
        SetPath(music_->Path());
        Search();
        WaitIdle();
        const std::vector<std::string> found = Lines();
        QCOMPARE(Sorted(found),
                 Sorted({music_->Path() + odd, music_->Path() + "\xC3\xA9t\xC3\xA9.mp3"}));
        Child<QPushButton>("btn_Save")->click();
        QVERIFY(!window_->ListModified);
        QCOMPARE(ReadBytes(folder_->TrackListFile()), JoinLines(found));
        Child<QPushButton>("btn_ClearFileList")->click();
        Child<QPushButton>("btn_LoadList")->click();
        QCOMPARE(Lines(), found);
        QVERIFY(TrackListModel::Display(music_->Path() + odd).contains(QStringLiteral("caf")));
    }

    void aFailedSaveChangesNothing() {
        WriteBytes(folder_->TrackListFile(), "old\r\n");
        Open();
        window_->FileList()->SetLines({"one", "two"});
        window_->ListModified = true;
        ReadOnlyFolder readOnly(folder_->Path());
        if (!readOnly.Applied())
            QSKIP("cannot make a folder read-only here");
        Child<QPushButton>("btn_Save")->click();
        auto errors = folder_->Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].text, QStringLiteral("Cannot create file %1.")
                                     .arg(QString::fromStdString(folder_->TrackListFile())));
        QCOMPARE(folder_->Desktop.BusyDepth, 0);
        QVERIFY(window_->ListModified);
        QCOMPARE(Lines(), (std::vector<std::string>{"one", "two"}));
        QCOMPARE(ReadBytes(folder_->TrackListFile()), std::string("old\r\n"));

        // The close question's Yes with a failed save keeps the window, and with it the list.
        folder_->Desktop.YesNoAnswers = {true};
        Child<QPushButton>("btn_Close")->click();
        QCoreApplication::processEvents();
        QVERIFY(window_);
        QVERIFY(window_->isVisible());
    }

    void listEditing() {
        Open();
        // Saving an empty list does nothing.
        window_->ListModified = true;
        Child<QPushButton>("btn_Save")->click();
        QVERIFY(!FileExists(folder_->TrackListFile()));
        QVERIFY(window_->ListModified);
        window_->ListModified = false;

        // Adding: at the top with nothing selected, else right below the selection.
        folder_->Desktop.PathAnswers = {std::string("/m/first.mp3"), std::string("/m/second.mp3"),
                                        std::nullopt};
        Action("pop_Add")->trigger();
        auto chosen = folder_->Desktop.CallsOf("chooseOpen");
        QCOMPARE(chosen.size(), size_t(1));
        QCOMPARE(chosen[0].filter,
                 QStringLiteral("All selected file (*.mp3 *.mp2 *.mp1 *.wma);;MPEG Audio File "
                                "(*.mp3 *.mp2 *.mp1);;Windows Media Audio File (*.wma)"));
        QVERIFY(window_->ListModified);
        QVERIFY(Action("pop_Delete")->isEnabled());
        window_->FileList()->Insert(1, "/m/last.mp3");
        auto* view = Child<QListView>("lb_FileList");
        view->setCurrentIndex(window_->FileList()->index(0));
        Action("pop_Add")->trigger();
        QCOMPARE(Lines(),
                 (std::vector<std::string>{"/m/first.mp3", "/m/second.mp3", "/m/last.mp3"}));
        QCOMPARE(ListLabel(), Counted(3));
        Action("pop_Add")->trigger();  // cancelled
        QCOMPARE(Lines().size(), size_t(3));

        // Deleting needs a selection.
        window_->ListModified = false;
        view->clearSelection();
        Action("pop_Delete")->trigger();
        QCOMPARE(Lines().size(), size_t(3));
        QVERIFY(!window_->ListModified);
        view->setCurrentIndex(window_->FileList()->index(1));
        Action("pop_Delete")->trigger();
        QCOMPARE(Lines(), (std::vector<std::string>{"/m/first.mp3", "/m/last.mp3"}));
        QCOMPARE(ListLabel(), Counted(2));
        QVERIFY(window_->ListModified);

        // Saving, then clearing: the count goes, ListModified and the file stay.
        Action("pop_Save")->trigger();
        QCOMPARE(ReadBytes(folder_->TrackListFile()),
                 std::string("/m/first.mp3\r\n/m/last.mp3\r\n"));
        QVERIFY(!window_->ListModified);
        QVERIFY(Child<QPushButton>("btn_LoadList")->isEnabled());
        QVERIFY(folder_->Desktop.MaxBusyDepth > 0);
        QCOMPARE(folder_->Desktop.BusyDepth, 0);
        Child<QPushButton>("btn_ClearFileList")->click();
        QCOMPARE(ListLabel(), kCaption);
        QVERIFY(!Action("pop_Delete")->isEnabled());
        QVERIFY(!window_->ListModified);

        // Loading over a modified list asks first.
        window_->FileList()->SetLines({"x"});
        window_->ListModified = true;
        folder_->Desktop.YesNoAnswers = {false, true};
        Child<QPushButton>("btn_LoadList")->click();
        QCOMPARE(Lines(), std::vector<std::string>{"x"});
        Child<QPushButton>("btn_LoadList")->click();
        QCOMPARE(Lines(), (std::vector<std::string>{"/m/first.mp3", "/m/last.mp3"}));
        auto asks = folder_->Desktop.CallsOf("ask");
        QCOMPARE(asks.size(), size_t(2));
        QCOMPARE(asks[0].caption, QStringLiteral("Information"));
        QCOMPARE(asks[0].text, window_->ReloadFileListText);

        // An empty track list file loads as no lines, with the delete entry enabled.
        WriteBytes(folder_->TrackListFile(), "");
        Child<QPushButton>("btn_LoadList")->click();
        QCOMPARE(window_->FileList()->Count(), 0);
        QCOMPARE(ListLabel(), Counted(0));
        QVERIFY(Action("pop_Delete")->isEnabled());
    }

    void closingAsksOnlyForAModifiedListAndKeepsTheKinds() {
        Open();
        Child<QCheckBox>("cb_MIDI")->setChecked(true);
        Child<QPushButton>("btn_Close")->click();
        QTRY_VERIFY(!window_);
        QVERIFY(folder_->Desktop.CallsOf("ask").empty());
        IniFile ini(folder_->SettingsFile());
        QVERIFY(ini.ReadBool("SearchFile", "MID", false));
        QCOMPARE(ini.ReadString("SearchFile", "WAV", "?"), std::string("0"));

        Open();
        window_->FileList()->SetLines({"kept.mp3"});
        window_->ListModified = true;
        folder_->Desktop.YesNoAnswers = {true};
        window_->close();
        QTRY_VERIFY(!window_);
        auto asks = folder_->Desktop.CallsOf("ask");
        QCOMPARE(asks.size(), size_t(1));
        QCOMPARE(asks[0].caption, QStringLiteral("Information"));
        QCOMPARE(asks[0].text, QStringLiteral("Seznam souborů není uložen. Chcete jej uložit?"));
        QCOMPARE(ReadBytes(folder_->TrackListFile()), std::string("kept.mp3\r\n"));
    }

    void folderBrowser() {
        TZUNRBrowseDirectory browser(nullptr);
        QVERIFY(browser.SelectedDirectory.empty() && browser.InitialDirectory.empty());
        browser.InitialDirectory = music_->Path();
        folder_->Desktop.PathAnswers = {std::string("/chosen/path/"), std::nullopt, std::string()};
        QVERIFY(browser.Execute());
        QCOMPARE(browser.SelectedDirectory, std::string("/chosen/path/"));
        browser.InitialDirectory = music_->Path() + "deleted";
        QVERIFY(!browser.Execute());  // cancelled
        QCOMPARE(browser.SelectedDirectory, std::string("/chosen/path/"));
        QVERIFY(!browser.Execute());  // a choice without a path
        QCOMPARE(browser.SelectedDirectory, std::string());
        auto asked = folder_->Desktop.CallsOf("chooseFolder");
        QCOMPARE(asked[0].text, QString::fromStdString(music_->Path()));
        QCOMPARE(asked[1].text, QString());  // a folder that is gone is not pre-selected

        // The search window's folder button.
        Open();
        MakeTree(music_->Path(), {"picked/"});
        const std::string picked = music_->Path() + "picked";
        SetDrives(QStringLiteral("/x"));
        folder_->Desktop.PathAnswers = {picked, std::nullopt};
        Child<QToolButton>("btn_SearchDir")->click();
        QCOMPARE(Child<QLineEdit>("ed_PathSearch")->text(), QString::fromStdString(picked));
        QVERIFY(Child<QLineEdit>("ed_DiskSearch")->text().isEmpty());
        QCOMPARE(window_->BrowseDirectory->InitialDirectory, picked);
        Child<QToolButton>("btn_SearchDir")->click();
        QCOMPARE(Child<QLineEdit>("ed_PathSearch")->text(), QString::fromStdString(picked));
        auto windowAsked = folder_->Desktop.CallsOf("chooseFolder");
        QCOMPARE(windowAsked.back().text, QString::fromStdString(picked));
        QCOMPARE(windowAsked.back().caption, QStringLiteral("Výběr adresáře"));
    }

    void resizingSharesTheButtonRow() {
        Open();
        for (int width : {700, 913}) {
            window_->resize(width, 500);
            QCoreApplication::processEvents();
            auto* clear = Child<QPushButton>("btn_ClearFileList");
            auto* load = Child<QPushButton>("btn_LoadList");
            auto* save = Child<QPushButton>("btn_Save");
            const int half = clear->width() / 2;
            QCOMPARE(load->width(), half);
            QCOMPARE(save->width(), half);
            QCOMPARE(save->x(), load->x() + half + 1);
        }
    }

    void everyTextIsInBothLanguageFiles() {
        std::set<std::pair<std::string, std::string>> keys;
        LanguageFile::SetLookupObserver(
            [&keys](const char* section, const char* key, const QString&) {
                keys.insert({section, key});
            });
        Open();
        LanguageFile::SetLookupObserver({});
        QCOMPARE(keys.size(), size_t(26));
        for (const char* language : {"czech", "english"}) {
            std::string text =
                ReadBytes(std::string(KORVALEN_LANGUAGE_SOURCE_DIR) + "/lang_" + language + ".lng");
            for (const auto& [section, key] : keys)
                QVERIFY2(FindIniValue(text, section, key).has_value(),
                         (std::string(language) + ": " + section + "/" + key).c_str());
        }
    }
};

QTEST_MAIN(SearchWindowTest)
#include "SearchWindowTest.moc"
