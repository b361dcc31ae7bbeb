// The look at a play list before it is written: the builder's option, the window that shows
// the tracks drawn, and what its buttons and keys do.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <memory>

#include "draw/PlayingTime.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "playlist/UCreatePlayList.h"
#include "playlist/UPreviewPlayList.h"
#include "support/AudioBytes.h"
#include "support/ProgramFolder.h"
#include "support/WindowControls.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

using namespace window_controls;

// Works the builder window and the preview it opens as a user would, with clicks and keys on named
// controls, and checks what they show and what reaches out.m3u. A test first makes its
// ProgramFolder and fills it with Tracks, and only then makes a window. Draw starts a build in the
// window Open returned and gives back the preview, found as a child of the builder. The build
// stays open until the preview is answered, and BuildEnded marks its end, so the spy on that
// signal is made before the click or key that can end the build.
class PreviewWindowTest : public QObject {
    Q_OBJECT

private:
    // Six wave tracks of 10 to 60 seconds in the program folder's track list.
    static std::vector<std::string> Tracks(const ProgramFolder& folder) {
        std::filesystem::create_directory(folder.Path() + "music");
        std::vector<std::string> tracks;
        for (int seconds = 10; seconds <= 60; seconds += 10) {
            tracks.push_back(folder.Path() + "music/" + std::to_string(seconds) + ".wav");
            WriteBytes(tracks.back(), PcmWave(1000, 1, 8, uint32_t(seconds) * 1000));
        }
        SaveLinesToFile(folder.TrackListFile(), tracks);
        return tracks;
    }

    // The builder, shown and active, set to build 4 tracks with the look at them first, and
    // not to play them.
    static std::unique_ptr<TFrmCreatePlayList> Open(ProgramFolder& folder) {
        App().DrawSeed = 7;
        auto window = std::make_unique<TFrmCreatePlayList>(nullptr);
        // App() gets a bare pointer; the unique_ptr handed to the caller stays the owner.
        App().FrmCreatePlayList = window.get();
        if (!ShowActive(*window))
            qWarning("the builder did not become active");
        Find<QSpinBox>(*window, "se_Random")->setValue(4);
        Click(*window, "cb_Play");
        // A click flips the box instead of setting it, so this relies on a fresh folder, where the
        // option starts off. With PreviewList=1 already saved, the same click would turn the
        // preview off.
        Click(*window, "cb_PreviewList");
        folder.Desktop.PathAnswers = {folder.Path() + "out.m3u"};
        return window;
    }

    // Builds, and waits for the window that shows the tracks.
    static TFrmPreviewPlayList* Draw(TFrmCreatePlayList& window) {
        Click(window, "btn_Random");
        TFrmPreviewPlayList* preview = nullptr;
        // The condition also stores what it finds, so preview is set as soon as the wait succeeds.
        // After 20 seconds without a window the result is null, which callers must check: QVERIFY
        // returns without a value and so cannot be used in this function.
        if (!QTest::qWaitFor(
                [&] { return (preview = window.findChild<TFrmPreviewPlayList*>()) != nullptr; },
                20000))
            return nullptr;
        if (!QTest::qWaitForWindowActive(preview))
            qWarning("the tracks' window did not become active");
        return preview;
    }

    static QStringList Shown(TFrmPreviewPlayList& preview) {
        auto* view = Find<QTableView>(preview, "lv_Tracks");
        QStringList rows;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            rows << view->model()->index(row, 0).data().toString() + QLatin1Char(' ') +
                        view->model()->index(row, 1).data().toString();
        return rows;
    }

    // Reads the drawn list behind the table, not its cells. The paths are copied into strings, so
    // an earlier result can still be compared after a line is removed or a new draw is made.
    static std::vector<std::string> PathsShown(const TFrmPreviewPlayList& preview) {
        std::vector<std::string> paths;
        for (size_t i = 0; i < preview.Drawn().Count(); ++i)
            paths.emplace_back(preview.Drawn().Path(i));
        return paths;
    }

private Q_SLOTS:
    void theOptionIsOffAtFirstAndKept() {
        ProgramFolder folder;
        Tracks(folder);
        {
            // Made without Open, whose clicks would change the box being checked.
            TFrmCreatePlayList window(nullptr);
            QVERIFY(!Find<QCheckBox>(window, "cb_PreviewList")->isChecked());
        }
        // Making and closing a window untouched writes no settings, so the entry found below comes
        // from the clicks in Open. It is looked for while that window still exists: the choice is
        // saved without waiting for the close.
        QVERIFY(!FileExists(folder.SettingsFile()));
        auto window = Open(folder);
        folder.Desktop.PathAnswers.clear();  // nothing is built here
        QVERIFY(ReadBytes(folder.SettingsFile()).find("PreviewList=1") != std::string::npos);
        window.reset();
        TFrmCreatePlayList again(nullptr);
        QVERIFY(Find<QCheckBox>(again, "cb_PreviewList")->isChecked());
    }

    // The tracks drawn are shown with their lengths and total, nothing is written until Save;
    // a line removed is not written, and the builder says what was.
    void theTracksAreShownAndWrittenOnSave() {
        ProgramFolder folder;
        Tracks(folder);
        auto window = Open(folder);
        TFrmPreviewPlayList* preview = Draw(*window);
        QVERIFY(preview);
        QVERIFY(window->Building());
        QVERIFY(!FileExists(folder.Path() + "out.m3u"));
        const QStringList rows = Shown(*preview);
        QCOMPARE(rows.size(), 4);
        // The text searched for spans both cells: the end of the name in column 0, the space Shown
        // adds, and the start of the length in column 1.
        for (const QString& row : rows)
            QVERIFY2(row.contains(QLatin1String(".wav 0:")), qPrintable(row));
        // The expected total is summed from the lengths of whichever tracks were drawn, so the
        // test does not depend on which four they are.
        int64_t total = 0;
        for (size_t i = 0; i < preview->Drawn().Count(); ++i)
            total += preview->Drawn().LengthMs(i);
        const QString time = QString::fromLatin1(FormatPlayingTime(total).c_str());
        QCOMPARE(Find<QLabel>(*preview, "txt_Total")->text(),
                 QStringLiteral("4 skladby, celková délka %1").arg(time));

        // Delete in the list takes the current line out.
        std::vector<std::string> paths = PathsShown(*preview);
        auto* view = Find<QTableView>(*preview, "lv_Tracks");
        view->setFocus();
        // Row 1 is the second line, the same one that is erased from paths below. The key is sent
        // to the table, not to the window.
        view->selectRow(1);
        QTest::keyClick(view, Qt::Key_Delete);
        paths.erase(paths.begin() + 1);
        QCOMPARE(PathsShown(*preview), paths);
        QVERIFY(Find<QLabel>(*preview, "txt_Total")->text().startsWith(QLatin1String("3 skladby")));

        QSignalSpy ended(window.get(), &TFrmCreatePlayList::BuildEnded);
        Click(*preview, "btn_Save");
        // The build may end within the click itself, and wait() sees only signals that come after
        // it starts, so the count is looked at first.
        QVERIFY(ended.count() == 1 || ended.wait(20000));
        QVERIFY(!window->Building());
        // A closed preview may already be deleted or still exist hidden; both are accepted.
        QVERIFY(!window->findChild<TFrmPreviewPlayList*>() ||
                !window->findChild<TFrmPreviewPlayList*>()->isVisible());
        // The file must hold the paths left and no other line, in the order of the preview.
        QCOMPARE(SplitLines(ReadBytes(folder.Path() + "out.m3u")), paths);
        QCOMPARE(Find<QLabel>(*window, "txt_Result")->text(),
                 QStringLiteral("Play list je uložen: 3 skladby."));
    }

    // Draw again draws anew from the same list; Cancel, and Esc, write nothing.
    void drawAgainAndCancel() {
        ProgramFolder folder;
        const std::vector<std::string> tracks = Tracks(folder);
        auto window = Open(folder);
        TFrmPreviewPlayList* preview = Draw(*window);
        QVERIFY(preview);
        const std::vector<std::string> first = PathsShown(*preview);
        QSignalSpy worked(preview, &TFrmPreviewPlayList::WorkEnded);
        std::vector<std::string> drawn = first;
        // A new draw can by chance equal the first, so up to five are tried until one differs.
        // Each must still have four tracks, all from the track list.
        for (int again = 0; again < 5 && drawn == first; ++again) {
            Click(*preview, "btn_DrawAgain");
            QVERIFY(worked.wait(20000));
            drawn = PathsShown(*preview);
            QCOMPARE(drawn.size(), size_t(4));
            for (const std::string& path : drawn)
                QVERIFY(std::find(tracks.begin(), tracks.end(), path) != tracks.end());
        }
        QVERIFY(drawn != first);

        QSignalSpy ended(window.get(), &TFrmCreatePlayList::BuildEnded);
        // Esc in the preview gives up the whole build, and BuildEnded comes for that too.
        QTest::keyClick(preview, Qt::Key_Escape);
        QVERIFY(ended.count() == 1 || ended.wait(5000));
        QVERIFY(!FileExists(folder.Path() + "out.m3u"));
        QCOMPARE(Find<QLabel>(*window, "txt_Result")->text(),
                 QStringLiteral("Sestavení bylo zastaveno, play list nebyl uložen."));
        QVERIFY(Find<QPushButton>(*window, "btn_Random")->isEnabled());
    }

    // With the option off a build writes at once, as before.
    void withoutTheOptionABuildWritesAtOnce() {
        ProgramFolder folder;
        Tracks(folder);
        auto window = Open(folder);
        // The second click on the box undoes the one in Open.
        Click(*window, "cb_PreviewList");
        QSignalSpy ended(window.get(), &TFrmCreatePlayList::BuildEnded);
        Click(*window, "btn_Random");
        QVERIFY(ended.count() == 1 || ended.wait(20000));
        QVERIFY(!window->findChild<TFrmPreviewPlayList*>());
        QCOMPARE(SplitLines(ReadBytes(folder.Path() + "out.m3u")).size(), size_t(4));
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(PreviewWindowTest)
#include "PreviewWindowTest.moc"
