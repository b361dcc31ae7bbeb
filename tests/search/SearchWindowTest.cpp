// The search window, its worker and its folder browser, driven as a user drives them: a shown,
// active window, real mouse clicks and key presses on its controls, and checks of what is drawn.
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <cmath>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "app/UPlayListMain.h"
#include "files/FileIo.h"
#include "files/IniFile.h"
#include "files/TextLines.h"
#include "search/SearchWorker.h"
#include "search/TrackListModel.h"
#include "search/TrackListView.h"
#include "search/USearchFile.h"
#include "search/UZUNRBrowseDirectory.h"
#include "support/CliRunner.h"
#include "support/ClippedTexts.h"
#include "support/DamagedTrackList.h"
#include "support/ProgramFolder.h"
#include "support/TreeMaker.h"
#include "support/WorkingFolder.h"
#include "tracklist/TrackList.h"
#include "tracklist/TrackListSave.h"
#include "ui/LanguageFile.h"
#include "ui/PlainText.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

namespace {

const QString kStart = QStringLiteral("Spustit hledání");
const QString kCancel = QStringLiteral("Přerušit hledání");
const QString kCaption = QStringLiteral("Seznam souborů");
// The label that shortens the folder it shows to its width.
const QStringList kShortening = {QStringLiteral("txt_ProcessSearchDirectory")};

QString Counted(qsizetype count) {
    // Counts in the language's digit groups: "1 660" in Czech.
    return kCaption + QStringLiteral(" [%1]").arg(QLocale(QStringLiteral("cs")).toString(count));
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The rightmost column of a picture's rows top to bottom that holds a dark pixel (text), or
// -1 when there is none.
int RightmostInk(const QImage& image, int top, int bottom) {
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return x;
    return -1;
}

// While it lives, file permissions hold for this process as they hold for an ordinary user:
// root takes the rights of "nobody" (every thread, through glibc) and gets its own back at
// the end. Ok() is false when that could not be done.
#ifdef _WIN32
// Permission modes are POSIX only: the cases that need them are skipped on Windows.
class OrdinaryRights {
public:
    explicit OrdinaryRights(const std::string&) {}
    bool Ok() const { return false; }
};
bool IsRoot() {
    return false;
}
#else
bool IsRoot() {
    return geteuid() == 0;
}

class OrdinaryRights {
public:
    explicit OrdinaryRights(const std::string& folder) {
        if (geteuid() != 0) {
            ok_ = true;
            return;
        }
        // "nobody" must reach the test's folder.
        if (chmod(folder.c_str(), 0755) != 0 || setegid(65534) != 0)
            return;
        if (seteuid(65534) != 0) {
            [[maybe_unused]] const int restored = setegid(0);
            return;
        }
        dropped_ = ok_ = true;
    }
    ~OrdinaryRights() {
        if (dropped_ && (seteuid(0) != 0 || setegid(0) != 0))
            qFatal("cannot take root's rights back");
    }
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
    bool dropped_ = false;
};
#endif

}  // namespace

class SearchWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<TempDir> music_;
    QPointer<TFrmSearchFile> window_;

    // Opens the window shown and active, at the given size (its designed size by default).
    void Open(QSize size = QSize(800, 520)) {
        window_ = new TFrmSearchFile(nullptr);
        App().FrmSearchFile = window_;
        window_->resize(size);
        window_->show();
        QApplication::setActiveWindow(window_);
        QVERIFY(QTest::qWaitForWindowActive(window_));
    }

    template <typename T>
    T* Child(const char* name) const {
        T* child = window_->findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no child %s", name);
        return child;
    }
    QAction* Action(const char* name) const { return Child<QAction>(name); }
    QString ButtonText(const char* name) const {
        return WithoutAccessKey(Child<QPushButton>(name)->text());
    }
    QString ListLabel() const { return Child<QLabel>("txt_FileList")->text(); }
    TrackListView* List() const { return Child<TrackListView>("lb_FileList"); }
    std::vector<std::string> Lines() const { return window_->FileList()->List().Lines(); }
    QString Note() const {
        auto* note = Child<QLabel>("txt_ListNote");
        return note->isVisible() ? note->text() : QString();
    }
    // The note on places the last search could not read.
    QString NotRead() const {
        auto* note = Child<QLabel>("txt_NotRead");
        return note->isVisible() ? note->text() : QString();
    }

    // A click in the middle of a control, as the mouse gives it.
    void Click(const char* name) { QTest::mouseClick(Child<QWidget>(name), Qt::LeftButton); }
    // Clicks into a field, selects what it holds and types the text over it.
    void Type(const char* name, const QString& text) {
        auto* field = Child<QLineEdit>(name);
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
        QCOMPARE(field->text(), text);
    }
    void SetPath(const std::string& path) { Type("ed_PathSearch", QString::fromStdString(path)); }
    void SetDrives(const QString& text) { Type("ed_DiskSearch", text); }
    void Search() { Click("btn_Search"); }
    // A key pressed where the focus is.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    }
    // Clicks a line of the list (near its left end, where every line has text).
    void ClickLine(int row) {
        const QRect line = List()->visualRect(window_->FileList()->index(row));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(4, line.center().y()));
        QCOMPARE(List()->currentIndex().row(), row);
    }
    // Opens the list's context menu over a line and clicks one of its entries.
    void ChooseFromMenu(const char* actionName) {
        const QPoint at(4, List()->RowHeight() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, List()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(List()->viewport(), &event);
        auto* menu = Child<QMenu>("menu_ListFile");
        QTRY_VERIFY(menu->isVisible());
        QAction* action = Action(actionName);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
        // A desktop gives the window its activation back when its menu closes; the offscreen
        // platform leaves that to the test.
        QApplication::setActiveWindow(window_);
        QVERIFY(QTest::qWaitForWindowActive(window_));
    }
    bool Idle() const {
        return !window_->SearchThread && !window_->Searching() &&
               ButtonText("btn_Search") == WithoutAccessKey(window_->StartSearchText);
    }
    void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(Idle(), 20000); }
    void ExpectNoTextCut() const {
        const QStringList cut = ClippedTexts(*window_, kShortening);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // The controls that a running search disables, each with its state now.
    std::vector<bool> SearchControlsEnabled() const {
        std::vector<bool> states;
        for (const char* name :
             {"cb_CDA", "cb_MIDI", "cb_MP3", "cb_Wav", "cb_WMA", "ed_DiskSearch", "ed_PathSearch",
              "btn_ClearFileList", "btn_Save", "btn_SearchDir", "btn_SelectDrive"})
            states.push_back(Child<QWidget>(name)->isEnabled());
        states.push_back(Action("pop_Add")->isEnabled());
        states.push_back(Action("pop_Save")->isEnabled());
        states.push_back(Action("pop_RemoveMissing")->isEnabled());
        // Load list also needs a track list file.
        states.push_back(Child<QPushButton>("btn_LoadList")->isEnabled() ||
                         !FileExists(folder_->TrackListFile()));
        return states;
    }

    // A tree of folders * files music files (and as many other files) under root.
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

    // Drops the paths (as a file manager sends them: file addresses) on a control.
    void Drop(QWidget* target, const std::vector<std::string>& paths, bool expectAccepted = true) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
#ifdef _WIN32
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
#else
            urls << QUrl::fromEncoded("file://" +
                                      QByteArray::fromStdString(path).toPercentEncoding("/"));
#endif
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QCOMPARE(enter.isAccepted(), expectAccepted);
        if (!expectAccepted)
            return;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        QCoreApplication::processEvents();
    }

    // Uses the language file of the source tree.
    void UseLanguage(const char* language) {
        const std::string source =
            std::string(KORVALEN_LANGUAGE_SOURCE_DIR) + "/lang_" + language + ".lng";
        folder_->WriteLanguageFile(language, ReadBytes(source));
        App().CurrentLanguage = language;
    }

private Q_SLOTS:
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        music_ = std::make_unique<TempDir>();
    }

    void cleanup() {
        if (window_)
            window_->ListModified = false;
        delete window_;
        folder_.reset();
        music_.reset();
    }

    // A big list is measured a step at a time between the window's events, so that loading it
    // waits only for reading it. The column still ends as wide as the widest line, also when
    // that is the last line or one inserted while the measuring goes on, and narrows again
    // once the widest line is removed.
    void BigListsAreMeasuredBetweenEvents() {
        TrackListModel model;
        std::vector<std::string> lines;
        for (int i = 0; i < 200000; ++i)
            lines.push_back("/m/" + std::to_string(i) + ".mp3");
        const std::string wide = "/m/" + std::string(300, 'W') + ".mp3";
        lines.back() = wide;
        QSignalSpy widened(&model, &TrackListModel::WidestLineWidthChanged);
        model.SetLines(lines);
        QVERIFY(model.Measuring());
        const int partly = model.WidestLineWidth();
        QVERIFY(partly > 0);
        const std::string wider = wide + std::string(100, 'W');
        QVERIFY(model.Insert(0, wider));
        QTRY_VERIFY(!model.Measuring());
        LineMeasure measure;
        QCOMPARE(model.WidestLineWidth(), static_cast<int>(std::ceil(measure.Width(wider))));
        QVERIFY(!widened.isEmpty());
        model.Remove(0);
        QTRY_VERIFY(!model.Measuring());
        QCOMPARE(model.WidestLineWidth(), static_cast<int>(std::ceil(measure.Width(wide))));
        model.Remove(model.Count() - 1);
        QTRY_VERIFY(!model.Measuring());
        QVERIFY(model.WidestLineWidth() < static_cast<int>(std::ceil(measure.Width(wide))));
        QVERIFY(model.WidestLineWidth() >= partly);
    }

    // A big list is shown as soon as it is read, its repeats looked for by a thread of their
    // own: until they are known, the rows from the first repeat on are blank (they may yet
    // show other lines), and what changes the list waits for them.
    void aListIsShownWhileItsRepeatsAreLookedFor() {
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text += "/m/" + std::to_string(i == 10 || i == 2000 ? 3 : i) + ".mp3\r\n";
        WriteBytes(folder_->TrackListFile(), text);
        TrackListModel model;
        TrackList list;
        list.LoadEveryLine(folder_->TrackListFile());
        std::vector<size_t> heard;
        model.SetList(std::move(list), [&](size_t repeats) { heard.push_back(repeats); });
        QVERIFY(model.IndexPending());
        QCOMPARE(model.Count(), 3000);
        QCOMPARE(model.data(model.index(9), Qt::DisplayRole).toString(),
                 QStringLiteral("/m/9.mp3"));
        for (int row : {10, 11, 2999})
            QVERIFY(model.data(model.index(row), Qt::DisplayRole).isNull());
        QTRY_VERIFY(!model.IndexPending());
        QCOMPARE(heard, std::vector<size_t>{2});
        QCOMPARE(model.Count(), 2998);
        QCOMPARE(model.data(model.index(10), Qt::DisplayRole).toString(),
                 QStringLiteral("/m/11.mp3"));
        QCOMPARE(model.data(model.index(2997), Qt::DisplayRole).toString(),
                 QStringLiteral("/m/2999.mp3"));

        // A change made meanwhile applies to the list each path once.
        list.LoadEveryLine(folder_->TrackListFile());
        model.SetList(std::move(list), [&](size_t repeats) { heard.push_back(repeats); });
        QVERIFY(!model.Insert(0, "/m/3.mp3"));
        QCOMPARE(heard, (std::vector<size_t>{2, 2}));
        QVERIFY(model.Insert(0, "/m/new.mp3"));
        QCOMPARE(model.Count(), 2999);
        QCOMPARE(model.RowOf("/m/11.mp3"), 11);
    }

    // A screen reader reads the list line by line: a list whose items are its lines, the
    // current one focused, the chosen ones selected.
    void theListIsReadOutLineByLine() {
        SaveLinesToFile(folder_->TrackListFile(), {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
        Open();
        Click("btn_LoadList");
        ClickLine(1);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(List());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 3);
        QAccessibleInterface* line = list->child(1);
        QVERIFY(line);
        QCOMPARE(line->role(), QAccessible::ListItem);
        QCOMPARE(line->text(QAccessible::Name), QStringLiteral("/m/b.mp3"));
        QVERIFY(line->state().selected);
        QVERIFY(line->state().focused);
        QVERIFY(!list->child(0)->state().selected);
        QCOMPARE(list->indexOfChild(line), 1);
        QCOMPARE(list->focusChild(), line);
        QCOMPARE(line->parent(), list);
        const QPoint middle = line->rect().center();
        QCOMPARE(list->childAt(middle.x(), middle.y()), line);
        Key(Qt::Key_Delete);
        QCOMPARE(list->childCount(), 2);
        QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("/m/c.mp3"));
        QVERIFY(!list->child(2));
        window_->ListModified = false;
    }

    void creationReadsKindsAndLeavesTheListEmpty() {
        Open();
        QCOMPARE(window_->windowTitle(), QStringLiteral("Vyhledávání hudebních souborů"));
        QVERIFY(Child<QCheckBox>("cb_MP3")->isChecked());
        QVERIFY(Child<QCheckBox>("cb_WMA")->isChecked());
        QVERIFY(!Child<QCheckBox>("cb_Wav")->isChecked());
        QVERIFY(!Child<QCheckBox>("cb_MIDI")->isChecked());
        QVERIFY(!Child<QCheckBox>("cb_CDA")->isChecked());
        QCOMPARE(WithoutAccessKey(Child<QCheckBox>("cb_CDA")->text()),
                 QStringLiteral("Stopa zvukového CD (*.CDA)"));
        QCOMPARE(ButtonText("btn_Search"), kStart);
        QCOMPARE(ListLabel(), Counted(0));
        QVERIFY(Note().isEmpty());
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
            Click(name);
        QVERIFY(!Child<QCheckBox>("cb_MP3")->isChecked());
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

        // A folder field of blanks names no place: there is nothing to search, or there are
        // the drives when some are given.
        Click("cb_MP3");
        SetPath("  ");
        Search();
        messages = folder_->Desktop.CallsOf("message");
        QCOMPARE(messages.size(), size_t(3));
        QCOMPARE(messages.back().text, window_->NoSearchText);
        QVERIFY(!window_->ListModified);
        MakeTree(music_->Path(), {"a.mp3"});
        SetDrives(QString::fromStdString(music_->Path() + "; "));
        Search();
        WaitIdle();
        QCOMPARE(Lines(), std::vector<std::string>{music_->Path() + "a.mp3"});
    }

    void searchAppendsToTheListAndEndsWithTheListsCount() {
        MakeTree(music_->Path(),
                 {"in/a.mp3", "in/B.WMA", "in/sub/c.mp2", "in/sub/deep/d.mp1", "in/e.wav",
                  "in/.hidden/f.mp3", "in/g.mp3.txt", "in/h.mp3", "other/x.mp3"});
        std::vector<std::string> loaded;
        for (int i = 0; i < 10; ++i)
            loaded.push_back("old" + std::to_string(i));
        SaveLinesToFile(folder_->TrackListFile(), loaded);
        Open();
        Click("btn_LoadList");
        QCOMPARE(ListLabel(), Counted(10));

        // With both fields filled, only the folder is searched.
        SetDrives(QString::fromStdString(music_->Path() + "other"));
        SetPath(music_->Path() + "in");
        Search();
        QVERIFY(window_->ListModified);
        QCOMPARE(ButtonText("btn_Search"), kCancel);
        QCOMPARE(SearchControlsEnabled(), std::vector<bool>(15, false));
        QVERIFY(!Action("pop_Delete")->isEnabled());
        QVERIFY(Child<QLabel>("txt_CurrentSearchPath")->isVisible());
        QVERIFY(Child<QLabel>("txt_ProcessSearchDirectory")->isVisible());
        QVERIFY(Child<QPushButton>("btn_Close")->isEnabled());

        WaitIdle();
        const std::string in = music_->Path() + Native("in/");
        const std::vector<std::string> lines = Lines();
        std::vector<std::string> found(lines.begin() + 10, lines.end());
        QCOMPARE(std::vector<std::string>(lines.begin(), lines.begin() + 10), loaded);
        QCOMPARE(Sorted(found), (std::vector<std::string>{in + "B.WMA", in + "a.mp3", in + "h.mp3",
                                                          in + Native("sub/c.mp2"),
                                                          in + Native("sub/deep/d.mp1")}));
        QCOMPARE(ListLabel(), Counted(15));  // the lines, not the files found
        QVERIFY(Note().isEmpty());           // nothing found was in the list already
        QCOMPARE(SearchControlsEnabled(), std::vector<bool>(15, true));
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
        QTest::newRow("twice, listed once")
            << QStringLiteral("{B};{B}") << QStringList{QStringLiteral("B")};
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
        Key(Qt::Key_Return);  // Enter in the drive field starts the search
        WaitIdle();
        std::vector<std::string> expected;
        for (const QString& root : roots)
            expected.push_back(music_->Path() + root.toStdString() + Native("/") +
                               root.toLower().toStdString() + ".mp3");
        QCOMPARE(Lines(), expected);
        QCOMPARE(ListLabel(), Counted(roots.size()));
    }

    // A search never adds a path the list holds: searched twice, the folder's files are listed
    // once, the label counts the lines, and the window says how many were there already.
    void aSearchAddsOnlyWhatTheListLacks() {
        MakeTree(music_->Path(), {"a.mp3", "b.mp3", "sub/c.mp3", "sub/d.wma"});
        const std::string root = music_->Path();
        SaveLinesToFile(folder_->TrackListFile(),
                        {"/m/other.mp3", root + "b.mp3", root + Native("sub/d.wma")});
        Open();
        Click("btn_LoadList");
        SetPath(root);
        Search();
        WaitIdle();
        const std::vector<std::string> once = {"/m/other.mp3", root + "b.mp3",
                                               root + Native("sub/d.wma"), root + "a.mp3",
                                               root + Native("sub/c.mp3")};
        QCOMPARE(Lines(), once);
        QCOMPARE(ListLabel(), Counted(5));
        QCOMPARE(Note(), QStringLiteral("Již v seznamu, nepřidáno: 2"));

        Search();
        WaitIdle();
        QCOMPARE(Lines(), once);
        QCOMPARE(ListLabel(), Counted(5));
        QCOMPARE(Note(), QStringLiteral("Již v seznamu, nepřidáno: 4"));
        Click("btn_Save");
        QCOMPARE(ReadBytes(folder_->TrackListFile()), JoinLines(once));

        // The note says what the last change of the list did.
        ClickLine(0);
        Key(Qt::Key_Delete);
        QVERIFY(Note().isEmpty());
        QCOMPARE(ListLabel(), Counted(4));
    }

    // A track list file written by another program, with paths twice and other line ends:
    // each path is loaded once, the window says how many lines it left out, and a save writes
    // the list each path once.
    void aListFileWithRepeatsLoadsEachPathOnce() {
        WriteBytes(folder_->TrackListFile(),
                   "/m/a.mp3\n/m/b.mp3\r\n/m/a.mp3\r/m/c.mp3\n/m/b.mp3\n/m/A.mp3");
        Open();
        Click("btn_LoadList");
        QCOMPARE(Lines(),
                 (std::vector<std::string>{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/A.mp3"}));
        QCOMPARE(ListLabel(), Counted(4));
        QCOMPARE(Note(), QStringLiteral("Vynechány opakované řádky: 2"));
        QVERIFY(!window_->ListModified);

        // The note and the count follow the language.
        UseLanguage("german");
        window_->ApplyLanguage();
        QCOMPARE(ListLabel(), QStringLiteral("Dateiliste [4]"));
        QCOMPARE(Note(), QStringLiteral("Doppelte Zeilen ausgelassen: 2"));

        window_->ListModified = true;
        Key(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadBytes(folder_->TrackListFile()),
                 std::string("/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n/m/A.mp3\r\n"));
        Click("btn_ClearFileList");
        QVERIFY(Note().isEmpty());
        QCOMPARE(ListLabel(), QStringLiteral("Dateiliste [0]"));
    }

    // A drop and Add file of a path the list holds add nothing and say so; Add file shows the
    // line the path has.
    void aDropOrAddOfAPathThereAddsNothing() {
        MakeTree(music_->Path(), {"one.mp3", "two.mp3", "album/one.mp3", "album/three.mp3"});
        const std::string root = music_->Path();
        Open();
        Drop(List()->viewport(), {root + "one.mp3", root + Native("album/one.mp3")});
        QVERIFY(Note().isEmpty());
        window_->ListModified = false;

        Drop(List()->viewport(), {root + "two.mp3", root + "one.mp3", root + "two.mp3"});
        QCOMPARE(Lines(), (std::vector<std::string>{
                              root + "one.mp3", root + Native("album/one.mp3"), root + "two.mp3"}));
        QCOMPARE(ListLabel(), Counted(3));
        QCOMPARE(Note(), QStringLiteral("Již v seznamu, nepřidáno: 2"));
        QVERIFY(window_->ListModified);

        // A file and a folder dropped at once: the search's end counts both.
        Drop(List()->viewport(), {root + "one.mp3", root + "album"});
        WaitIdle();
        QCOMPARE(Lines().back(), root + Native("album/three.mp3"));
        QCOMPARE(ListLabel(), Counted(4));
        QCOMPARE(Note(), QStringLiteral("Již v seznamu, nepřidáno: 2"));

        window_->ListModified = false;
        ClickLine(3);
        folder_->Desktop.PathAnswers = {root + "two.mp3"};
        Key(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(Lines().size(), size_t(4));
        QCOMPARE(ListLabel(), Counted(4));
        QCOMPARE(Note(), QStringLiteral("Již v seznamu, nepřidáno: 1"));
        QCOMPARE(List()->currentIndex().row(), 2);
        QVERIFY(!window_->ListModified);
        // A path that is new is added, and the note goes.
        folder_->Desktop.PathAnswers = {root + "new.mp3"};
        Key(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(Lines()[3], root + "new.mp3");
        QVERIFY(Note().isEmpty());
        QVERIFY(window_->ListModified);
    }

    void cancelKeepsWhatWasFoundAndCountsIt() {
        MakeBigTree(music_->Path(), 300, 20);
        Open();
        SetPath(music_->Path());
        Search();
        Search();  // cancel at once
        QCOMPARE(ButtonText("btn_Search"), kStart);
        QCOMPARE(SearchControlsEnabled(), std::vector<bool>(15, true));
        QVERIFY(window_->SearchThread);  // still winding down
        QTRY_VERIFY(!window_->SearchThread);
        QVERIFY(Lines().size() < 6000u);
        QCOMPARE(ListLabel(), Counted(Lines().size()));
        QVERIFY(window_->ListModified);
    }

    // A list file of more than a mebibyte is read away from the window's thread: the window
    // takes no input meanwhile and then shows the list as it shows a small one, the keys
    // reaching the list again. Closed while it reads, it waits for the read and goes.
    void aBigListFileIsReadWhileTheWindowWaits() {
        std::vector<std::string> expected;
        std::string text;
        for (int i = 0; i < 40000; ++i) {
            expected.push_back("/music/album " + std::to_string(i / 12) + "/track " +
                               std::to_string(i) + ".mp3");
            text += expected.back() + "\r\n";
        }
        text += expected[7] + "\n" + expected[9] + "\r";  // two repeats, other line ends
        QVERIFY(text.size() > (size_t(1) << 20));
        WriteBytes(folder_->TrackListFile(), text);
        Open();
        window_->FileList()->SetLines({"/old/kept.mp3"});
        Click("btn_LoadList");
        QVERIFY(window_->ListBusy());
        QVERIFY(!window_->isEnabled());
        QTRY_VERIFY(!window_->ListBusy());
        QVERIFY(window_->isEnabled());
        // The repeats are counted a moment after the list is shown.
        QTRY_COMPARE(Note(), QStringLiteral("Vynechány opakované řádky: 2"));
        QCOMPARE(ListLabel(), Counted(40000));
        QCOMPARE(Lines(), expected);
        QVERIFY(!window_->ListModified);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(List()));
        Key(Qt::Key_Down);
        QCOMPARE(List()->currentIndex().row(), 0);
        Key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(List()->currentIndex().row(), 39999);

        // Saved at once, while the repeats may still be looked for: each path once, and
        // nothing asked, the file being as the list knows it.
        Click("btn_LoadList");
        QTRY_VERIFY(!window_->ListBusy());
        window_->ListModified = true;
        Key(Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!window_->ListModified);
        QCOMPARE(ReadBytes(folder_->TrackListFile()), JoinLines(expected));

        Click("btn_LoadList");
        QVERIFY(window_->ListBusy());
        window_->close();
        QTRY_VERIFY(!window_);
        QVERIFY(folder_->Desktop.CallsOf("ask").empty());

        // A file this user may not read: the error is told and the list stays as it was,
        // unsaved as it was.
        Open();
        window_->FileList()->SetLines({"/old/kept.mp3"});
        window_->ListModified = true;
        folder_->Desktop.YesNoAnswers = {true};  // load, giving up the list
        const std::string file = folder_->TrackListFile();
        chmod(file.c_str(), 0);
        for (std::filesystem::path up = std::filesystem::path(file).parent_path();
             up.string().size() > folder_->Path().size(); up = up.parent_path())
            chmod(up.string().c_str(), 0755);  // where root takes an ordinary user's rights
        {
            OrdinaryRights ordinary(folder_->Path());
            if (!ordinary.Ok())
                QSKIP("run as root, and the rights of \"nobody\" could not be taken (or on Windows, "
                      "where permission modes are POSIX only)");
            Click("btn_LoadList");
            QVERIFY(window_->ListBusy());
            QTRY_VERIFY(!window_->ListBusy());
        }
        const auto errors = folder_->Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].text,
                 QStringLiteral("Soubor %1 nelze otevřít.").arg(QString::fromStdString(file)));
        QVERIFY(window_->isEnabled());
        QCOMPARE(Lines(), std::vector<std::string>{"/old/kept.mp3"});
        QVERIFY(window_->ListModified);
    }

    // A big list is written by a thread of its own, the window waiting meanwhile, after the
    // same question over lines it never had; a write that fails is told, and the list keeps
    // its unsaved mark.
    void aBigListIsSavedWhileTheWindowWaits() {
        std::vector<std::string> lines;
        for (int i = 0; i < 20000; ++i)
            lines.push_back("/music/" + std::to_string(i) + ".mp3");
        SaveLinesToFile(folder_->TrackListFile(), {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
        Open();
        window_->FileList()->SetLines(lines);
        window_->ListModified = true;
        folder_->Desktop.YesNoAnswers = {false};
        Click("btn_Save");
        QVERIFY(window_->ListBusy());
        QTRY_VERIFY(!window_->ListBusy());
        QVERIFY(window_->ListModified);
        QCOMPARE(ReadBytes(folder_->TrackListFile()),
                 JoinLines({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
        folder_->Desktop.YesNoAnswers = {true};
        Click("btn_Save");
        QTRY_VERIFY(!window_->ListBusy());
        const auto asks = folder_->Desktop.CallsOf("ask");
        QCOMPARE(asks.size(), size_t(2));
        // Counted in the language's digit groups, as every count the windows show.
        QCOMPARE(asks[1].text, QStringLiteral("Uložený seznam souborů obsahuje 3 skladby. "
                                              "Nahradit jej těmito %1 skladbami?")
                                   .arg(QLocale(QStringLiteral("cs")).toString(20000)));
        QVERIFY(!window_->ListModified);
        std::vector<std::string> saved;
        LoadLinesFromFile(folder_->TrackListFile(), saved);
        QCOMPARE(saved, lines);

        // A folder where the track list file should be: no write can replace it.
        std::filesystem::remove(folder_->TrackListFile());
        MakeTree(folder_->DataDir(), {"FileList.dat/old.mp3"});
        window_->ListModified = true;
        Click("btn_Save");
        QTRY_VERIFY(!window_->ListBusy());
        const auto errors = folder_->Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].text, QStringLiteral("Soubor %1 nelze vytvořit.")
                                     .arg(QString::fromStdString(folder_->TrackListFile())));
        QVERIFY(window_->ListModified);
        QVERIFY(window_->isEnabled());
    }

    // What a cancelled search still hands over while a big list is written by a thread of its
    // own waits until the write is done: the list does not change under the thread, the file
    // holds the list as it was when Save was pressed, and what came meanwhile follows.
    void aCancelledSearchWaitsForTheSaveOfABigList() {
        MakeBigTree(music_->Path(), 300, 20);
        std::vector<std::string> lines;
        for (int i = 0; i < 20000; ++i)
            lines.push_back("/music/" + std::to_string(i) + ".mp3");
        Open();
        window_->FileList()->SetLines(lines);
        SetPath(music_->Path());
        Search();
        QPointer<TMyThread> worker = window_->SearchThread;
        worker->Wait();  // the walk done, all it found still on its way to the list
        Search();        // cancel
        // Another writer of the track list holds it, so the save waits as long as the test.
        auto other = std::make_unique<TrackListLock>(folder_->TrackListFile());
        QVERIFY(other->Held());
        const std::vector<std::string> pressed = Lines();
        Click("btn_Save");
        QVERIFY(window_->ListBusy());
        QTest::qWait(300);  // the hand-overs of the found files come meanwhile
        QCOMPARE(Lines(), pressed);
        other.reset();
        QTRY_VERIFY(!window_->ListBusy());
        std::vector<std::string> saved;
        LoadLinesFromFile(folder_->TrackListFile(), saved);
        QCOMPARE(saved, pressed);
        QTRY_VERIFY_WITH_TIMEOUT(!worker, 20000);
        QTRY_COMPARE(Lines().size(), size_t(26000));
        QCOMPARE(ListLabel(), Counted(26000));
        QVERIFY(pressed.size() < Lines().size());  // files were still on their way at the save
        QVERIFY(window_->ListModified);            // and what came after it is not saved yet
    }

    // What a cancelled search still hands over while it winds down goes nowhere once the list
    // has been loaded or cleared.
    void aCancelledSearchLeavesALoadedOrClearedListAlone() {
        MakeBigTree(music_->Path(), 300, 20);
        WriteBytes(folder_->TrackListFile(), "/m/a.mp3\r\n/m/b.mp3\r\n");
        Open();
        for (const char* then : {"btn_LoadList", "btn_ClearFileList"}) {
            SetPath(music_->Path());
            Search();
            QPointer<TMyThread> worker = window_->SearchThread;
            // The walk done, all it found still on its way to the list.
            worker->Wait();
            Search();  // cancel
            window_->ListModified = false;
            Click(then);
            QTRY_VERIFY_WITH_TIMEOUT(!worker, 20000);
            QCoreApplication::processEvents();
            const std::vector<std::string> expected =
                then == std::string("btn_LoadList")
                    ? std::vector<std::string>{"/m/a.mp3", "/m/b.mp3"}
                    : std::vector<std::string>{};
            QCOMPARE(Lines(), expected);
            QCOMPARE(ListLabel(), Counted(expected.size()));
            QVERIFY(Note().isEmpty());
        }
    }

    void aWorkerWindingDownNeverDisturbsANewerSearch() {
        MakeBigTree(music_->Path() + Native("old/"), 200, 20);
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
    }

    // The language changed during a search: the button goes on reading Cancel (in the new
    // language), the list label keeps its count, and the next press cancels that search; it
    // never starts a second one.
    void aLanguageChangeDuringASearchKeepsCancel() {
        MakeBigTree(music_->Path(), 300, 20);
        WriteBytes(folder_->TrackListFile(), "/m/old.mp3\r\n");
        Open();
        Click("btn_LoadList");
        SetPath(music_->Path());
        Search();
        QVERIFY(window_->Searching());
        QPointer<TMyThread> worker = window_->SearchThread;
        QVERIFY(worker);

        UseLanguage("english");
        window_->ApplyLanguage();
        QCOMPARE(ButtonText("btn_Search"), QStringLiteral("Stop search"));
        QCOMPARE(ListLabel(), QStringLiteral("File list [%1]").arg(window_->FileList()->Count()));
        QVERIFY(!Child<QLineEdit>("ed_PathSearch")->isEnabled());

        Search();
        QCOMPARE(ButtonText("btn_Search"), QStringLiteral("Start search"));
        QVERIFY(!window_->Searching());
        QCOMPARE(SearchControlsEnabled(), std::vector<bool>(15, true));
        QVERIFY(!window_->SearchThread || window_->SearchThread == worker);
        if (worker)
            QVERIFY(worker->StopRequested());
        WaitIdle();
        QVERIFY(!worker);
        QCOMPARE(ListLabel(), QStringLiteral("File list [%1]")
                                  .arg(QLocale(QStringLiteral("en")).toString(Lines().size())));
        QCOMPARE(Lines().front(), std::string("/m/old.mp3"));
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
        folder_->Desktop.YesNoAnswers = {false};
        Click("btn_Close");
        QTRY_VERIFY(!window_);
        QCOMPARE(folder_->Desktop.CallsOf("ask").size(), size_t(1));

        // The program ends with the window inside the main window.
        auto main = std::make_unique<TFrmPlayListMain>(folder_->ExecutablePath());
        main->show();
        QApplication::setActiveWindow(main.get());
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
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
#ifdef _WIN32
        QSKIP(
            "names that are not UTF-8 exist only on POSIX systems (on Windows every name is "
            "Unicode)");
#endif
        const std::string odd = "caf\xE9 \xFF.mp3";
        MakeTree(music_->Path(), {odd, "\xC3\xA9t\xC3\xA9.mp3"});
        Open();
        SetPath(music_->Path());
        Search();
        WaitIdle();
        const std::vector<std::string> found = Lines();
        QCOMPARE(Sorted(found),
                 Sorted({music_->Path() + odd, music_->Path() + "\xC3\xA9t\xC3\xA9.mp3"}));
        Click("btn_Save");
        QVERIFY(!window_->ListModified);
        QCOMPARE(ReadBytes(folder_->TrackListFile()), JoinLines(found));
        Click("btn_ClearFileList");
        Click("btn_LoadList");
        QCOMPARE(Lines(), found);
        QVERIFY(TrackListModel::Display(music_->Path() + odd).contains(QStringLiteral("caf")));
    }

    void aFailedSaveChangesNothing() {
        // A folder where the track list file should be: no write can replace it, for root too.
        MakeTree(folder_->DataDir(), {"FileList.dat/old.mp3"});
        Open();
        window_->FileList()->SetLines({"one", "two"});
        window_->ListModified = true;
        Click("btn_Save");
        auto errors = folder_->Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].text, QStringLiteral("Soubor %1 nelze vytvořit.")
                                     .arg(QString::fromStdString(folder_->TrackListFile())));
        QCOMPARE(folder_->Desktop.BusyDepth, 0);
        QVERIFY(window_->ListModified);
        QCOMPARE(Lines(), (std::vector<std::string>{"one", "two"}));
        QVERIFY(FileExists(folder_->TrackListFile() + "/old.mp3"));

        // The close question's Yes with a failed save keeps the window, and with it the list.
        folder_->Desktop.YesNoAnswers = {true};
        Click("btn_Close");
        QCoreApplication::processEvents();
        QVERIFY(window_);
        QVERIFY(window_->isVisible());
        QCOMPARE(folder_->Desktop.CallsOf("error").size(), size_t(2));  // the save tried again
    }

    // A search and a save over a track list file the window never loaded asks first, naming
    // both counts, and so does a save over lines that another writer added since; No keeps the
    // file and the list's unsaved mark. A list the window loaded or saved and then edited is
    // saved without a word.
    void aSaveAsksBeforeReplacingLinesTheWindowNeverHad() {
        const std::string file = folder_->TrackListFile();
        std::vector<std::string> stored;
        for (int i = 0; i < 120; ++i)
            stored.push_back("/m/old/" + std::to_string(i) + ".mp3");
        SaveLinesToFile(file, stored);
        std::vector<std::string> album;
        for (int i = 0; i < 10; ++i)
            album.push_back("album/" + std::to_string(i) + ".mp3");
        MakeTree(music_->Path(), album);
        Open();
        SetPath(music_->Path() + "album");
        Search();
        WaitIdle();
        QCOMPARE(Lines().size(), size_t(10));
        auto& asks = folder_->Desktop;
        asks.YesNoAnswers = {false};
        Click("btn_Save");
        auto asked = asks.CallsOf("ask");
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].caption, QStringLiteral("Information"));
        QCOMPARE(asked[0].text, QStringLiteral("Uložený seznam souborů obsahuje 120 skladeb. "
                                               "Nahradit jej těmito 10 skladbami?"));
        QVERIFY(asked[0].noIsDefault);
        QCOMPARE(ReadBytes(file), JoinLines(stored));
        QVERIFY(window_->ListModified);
        asks.YesNoAnswers = {true};
        Click("btn_Save");
        QCOMPARE(ReadBytes(file), JoinLines(Lines()));
        QVERIFY(!window_->ListModified);

        // Saved by the window, the file's lines are the window's: its edits need no question.
        ClickLine(0);
        Key(Qt::Key_Delete);
        Click("btn_Save");
        QCOMPARE(asks.CallsOf("ask").size(), size_t(2));
        QCOMPARE(ReadBytes(file), JoinLines(Lines()));

        // Another writer's lines: closing with Yes to saving and No to replacing them keeps
        // the window open and the file as it was; Yes to both replaces them.
        SaveLinesToFile(file, {"/m/x.mp3", "/m/y.mp3"});
        ClickLine(0);
        Key(Qt::Key_Delete);
        asks.YesNoAnswers = {true, false};
        Click("btn_Close");
        QCoreApplication::processEvents();
        QVERIFY(window_ && window_->isVisible());
        asked = asks.CallsOf("ask");
        QCOMPARE(asked.size(), size_t(4));
        QCOMPARE(asked[3].text, QStringLiteral("Uložený seznam souborů obsahuje 2 skladby. "
                                               "Nahradit jej těmito 8 skladbami?"));
        QCOMPARE(ReadBytes(file), JoinLines({"/m/x.mp3", "/m/y.mp3"}));

        // Loaded and edited: saved as it is.
        asks.YesNoAnswers = {true};  // load over the unsaved list
        Click("btn_LoadList");
        ClickLine(1);
        Key(Qt::Key_Delete);
        Click("btn_Save");
        QCOMPARE(asks.CallsOf("ask").size(), size_t(5));
        QCOMPARE(ReadBytes(file), JoinLines({"/m/x.mp3"}));

        // The one forms, in English too.
        UseLanguage("english");
        window_->ApplyLanguage();
        SaveLinesToFile(file, {"/m/z.mp3"});
        asks.YesNoAnswers = {false};
        Click("btn_Save");
        QCOMPARE(
            asks.CallsOf("ask").back().text,
            QStringLiteral("The saved file list holds 1 track. Replace it with this 1 track?"));
        QCOMPARE(ReadBytes(file), JoinLines({"/m/z.mp3"}));
    }

    // A track list that a crash left with zeros in it: every line loads and is saved back byte
    // for byte, and the lines that name no file go with Remove missing, as missing files' go.
    void zerosInTheTrackListLoseNoLine() {
        const DamagedTrackList damaged = MakeDamagedTrackList(music_->Path());
        WriteBytes(folder_->TrackListFile(), damaged.Bytes);
        Open();
        Click("btn_LoadList");
        QCOMPARE(Lines(), damaged.Lines);
        QCOMPARE(ListLabel(), Counted(7));
        Click("btn_Save");
        QCOMPARE(ReadBytes(folder_->TrackListFile()), damaged.Bytes);
        ChooseFromMenu("pop_RemoveMissing");
        QTRY_VERIFY(!window_->ListBusy());
        QCOMPARE(Lines(), damaged.Existing);
        QCOMPARE(Note(), QStringLiteral("Odebrány řádky chybějících souborů: 4"));
    }

    // Saves while korvalen-cli updates the same track list, again and again, the save a little
    // later each round: neither writes over what the other wrote. A save that comes first is
    // merged into by the update; one that comes after it asks before replacing what it added.
    void aSaveBesideAnUpdateOfTheCliLosesNothing() {
        std::vector<std::string> tree;
        for (int i = 0; i < 200; ++i)
            tree.push_back("found/f" + std::to_string(i % 10) + "/" + std::to_string(i) + ".mp3");
        MakeTree(music_->Path(), tree);
        const std::string file = folder_->TrackListFile();
        SaveLinesToFile(file, {"/m/base.mp3"});
        Open();
        constexpr int kRounds = 20;
        for (int round = 0; round < kRounds; ++round) {
            SaveLinesToFile(file, {"/m/base.mp3"});
            if (window_->ListModified)
                folder_->Desktop.YesNoAnswers = {true};  // load over the unsaved list
            Click("btn_LoadList");
            const std::string mine = music_->Path() + "mine/" + std::to_string(round) + ".mp3";
            MakeTree(music_->Path(), {"mine/" + std::to_string(round) + ".mp3"});
            Drop(List()->viewport(), {mine});
            QCOMPARE(Lines(), (std::vector<std::string>{"/m/base.mp3", mine}));

            CliRun cli;
            std::thread update([&cli, &file, this] {
                cli = RunProgram(KORVALEN_CLI_PATH, {"scan", "-k", "mpeg", "--update", file,
                                                     music_->Path() + "found"});
            });
            QTest::qWait(round % 5);
            folder_->Desktop.YesNoAnswers = {false};  // keep what the update added
            Click("btn_Save");
            update.join();
            QCOMPARE(cli.exitCode, 0);
            const bool asked = folder_->Desktop.YesNoAnswers.empty();
            folder_->Desktop.YesNoAnswers.clear();
            TrackList saved;
            saved.Load(file);
            QCOMPARE(saved.Count(), size_t(asked ? 201 : 202));
            QVERIFY(saved.Contains("/m/base.mp3"));
            QCOMPARE(saved.Contains(mine), !asked);
            for (const std::string& path : tree)
                QVERIFY(saved.Contains(music_->Path() + path));
            QCOMPARE(window_->ListModified, asked);
        }
        folder_->Desktop.CallsOf("ask");
    }

    void listEditing() {
        Open();
        // Saving an empty list does nothing.
        window_->ListModified = true;
        Click("btn_Save");
        QVERIFY(!FileExists(folder_->TrackListFile()));
        QVERIFY(window_->ListModified);
        window_->ListModified = false;

        // Adding: at the top with nothing selected, else right below the selection.
        folder_->Desktop.PathAnswers = {std::string("/m/first.mp3"), std::string("/m/second.mp3"),
                                        std::nullopt};
        ChooseFromMenu("pop_Add");
        auto chosen = folder_->Desktop.CallsOf("chooseOpen");
        QCOMPARE(chosen.size(), size_t(1));
        QCOMPARE(chosen[0].filter,
                 QStringLiteral("Všechny vybrané soubory (*.mp3 *.mp2 *.mp1 *.wma);;Zvukový soubor "
                                "MPEG (*.mp3 *.mp2 *.mp1);;Zvukový soubor Windows Media (*.wma)"));
        QVERIFY(window_->ListModified);
        QVERIFY(Action("pop_Delete")->isEnabled());
        window_->FileList()->Insert(1, "/m/last.mp3");
        ClickLine(0);
        Key(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(Lines(),
                 (std::vector<std::string>{"/m/first.mp3", "/m/second.mp3", "/m/last.mp3"}));
        QCOMPARE(ListLabel(), Counted(3));
        Key(Qt::Key_N, Qt::ControlModifier);  // cancelled
        QCOMPARE(Lines().size(), size_t(3));

        // Deleting needs a selection; Ctrl+Del and Delete both remove the selected line.
        window_->ListModified = false;
        ClickLine(1);
        const QRect line = List()->visualRect(window_->FileList()->index(1));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          QPoint(4, line.center().y()));  // unselects it
        Key(Qt::Key_Delete);
        Key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(Lines().size(), size_t(3));
        QVERIFY(!window_->ListModified);
        ClickLine(1);
        Key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(Lines(), (std::vector<std::string>{"/m/first.mp3", "/m/last.mp3"}));
        QCOMPARE(ListLabel(), Counted(2));
        QVERIFY(window_->ListModified);
        window_->FileList()->Insert(1, "/m/gone.mp3");
        ClickLine(1);
        Key(Qt::Key_Delete);
        QCOMPARE(Lines(), (std::vector<std::string>{"/m/first.mp3", "/m/last.mp3"}));

        // Saving, then clearing: the count goes, ListModified and the file stay.
        Key(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadBytes(folder_->TrackListFile()),
                 std::string("/m/first.mp3\r\n/m/last.mp3\r\n"));
        QVERIFY(!window_->ListModified);
        QVERIFY(Child<QPushButton>("btn_LoadList")->isEnabled());
        QVERIFY(folder_->Desktop.MaxBusyDepth > 0);
        QCOMPARE(folder_->Desktop.BusyDepth, 0);
        Click("btn_ClearFileList");
        QCOMPARE(ListLabel(), Counted(0));
        QVERIFY(!Action("pop_Delete")->isEnabled());
        QVERIFY(!window_->ListModified);

        // Loading over a modified list asks first.
        window_->FileList()->SetLines({"x"});
        window_->ListModified = true;
        folder_->Desktop.YesNoAnswers = {false, true};
        Click("btn_LoadList");
        QCOMPARE(Lines(), std::vector<std::string>{"x"});
        Click("btn_LoadList");
        QCOMPARE(Lines(), (std::vector<std::string>{"/m/first.mp3", "/m/last.mp3"}));
        auto asks = folder_->Desktop.CallsOf("ask");
        QCOMPARE(asks.size(), size_t(2));
        QCOMPARE(asks[0].caption, QStringLiteral("Information"));
        QCOMPARE(asks[0].text, window_->ReloadFileListText);

        // An empty track list file loads as no lines, with the delete entry enabled.
        WriteBytes(folder_->TrackListFile(), "");
        Click("btn_LoadList");
        QCOMPARE(window_->FileList()->Count(), 0);
        QCOMPARE(ListLabel(), Counted(0));
        QVERIFY(Action("pop_Delete")->isEnabled());
    }

    // Closing writes only the settings the user changed: nothing at all when nothing was
    // changed, and a key another copy of the program wrote meanwhile stays as it wrote it.
    void closingAsksOnlyForAModifiedListAndKeepsTheKinds() {
        Open();
        Click("btn_Close");
        QTRY_VERIFY(!window_);
        QVERIFY(!FileExists(folder_->SettingsFile()));

        Open();
        Click("cb_MIDI");
        WriteBytes(folder_->SettingsFile(), "[SearchFile]\nWAV=1\nMPEG=0\nPathSearch=/other\n");
        Click("btn_Close");
        QTRY_VERIFY(!window_);
        QVERIFY(folder_->Desktop.CallsOf("ask").empty());
        IniFile ini(folder_->SettingsFile());
        QVERIFY(ini.ReadBool("SearchFile", "MID", false));
        QCOMPARE(ini.ReadString("SearchFile", "WAV", "?"), std::string("1"));
        QCOMPARE(ini.ReadString("SearchFile", "MPEG", "?"), std::string("0"));
        QCOMPARE(ini.ReadString("SearchFile", "PathSearch", "?"), std::string("/other"));
        QCOMPARE(ini.ReadString("SearchFile", "WMA", "?"), std::string("?"));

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
        Click("btn_SearchDir");
        QCOMPARE(Child<QLineEdit>("ed_PathSearch")->text(), QString::fromStdString(picked));
        QVERIFY(Child<QLineEdit>("ed_DiskSearch")->text().isEmpty());
        QCOMPARE(window_->BrowseDirectory->InitialDirectory, picked);
        Click("btn_SearchDir");
        QCOMPARE(Child<QLineEdit>("ed_PathSearch")->text(), QString::fromStdString(picked));
        auto windowAsked = folder_->Desktop.CallsOf("chooseFolder");
        QCOMPARE(windowAsked.back().text, QString::fromStdString(picked));
        QCOMPARE(windowAsked.back().caption, QStringLiteral("Výběr adresáře"));
    }

    // Enter in a place field starts the search and the focus stays on a control: the search
    // button, which stops the search now, and the field again at the end. The folder button
    // opens its picker in the folder typed; a note on places not read goes with the list it
    // was on; Update list says why it waits for a first search.
    void theKeyboardAndThePlacesLeadOn() {
        MakeTree(music_->Path(), {"A/a.mp3", "typed/b.mp3"});
        Open();
        QVERIFY(!Action("pop_Update")->isEnabled());
        QVERIFY(!Action("pop_Update")->toolTip().isEmpty());
        QVERIFY(Child<QMenu>("menu_ListFile")->toolTipsVisible());

        const std::string typed = music_->Path() + "typed";
        SetPath(typed);
        folder_->Desktop.PathAnswers = {std::nullopt};
        Click("btn_SearchDir");
        QCOMPARE(folder_->Desktop.CallsOf("chooseFolder").back().text,
                 QString::fromStdString(typed));

        Type("ed_PathSearch", QString::fromStdString(typed));
        Key(Qt::Key_Return);
        QVERIFY(window_->Searching());
        QCOMPARE(QApplication::focusWidget(), Child<QWidget>("btn_Search"));
        WaitIdle();
        QCOMPARE(QApplication::focusWidget(), Child<QWidget>("ed_PathSearch"));
        QCOMPARE(Lines(), std::vector<std::string>{typed + "/b.mp3"});

        SetPath({});
        SetDrives(QString::fromStdString(music_->Path() + "A; " + music_->Path() + "gone"));
        Key(Qt::Key_Return);
        WaitIdle();
        QVERIFY(!NotRead().isEmpty());
        Click("btn_Save");
        Click("btn_LoadList");  // the list was just saved: nothing to ask
        QTRY_VERIFY(!window_->ListBusy());
        QVERIFY(NotRead().isEmpty());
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

    // Every line can be read to its last character: nothing is cut with "…", the horizontal
    // scroll bar reaches the end of the widest line (whichever line that is, as lines come and
    // go), and the full path is the line's tooltip.
    void everyLineIsReadableToItsEnd() {
        const std::string widest =
            "/home/listener/Music/An artist with a long name/An album "
            "whose title goes on and on (Deluxe Edition)/CD 2/"
            "17 - The last track of an album with a long title WWW.mp3";
        std::vector<std::string> lines;
        for (int i = 0; i < 40; ++i)
            lines.push_back("/m/" + std::to_string(i) + ".mp3");
        lines.insert(lines.begin() + 20, widest);
        SaveLinesToFile(folder_->TrackListFile(), lines);
        Open(QSize(600, 460));  // the designed size
        Click("btn_LoadList");
        TrackListView* list = List();
        QCOMPARE(list->textElideMode(), Qt::ElideNone);

        const int widestRow = 20;
        auto showsWidestToItsEnd = [&] {
            list->scrollTo(window_->FileList()->index(widestRow));
            QScrollBar* across = list->horizontalScrollBar();
            across->setValue(across->maximum());
            QCoreApplication::processEvents();
            const QRect line = list->visualRect(window_->FileList()->index(widestRow));
            const QImage picture = list->viewport()->grab().toImage();
            const int ink = RightmostInk(picture, line.top(), line.bottom());
            // The last character is drawn, with room after it: nothing is cut at the edge.
            return ink > 0 && ink < picture.width() - 3 &&
                   across->maximum() + list->viewport()->width() >=
                       list->fontMetrics().horizontalAdvance(TrackListModel::Display(widest)) + 2;
        };
        QVERIFY(showsWidestToItsEnd());
        QCOMPARE(list->model()->data(window_->FileList()->index(widestRow)).toString(),
                 TrackListModel::Display(widest));

        // The tooltip of a line is its full path.
        const QRect line = list->visualRect(window_->FileList()->index(widestRow));
        const QPoint at(list->viewport()->width() / 2, line.center().y());
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), PlainToolTipText(TrackListModel::Display(widest)));
        QToolTip::hideText();

        // The widest line deleted: the column shrinks to the next widest.
        const int wide = list->ColumnWidth();
        list->horizontalScrollBar()->setValue(0);
        ClickLine(widestRow);
        Key(Qt::Key_Delete);
        QVERIFY(list->ColumnWidth() < wide);
        QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0);

        // Found by a search, a line gets the same room as when the list is loaded.
        const std::string deep =
            music_->Path() + std::string(120, 'd') + Native("/") + std::string(40, 'W') + ".mp3";
        MakeTree(music_->Path(), {deep.substr(music_->Path().size())});
        SetPath(music_->Path());
        Search();
        WaitIdle();
        QCOMPARE(Lines().back(), deep);
        const int found = list->ColumnWidth();
        QVERIFY(found >= list->fontMetrics().horizontalAdvance(TrackListModel::Display(deep)));
        Click("btn_Save");
        Click("btn_ClearFileList");
        Click("btn_LoadList");
        QCOMPARE(list->ColumnWidth(), found);
    }

    // A line longer than any screen shows is shown cut, with "…"; the list and the file keep it
    // whole.
    void aHugeLineIsShownCutAndKeptWhole() {
        std::string huge = "/m/" + std::string(300000, 'x') + ".mp3";
        SaveLinesToFile(folder_->TrackListFile(), {"/m/a.mp3", huge});
        Open();
        Click("btn_LoadList");
        const QString shown = List()->model()->data(window_->FileList()->index(1)).toString();
        QCOMPARE(shown.size(), TrackListModel::kMaxShownChars + 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.startsWith(QStringLiteral("/m/xxx")));
        QCOMPARE(Lines()[1], huge);
        // Characters of several bytes: counted as characters, never cut in half.
        std::string accents = "/m/";
        for (int i = 0; i < 3000; ++i)
            accents += "\xC3\xA9";
        const QString accentsShown = TrackListModel::Shown(accents);
        QCOMPARE(accentsShown.size(), TrackListModel::kMaxShownChars + 1);
        QVERIFY(!accentsShown.contains(QChar(0xFFFD)));
        QCOMPARE(TrackListModel::Shown("/m/\xC3\xA9.mp3"), QStringLiteral("/m/\u00E9.mp3"));
        window_->ListModified = true;
        Key(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadBytes(folder_->TrackListFile()), "/m/a.mp3\r\n" + huge + "\r\n");
    }

    // Tab walks the controls in the order they stand: down the list column, then down the
    // settings column; Enter in the folder field starts the search.
    void theKeyboardFollowsTheVisualOrder() {
        MakeTree(music_->Path(), {"a.mp3"});
        WriteBytes(folder_->TrackListFile(), "x.mp3\r\n");
        Open();
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(List()->hasFocus());
        QStringList order;
        for (int step = 0; step < 19; ++step) {
            order << QApplication::focusWidget()->objectName();
            Key(Qt::Key_Tab);
        }
        QCOMPARE(order, QString::fromLatin1("lb_FileList btn_LoadList btn_Save btn_ClearFileList "
                                            "cb_MP3 cb_Wav cb_WMA cb_MIDI cb_CDA cb_FLAC cb_OGG "
                                            "cb_OPUS cb_M4A ed_DiskSearch "
                                            "btn_SelectDrive ed_PathSearch btn_SearchDir "
                                            "btn_Search btn_Close")
                            .split(QLatin1Char(' ')));
        // Each control placed below or right of the one before it.
        for (int i = 1; i < order.size(); ++i) {
            auto* before = Child<QWidget>(order[i - 1].toLatin1().constData());
            auto* now = Child<QWidget>(order[i].toLatin1().constData());
            const QPoint a = before->mapTo(window_, QPoint(0, 0));
            const QPoint b = now->mapTo(window_, QPoint(0, 0));
            QVERIFY2(b.y() > a.y() || b.x() > a.x() || order[i] == QLatin1String("cb_MP3"),
                     qPrintable(order[i]));
        }
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("lb_FileList"));

        SetPath(music_->Path());
        Key(Qt::Key_Return);
        QVERIFY(!Idle());
        WaitIdle();
        QCOMPARE(Lines().back(), music_->Path() + "a.mp3");
    }

    // A place that does not exist or cannot be read is named in an error message; no search
    // starts.
    void aPlaceThatCannotBeSearchedIsReported_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("message");
        const QString missing = QStringLiteral("Složka %1 neexistuje.");
        const QString unreadable = QStringLiteral("Složku %1 nelze číst.");
        QTest::newRow("missing folder")
            << QStringLiteral("ed_PathSearch") << QStringLiteral("{}gone") << missing;
        QTest::newRow("a file") << QStringLiteral("ed_PathSearch") << QStringLiteral("{}file.mp3")
                                << missing;
        QTest::newRow("through a file")
            << QStringLiteral("ed_PathSearch") << QStringLiteral("{}file.mp3/x") << missing;
#ifndef _WIN32  // a link to itself is made on POSIX systems only
        QTest::newRow("link loop")
            << QStringLiteral("ed_PathSearch") << QStringLiteral("{}loop") << unreadable;
#else
        (void)unreadable;
#endif
    }

    void aPlaceThatCannotBeSearchedIsReported() {
        QFETCH(QString, field);
        QFETCH(QString, place);
        QFETCH(QString, message);
        MakeTree(music_->Path(), {"file.mp3", "music/a.mp3"});
        std::error_code noLinks;
        std::filesystem::create_symlink(music_->Path() + "loop", music_->Path() + "loop", noLinks);
        const QString base = QString::fromStdString(music_->Path());
        place.replace(QStringLiteral("{}"), base);
        Open();
        Type(field.toLatin1().constData(), place);
        Key(Qt::Key_Return);
        auto errors = folder_->Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].text, message.arg(place));
        QVERIFY(Idle());
        QVERIFY(!window_->ListModified);
        QCOMPARE(window_->FileList()->Count(), 0);
    }

    // "Local drives" with a drive that cannot be read: the drives that can are searched, and
    // once the search has ended one note names every place passed over (drives missing or
    // locked, and folders below them); no box. A search of one folder that cannot be read
    // still says so in a box (aPlaceThatCannotBeSearchedIsReported).
    void drivesThatCannotBeReadArePassedOverAndNamedOnce() {
        const std::string root = music_->Path();
        MakeTree(root, {"A/a.mp3", "locked/x.mp3", "B/b.mp3", "B/deny/y.mp3", "B/open/c.mp3"});
        chmod((root + Native("B/deny")).c_str(), 0);
        Open();
        SetDrives(QString::fromStdString(root + "A; " + root + "locked; " + root + "gone; " + root +
                                         "B; "));
        // Root owns the folder and keeps it to itself; an ordinary user takes its own rights.
        chmod((root + "locked").c_str(), IsRoot() ? 0700 : 0);
        {
            OrdinaryRights ordinary(root);
            if (!ordinary.Ok())
                QSKIP("run as root, and the rights of \"nobody\" could not be taken (or on Windows, "
                      "where permission modes are POSIX only)");
            Search();
            QVERIFY(NotRead().isEmpty());  // said once, at the end
            WaitIdle();
        }
        QCOMPARE(Lines(),
                 (std::vector<std::string>{root + Native("A/a.mp3"), root + Native("B/b.mp3"),
                                           root + Native("B/open/c.mp3")}));
        QVERIFY(folder_->Desktop.Calls.empty());
        const QString places =
            QString::fromStdString(root + "locked, " + root + "gone, " + root + Native("B/deny"));
        QCOMPARE(NotRead(), QStringLiteral("Přeskočena 3 místa, která nelze číst: ") + places);
        // The note follows the language; the next search starts without it.
        UseLanguage("english");
        window_->ApplyLanguage();
        QCOMPARE(NotRead(),
                 QStringLiteral("3 places could not be read and were skipped: ") + places);
        SetDrives(QString::fromStdString(root + "A; " + root + "gone; "));
        Search();
        QVERIFY(NotRead().isEmpty());
        WaitIdle();
        QCOMPARE(NotRead(), QStringLiteral("1 place could not be read and was skipped: ") +
                                QString::fromStdString(root + "gone"));
        QCOMPARE(Child<QLabel>("txt_NotRead")->toolTip(),
                 PlainToolTipText(QString::fromStdString(root + "gone")));
    }

    // The progress label starts each search empty, not with the last folder of the one before.
    void theProgressLabelStartsEmpty() {
        MakeTree(music_->Path(), {"deep/er/a.mp3", "flat/b.mp3"});
        Open();
        auto* progress = Child<QLabel>("txt_ProcessSearchDirectory");
        SetPath(music_->Path() + "deep");
        Search();
        WaitIdle();
        QVERIFY(progress->text().endsWith(QStringLiteral("er")));
        SetPath(music_->Path() + "flat");  // no subfolder: nothing to show while it runs
        Search();
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->text(), QString());
        WaitIdle();
        QCOMPARE(progress->text(), QString());
        QCOMPARE(Lines().back(), music_->Path() + Native("flat/b.mp3"));
    }

    // Load list is offered only while there is a track list file, wherever it comes from.
    void loadListFollowsTheTrackListFile() {
        MakeTree(music_->Path(), {"a.mp3"});
        Open();
        auto* load = Child<QPushButton>("btn_LoadList");
        QVERIFY(!load->isEnabled());
        SetPath(music_->Path());
        Search();
        WaitIdle();
        QVERIFY(!load->isEnabled());
        WriteBytes(folder_->TrackListFile(), "/m/x.mp3\r\n");  // another program writes it
        QTRY_VERIFY(load->isEnabled());
        std::filesystem::remove(folder_->TrackListFile());
        QTRY_VERIFY(!load->isEnabled());
        Click("btn_Save");
        QVERIFY(load->isEnabled());
        QCOMPARE(ReadBytes(folder_->TrackListFile()), music_->Path() + "a.mp3\r\n");
    }

    // The first Add file after a search opens in the folder searched; after that, where the
    // last file was taken from.
    void addFileOpensWhereTheSearchLooked() {
        MakeTree(music_->Path(), {"searched/a.mp3", "elsewhere/b.mp3"});
        WriteBytes(folder_->SettingsFile(),
                   "[SearchFile]\nAddFileFolder=" + music_->Path() + Native("elsewhere/\n"));
        Open();
        const std::string searched = music_->Path() + "searched";
        SetPath(searched);
        Search();
        WaitIdle();
        ClickLine(0);
        folder_->Desktop.PathAnswers = {std::nullopt, music_->Path() + Native("elsewhere/b.mp3"),
                                        std::nullopt};
        for (int add = 0; add < 3; ++add)
            Key(Qt::Key_N, Qt::ControlModifier);
        const auto asked = folder_->Desktop.CallsOf("chooseOpen");
        QCOMPARE(asked.size(), size_t(3));
        QCOMPARE(asked[0].text, QString::fromStdString(searched));  // cancelled: again there
        QCOMPARE(asked[1].text, QString::fromStdString(searched));
        QCOMPARE(asked[2].text, QString::fromStdString(music_->Path() + Native("elsewhere/")));
        QCOMPARE(Lines().back(), music_->Path() + Native("elsewhere/b.mp3"));
    }

    // Shift and Ctrl pick several lines; Delete and Ctrl+Del remove them all at once, and the
    // line after them becomes the current one.
    void severalLinesAreDeletedAtOnce() {
        std::vector<std::string> lines;
        for (int i = 0; i < 8; ++i)
            lines.push_back("/m/" + std::to_string(i) + ".mp3");
        SaveLinesToFile(folder_->TrackListFile(), lines);
        Open();
        Click("btn_LoadList");
        auto clickWith = [this](int row, Qt::KeyboardModifiers modifiers) {
            const QRect line = List()->visualRect(window_->FileList()->index(row));
            QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers,
                              QPoint(4, line.center().y()));
        };
        ClickLine(1);
        clickWith(3, Qt::ShiftModifier);
        clickWith(5, Qt::ControlModifier);
        clickWith(7, Qt::ControlModifier);
        Key(Qt::Key_Delete);
        QCOMPARE(Lines(), (std::vector<std::string>{"/m/0.mp3", "/m/4.mp3", "/m/6.mp3"}));
        QCOMPARE(ListLabel(), Counted(3));
        QVERIFY(window_->ListModified);
        QCOMPARE(List()->currentIndex().row(), 1);
        Key(Qt::Key_Delete);  // the current line goes on down
        QCOMPARE(Lines(), (std::vector<std::string>{"/m/0.mp3", "/m/6.mp3"}));
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(window_->FileList()->Count(), 0);
        QVERIFY(!Action("pop_Delete")->isEnabled());
    }

    // The context menu's entry removes exactly the lines whose files are gone; a line that
    // names a file reached through a folder that still exists stays.
    void linesOfMissingFilesAreRemoved() {
        const std::string root = music_->Path();
        MakeTree(root, {"here.mp3", "album/kept.wma", "album/also.mp3"});
        const std::vector<std::string> some = {root + "gone.mp3",
                                               root + "here.mp3",
                                               root + Native("album/kept.wma"),
                                               root + Native("album/gone.mp3"),
                                               root + Native("nofolder/x.mp3"),
                                               root + Native("here.mp3/under")};
        std::vector<std::string> lines;
        for (size_t i = 0; i < 200; ++i) {  // among many scattered lines of files gone
            lines.push_back(root + Native("many/") + std::to_string(i) + ".mp3");
            if (i < some.size())
                lines.push_back(some[i]);
        }
        SaveLinesToFile(folder_->TrackListFile(), lines);
        Open();
        Click("btn_LoadList");
        ChooseFromMenu("pop_RemoveMissing");
        QTRY_VERIFY(!window_->ListBusy());
        QCOMPARE(Lines(),
                 (std::vector<std::string>{root + "here.mp3", root + Native("album/kept.wma")}));
        QCOMPARE(Note(), QStringLiteral("Odebrány řádky chybějících souborů: 204"));
        QCOMPARE(ListLabel(), Counted(2));
        QVERIFY(window_->ListModified);
        ChooseFromMenu("pop_RemoveMissing");
        QTRY_VERIFY(!window_->ListBusy());
        QCOMPARE(Note(), QStringLiteral("Odebrány řádky chybějících souborů: 0"));
        QCOMPARE(Lines().size(), size_t(2));
    }

    // Update list searches the places of the last search again, also in a later session:
    // files new there come in their place, files gone go, the user's own lines stay, and
    // nothing is listed twice.
    void updateListMergesASearchOfTheSamePlaces() {
        const std::string root = music_->Path() + Native("music/");
        MakeTree(root, {"a/1.mp3", "a/3.mp3", "c/1.mp3", "c/2.mp3"});
        Open();
        QVERIFY(!Action("pop_Update")->isEnabled());  // no search yet
        Drop(List()->viewport(), {music_->Path() + "music"});
        WaitIdle();
        QCOMPARE(Lines(),
                 (std::vector<std::string>{root + Native("a/1.mp3"), root + Native("a/3.mp3"),
                                           root + Native("c/1.mp3"), root + Native("c/2.mp3")}));
        QVERIFY(Action("pop_Update")->isEnabled());
        // The user adds a line of their own; a file and a folder come, a file goes.
        folder_->Desktop.PathAnswers = {std::string("/elsewhere/mine.mp3")};
        ClickLine(3);
        Key(Qt::Key_N, Qt::ControlModifier);
        MakeTree(root, {"a/2.mp3", "b/1.mp3"});
        std::filesystem::remove(root + Native("c/1.mp3"));
        window_->ListModified = false;
        ChooseFromMenu("pop_Update");
        QVERIFY(!Idle());
        WaitIdle();
        const std::vector<std::string> updated = {
            root + Native("a/1.mp3"), root + Native("a/2.mp3"), root + Native("a/3.mp3"),
            root + Native("b/1.mp3"), root + Native("c/2.mp3"), "/elsewhere/mine.mp3"};
        QCOMPARE(Lines(), updated);
        QCOMPARE(Note(), QStringLiteral("Seznam aktualizován – přidáno: 2, odebráno: 1"));
        QCOMPARE(ListLabel(), Counted(6));
        QVERIFY(window_->ListModified);
        QVERIFY(NotRead().isEmpty());
        Key(Qt::Key_F5);  // again: nothing changes
        WaitIdle();
        QCOMPARE(Lines(), updated);
        QCOMPARE(Note(), QStringLiteral("Seznam aktualizován – přidáno: 0, odebráno: 0"));
        Click("btn_Save");

        // The places are kept; a later session updates the saved list with them.
        Click("btn_Close");
        QTRY_VERIFY(!window_);
        QCOMPARE(IniFile(folder_->SettingsFile()).ReadString("SearchFile", "UpdatePlaces", ""),
                 music_->Path() + "music");
        MakeTree(root, {"b/0.mp3"});
        Open();
        QVERIFY(Action("pop_Update")->isEnabled());
        Click("btn_LoadList");
        Key(Qt::Key_F5);
        WaitIdle();
        QCOMPARE(Lines()[3], root + Native("b/0.mp3"));
        QCOMPARE(Lines().size(), size_t(7));
        window_->ListModified = false;
    }

    // A folder typed as a relative path is the program's working folder's: the lines and the
    // places kept for Update list are absolute. When the folder's disk is later unplugged, its
    // mount point is an empty folder: an update keeps its lines and names it as not read.
    void aRelativeFolderIsSearchedAsAnAbsoluteOne() {
        MakeTree(music_->Path(), {"music/a.mp3", "music/rock/b.mp3"});
        WorkingFolder working(music_->Path());
        QVERIFY(working.Ok());
        const std::string music = std::filesystem::current_path().string() + "/music";
        const std::vector<std::string> lines = {music + "/a.mp3", music + "/rock/b.mp3"};
        Open();
        SetPath("music");
        Search();
        WaitIdle();
        QCOMPARE(Lines(), lines);
        std::filesystem::remove_all(music);
        std::filesystem::create_directory(music);
        ChooseFromMenu("pop_Update");
        WaitIdle();
        QCOMPARE(Lines(), lines);
        QCOMPARE(Note(), QStringLiteral("Seznam aktualizován – přidáno: 0, odebráno: 0"));
        QCOMPARE(NotRead(), QStringLiteral("Přeskočeno 1 místo, které nelze číst: ") +
                                QString::fromStdString(music));
        Click("btn_Save");
        Click("btn_Close");
        QTRY_VERIFY(!window_);
        QCOMPARE(IniFile(folder_->SettingsFile()).ReadString("SearchFile", "UpdatePlaces", ""),
                 music);
    }

    // An update cancelled leaves the list as it was.
    void aCancelledUpdateChangesNothing() {
        MakeBigTree(music_->Path(), 400, 25);
        SaveLinesToFile(folder_->TrackListFile(),
                        {music_->Path() + Native("f0/0.mp3"), "/m/x.mp3"});
        WriteBytes(folder_->SettingsFile(), "[SearchFile]\nUpdatePlaces=" + music_->Path() + "\n");
        Open();
        Click("btn_LoadList");
        Key(Qt::Key_F5);
        QVERIFY(window_->Searching());
        QVERIFY(!Action("pop_Delete")->isEnabled());
        QVERIFY(!Action("pop_Update")->isEnabled());
        Search();  // cancel
        WaitIdle();
        QTRY_VERIFY(!window_->SearchThread);
        QCOMPARE(Lines(),
                 (std::vector<std::string>{music_->Path() + Native("f0/0.mp3"), "/m/x.mp3"}));
        QVERIFY(!window_->ListModified);
        QVERIFY(Note().isEmpty());
    }

    // The place fields and the add-file dialog's folder come back in the next session.
    void placesAreRemembered() {
        MakeTree(music_->Path(), {"picked/a.mp3"});
        Open();
        SetDrives(QStringLiteral("/mnt/a; /mnt/b; "));
        SetPath(music_->Path() + "picked");
        folder_->Desktop.PathAnswers = {music_->Path() + Native("picked/a.mp3")};
        Key(Qt::Key_N, Qt::ControlModifier);
        folder_->Desktop.YesNoAnswers = {false};
        Click("btn_Close");
        QTRY_VERIFY(!window_);
        IniFile ini(folder_->SettingsFile());
        QCOMPARE(ini.ReadString("SearchFile", "DiskSearch", ""), std::string("/mnt/a; /mnt/b;"));
        QCOMPARE(ini.ReadString("SearchFile", "PathSearch", ""), music_->Path() + "picked");
        QCOMPARE(ini.ReadString("SearchFile", "AddFileFolder", ""),
                 music_->Path() + Native("picked/"));

        Open();
        QCOMPARE(Child<QLineEdit>("ed_DiskSearch")->text(), QStringLiteral("/mnt/a; /mnt/b;"));
        QCOMPARE(Child<QLineEdit>("ed_PathSearch")->text(),
                 QString::fromStdString(music_->Path() + "picked"));
        folder_->Desktop.PathAnswers = {std::nullopt, std::nullopt};
        Key(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(folder_->Desktop.CallsOf("chooseOpen").back().text,
                 QString::fromStdString(music_->Path() + Native("picked/")));
        Click("btn_SearchDir");
        QCOMPARE(folder_->Desktop.CallsOf("chooseFolder").back().text,
                 QString::fromStdString(music_->Path() + "picked"));
    }

    // Dropped music files become lines; dropped folders are searched with the ticked kinds;
    // other files are passed over. A drop on a place field is the window's too.
    void droppedFilesAndFoldersAreAdded() {
#ifdef _WIN32
        const std::string cafe = "caf\xC3\xA9.wav";  // every name is Unicode there
#else
        const std::string cafe = "caf\xE9.wav";  // not UTF-8
#endif
        MakeTree(music_->Path(), {"one.mp3", "notes.txt", cafe, "album/a.mp3", "album/b.wma",
                                  "album/c.wav", "other/d.mp3"});
        Open();
        Drop(List()->viewport(),
             {music_->Path() + "one.mp3", music_->Path() + "notes.txt", music_->Path() + cafe});
        QCOMPARE(Lines(),
                 (std::vector<std::string>{music_->Path() + "one.mp3", music_->Path() + cafe}));
        QVERIFY(window_->ListModified);
        QCOMPARE(ListLabel(), Counted(2));

        Drop(Child<QLineEdit>("ed_PathSearch"), {music_->Path() + Native("album/")});
        QVERIFY(Child<QLineEdit>("ed_PathSearch")->text().isEmpty());
        // While the search runs, nothing more can be dropped.
        if (!Idle())
            Drop(List()->viewport(), {music_->Path() + "other"}, false);
        WaitIdle();
        const std::vector<std::string> lines = Lines();
        QCOMPARE(Sorted({lines.begin() + 2, lines.end()}),
                 (std::vector<std::string>{music_->Path() + Native("album/a.mp3"),
                                           music_->Path() + Native("album/b.wma")}));
        QCOMPARE(ListLabel(), Counted(4));
        Drop(List()->viewport(), {"/nothing/here.mp3"}, true);
        QCOMPARE(Lines().size(), size_t(4));
    }

    // Made as small as it goes, inside the main window's MDI area, the window still shows every
    // control whole, in every language.
    void theMinimumSizeShowsEveryControl_data() {
        QTest::addColumn<QString>("language");
        for (const char* language : {"czech", "english", "german"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }

    void theMinimumSizeShowsEveryControl() {
        QFETCH(QString, language);
        UseLanguage(language.toLatin1().constData());
        QMdiArea area;
        area.resize(1000, 800);
        area.show();
        window_ = new TFrmSearchFile(nullptr);
        App().FrmSearchFile = window_;
        QMdiSubWindow* frame = area.addSubWindow(window_);
        frame->show();
        // With the longer of the notes below the list label, and the note on places not read
        // (one with a long name).
        MakeTree(music_->Path(), {"a.mp3"});
        window_->SetDriveText(music_->Path() + "gone; " + music_->Path() + std::string(200, 'x') +
                              "; ");
        window_->btn_SearchClick();
        WaitIdle();
        QVERIFY(!NotRead().isEmpty());
        for (int drop = 0; drop < 2; ++drop)
            window_->AddDroppedPaths({music_->Path() + "a.mp3"});
        QVERIFY(!Note().isEmpty());
        frame->resize(80, 60);
        QCoreApplication::processEvents();
        QVERIFY(window_->width() >= window_->minimumWidth());
        QVERIFY(window_->height() >= window_->minimumHeight());
        const QRect inside = window_->rect();
        for (QWidget* control : window_->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(window_) || control->objectName().isEmpty() ||
                control->objectName().startsWith(QLatin1String("qt_")) ||
                qobject_cast<QMenu*>(control) || !control->parentWidget()->isVisibleTo(window_))
                continue;
            const QRect place(control->mapTo(window_, QPoint(0, 0)), control->size());
            QVERIFY2(inside.contains(place), qPrintable(control->objectName()));
        }
#ifndef _WIN32  // the kinds' column is drawn for Linux desktops' fonts
        ExpectNoTextCut();
#endif
        delete window_;
    }

    // Renders the window (designed size, restored, a long list, during a search) in the three
    // languages, with no text cut off. With KORVALEN_SCREENSHOT_DIR set, the pictures are
    // written there.
    void rendersInEveryLanguage() {
        const QByteArray folder = qgetenv("KORVALEN_SCREENSHOT_DIR");
        std::vector<std::string> lines;
        for (int i = 0; i < 300; ++i)
            lines.push_back("/home/listener/Music/Artist " + std::to_string(i % 17) + "/Album " +
                            std::to_string(i % 5) + "/" + std::to_string(i % 14 + 1) +
                            " - A track with a title of ordinary length.mp3");
        MakeTree(music_->Path(), {"Music/Rock/Some band/Greatest hits/01.mp3"});
        // A list written elsewhere: three lines twice, and the one file the search finds.
        lines.insert(lines.end(), lines.begin(), lines.begin() + 3);
        lines.push_back(music_->Path() + Native("Music/Rock/Some band/Greatest hits/01.mp3"));
        const QString path = QString::fromLocal8Bit(folder);
        for (const char* language : {"czech", "english", "german"}) {
            const QString name = QLatin1String(language);
            UseLanguage(language);
            SaveLinesToFile(folder_->TrackListFile(), lines);
            Open(QSize(600, 460));
            Click("btn_LoadList");
            QVERIFY(!Note().isEmpty());
            SetPath(music_->Path() + "Music");
            ExpectNoTextCut();
            QImage idle = window_->grab().toImage();
            QCOMPARE(idle.size(), window_->size() * idle.devicePixelRatio());
            if (!folder.isEmpty())
                QVERIFY(idle.save(path + QStringLiteral("/search-idle-%1.png").arg(name)));
            // During a search: the label shows the folder it reads; the note has gone.
            window_->SetSearchControlsEnabled(false);
            Child<QLabel>("txt_ListNote")->hide();
            QCoreApplication::processEvents();
            Child<QPushButton>("btn_Search")->setText(window_->CancelSearchText);
            Child<QLabel>("txt_ProcessSearchDirectory")
                ->setText(QString::fromStdString(music_->Path() + Native("Music/Rock/Some band")));
            ExpectNoTextCut();
            if (!folder.isEmpty())
                QVERIFY(window_->grab().save(path + QStringLiteral("/search-%1.png").arg(name)));
            window_->SearchFinished();
            // After a search that found what the list held.
            Search();
            WaitIdle();
            QVERIFY(!Note().isEmpty());
            ExpectNoTextCut();
            if (!folder.isEmpty())
                QVERIFY(
                    window_->grab().save(path + QStringLiteral("/search-found-%1.png").arg(name)));
            // After a search of drives of which some could not be read.
            SetPath(std::string());
            SetDrives(QString::fromStdString("/media/listener/USB STICK; /boot/efi; " +
                                             music_->Path() + "Music; /mnt/backup/music; "));
            Search();
            WaitIdle();
            QVERIFY(!NotRead().isEmpty());
            ExpectNoTextCut();
            if (!folder.isEmpty())
                QVERIFY(window_->grab().save(path +
                                             QStringLiteral("/search-notread-%1.png").arg(name)));
            window_->ListModified = false;
            delete window_;
        }
        if (!folder.isEmpty())
            RenderInTheMainWindow(path);
    }

private:
    // The README's pictures: the main window with the search window maximised in it, in Czech,
    // after a search and during one.
    void RenderInTheMainWindow(const QString& folder) {
        UseLanguage("czech");
        std::vector<std::string> lines;
        for (int i = 0; i < 12500; ++i)
            lines.push_back("/home/listener/Music/Artist " + std::to_string(i / 2500) + "/Album " +
                            std::to_string(i / 25 % 100) + "/" + (i % 25 < 9 ? "0" : "") +
                            std::to_string(i % 25 + 1) +
                            " - A track with a title of ordinary length.mp3");
        SaveLinesToFile(folder_->TrackListFile(), lines);
        TFrmPlayListMain main(folder_->ExecutablePath());
        main.resize(820, 600);
        main.show();
        main.btn_SearchFileClick();
        window_ = App().FrmSearchFile;
        Click("btn_LoadList");
        QTRY_COMPARE(window_->FileList()->Count(), 12500);  // a big list is read by a thread
        Child<QLineEdit>("ed_PathSearch")->setText(QStringLiteral("/home/listener/Music"));
        QCoreApplication::processEvents();
        QVERIFY(main.grab().save(folder + QStringLiteral("/search-idle.png")));
        window_->SetSearchControlsEnabled(false);
        Child<QPushButton>("btn_Search")->setText(window_->CancelSearchText);
        Child<QLabel>("txt_ProcessSearchDirectory")
            ->setText(QStringLiteral("/home/listener/Music/Artist 3/Album 9"));
        QCoreApplication::processEvents();
        QVERIFY(main.grab().save(folder + QStringLiteral("/search.png")));
        window_->SearchFinished();
        window_->ListModified = false;
    }
};

QTEST_MAIN(SearchWindowTest)
#include "SearchWindowTest.moc"
