#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <climits>
#include <filesystem>
#include <memory>

#include "app/UPlayListMain.h"
#include "files/FileIo.h"
#include "files/IniFile.h"
#include "files/TextLines.h"
#include "index/TrackIndex.h"
#include "index/TrackQuery.h"
#include "playlist/UCreatePlayList.h"
#include "settings/Settings.h"
#include "support/AudioBytes.h"
#include "support/ClippedTexts.h"
#include "support/ProgramFolder.h"
#include "support/WindowControls.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

namespace {

// An 8-bit mono PCM wave file of the given length, at 1000 samples a second.
std::string Wave(int seconds) {
    // At 8 bits mono one sample is one byte, so 40 seconds are 40000 bytes of sound. Zero seconds
    // give a file with no sound data, which a build by time does not count.
    return PcmWave(1000, 1, 8, uint32_t(seconds) * 1000);
}

// A music folder inside the program folder, with files named as the test asks.
struct Music {
    // dir keeps its closing slash, which Add and Missing rely on when they append a name. Missing
    // creates nothing, so its path serves as an entry whose file is gone.
    explicit Music(const ProgramFolder& folder) : dir(folder.Path() + "music/") {
        std::filesystem::create_directory(dir);
    }
    // The default content of one byte is no audio. That is enough for a build by count, which
    // takes an existing file as it is, while a build by time passes such a file over.
    std::string Add(const std::string& name, const std::string& bytes = "x") const {
        WriteBytes(dir + name, bytes);
        return dir + name;
    }
    std::string Missing(const std::string& name) const { return dir + name; }
    std::string dir;
};

}  // namespace

using namespace window_controls;

class CreatePlayListWindowTest : public QObject {
    Q_OBJECT

private:
    // The builder as a shown, active window, as the user has it.
    static std::unique_ptr<TFrmCreatePlayList> Open() {
        auto window = std::make_unique<TFrmCreatePlayList>(nullptr);
        App().FrmCreatePlayList = window.get();
        if (!ShowActive(*window))
            qWarning("the builder did not become active");
        // A big list is counted after the window opens; the user waits for its count too.
        if (!QTest::qWaitFor([&window] { return !window->Counting(); }, 10000))
            qWarning("the builder did not count the track list");
        return window;
    }

    // Clicks the build button and waits for the build it starts, if it starts one.
    static void Build(TFrmCreatePlayList& window) {
        // The answers for the save dialog and the overwrite question must be queued before this is
        // called. A cancelled dialog or a refused overwrite starts no build, so waiting for
        // BuildEnded without asking Building() first would run into the 20 second limit and fail.
        // The spy is made before the click so that no signal is missed.
        QSignalSpy ended(&window, &TFrmCreatePlayList::BuildEnded);
        Click(window, "btn_Random");
        if (window.Building())
            QVERIFY(ended.wait(20000));
        QVERIFY(!window.Building());
    }

    static QString Outcome(QWidget& window) { return Find<QLabel>(window, "txt_Result")->text(); }

    static void WriteTrackList(const ProgramFolder& folder, const std::vector<std::string>& lines) {
        SaveLinesToFile(folder.TrackListFile(), lines);
    }

    // count different paths: /music/a0.mp3, /music/a1.mp3 ...
    static std::vector<std::string> Paths(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i)
            paths.push_back("/music/a" + std::to_string(i) + ".mp3");
        return paths;
    }

    // A list whose every entry is a file that exists but holds no audio: a time build checks
    // each one and draws on long enough to be stopped. The entries are different paths of one
    // file, through links of the music folder to itself (l0/l1/noise.mp3 ...), as a track list
    // holds each path once.
    static void WriteSlowTrackList(const ProgramFolder& folder, const Music& music) {
        // Each link points to ".", the folder it lies in, so a chain of them leads back to the one
        // noise.mp3. With 60 links in three places this gives 60 * 60 * 60 = 216000 different
        // paths at the cost of one file. Far fewer entries, or a file with audio, could let the
        // build end before the test has stopped it.
        music.Add("noise.mp3", "noise");
        for (int i = 0; i < 60; ++i)
            std::filesystem::create_directory_symlink(".", music.dir + "l" + std::to_string(i));
        std::vector<std::string> lines;
        for (int a = 0; a < 60; ++a)
            for (int b = 0; b < 60; ++b)
                for (int c = 0; c < 60; ++c)
                    lines.push_back(music.dir + "l" + std::to_string(a) + "/l" + std::to_string(b) +
                                    "/l" + std::to_string(c) + "/noise.mp3");
        WriteTrackList(folder, lines);
    }

private Q_SLOTS:
    void noTrackListGivesTheNoListState() {
        ProgramFolder folder;
        // Nothing has written a track list, so neither mode is chosen and the controls that lead
        // to a build are off, while Close stays usable. The red title is what sets this state
        // apart from the dark red of the ready one.
        auto window = Open();
        QCOMPARE(window->windowTitle(), QStringLiteral("Sestavení náhodného play listu"));
        auto* strip = Find<QLabel>(*window, "txt_ListCount");
        QCOMPARE(strip->text(), QStringLiteral("Není vytvořen seznam dostupných skladeb"));
        QCOMPARE(strip->textFormat(), Qt::PlainText);
        QCOMPARE(Find<QFrame>(*window, "pl_Title")->palette().color(QPalette::Window),
                 QColor(Qt::red));
        QVERIFY(!Find<QRadioButton>(*window, "rb_CountRandom")->isChecked());
        QVERIFY(!Find<QRadioButton>(*window, "rb_Time")->isChecked());
        for (const char* name :
             {"txt_RandomCountFiles", "se_Random", "cb_Play", "btn_Random", "rb_CountRandom",
              "rb_Time", "se_Hour", "se_Min", "txt_TimeRandom", "txt_Dvojtecka"})
            QVERIFY2(!Find<QWidget>(*window, name)->isEnabled(), name);
        QVERIFY(Find<QPushButton>(*window, "btn_Close")->isEnabled());
        QVERIFY(!Find<QProgressBar>(*window, "pb_Prubeh")->isVisible());
    }

    void trackListGivesTheReadyStateWithItsCount() {
        ProgramFolder folder;
        // Written by another program: some paths twice. Each path counts once.
        std::vector<std::string> lines = Paths(125);
        const std::vector<std::string> again = Paths(20);
        lines.insert(lines.end(), again.begin(), again.end());
        WriteTrackList(folder, lines);
        auto window = Open();
        QCOMPARE(Find<QLabel>(*window, "txt_ListCount")->text(),
                 QStringLiteral("V seznamu je 125 skladeb."));
        QCOMPARE(Find<QFrame>(*window, "pl_Title")->palette().color(QPalette::Window),
                 QColor(0x80, 0, 0));
        QCOMPARE(Find<QSpinBox>(*window, "se_Random")->maximum(), 125);
        QCOMPARE(Find<QSpinBox>(*window, "se_Random")->value(), 30);
        QVERIFY(Find<QRadioButton>(*window, "rb_CountRandom")->isChecked());
        QVERIFY(!Find<QRadioButton>(*window, "rb_Time")->isChecked());
        QVERIFY(Find<QCheckBox>(*window, "cb_Play")->isChecked());
        QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Random")->text()),
                 QStringLiteral("Vytvořit a přehrát"));
        QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Close")->text()),
                 QStringLiteral("Konec"));
        QCOMPARE(WithoutAccessKey(Find<QCheckBox>(*window, "cb_Play")->text()),
                 QStringLiteral("Po vybrání skladeb okamžitě přehrát"));
        QCOMPARE(WithoutAccessKey(Find<QRadioButton>(*window, "rb_CountRandom")->text()),
                 QStringLiteral("Sestavit podle počtu skladeb"));
        QCOMPARE(WithoutAccessKey(Find<QRadioButton>(*window, "rb_Time")->text()),
                 QStringLiteral("Sestavit podle délky přehrávání"));
        QCOMPARE(Find<QLabel>(*window, "txt_RandomCountFiles")->text(),
                 QStringLiteral("Počet skladeb"));
        QCOMPARE(Find<QLabel>(*window, "txt_TimeRandom")->text(),
                 QStringLiteral("Doba přehrávání play listu"));
        for (const char* name : {"txt_Dvojtecka", "txt_TimeRandom", "se_Hour", "se_Min"})
            QVERIFY2(!Find<QWidget>(*window, name)->isEnabled(), name);
        QCOMPARE(Find<QSpinBox>(*window, "se_Hour")->value(), 1);
        QCOMPARE(Find<QSpinBox>(*window, "se_Min")->maximum(), 59);
    }

    void modeButtonsAndThePlayOption() {
        ProgramFolder folder;
        WriteTrackList(folder, {"/music/a.mp3"});
        auto window = Open();
        const char* countControls[] = {"txt_RandomCountFiles", "se_Random"};
        const char* timeControls[] = {"txt_Dvojtecka", "txt_TimeRandom", "se_Hour", "se_Min"};
        Click(*window, "rb_Time");
        QVERIFY(Find<QRadioButton>(*window, "rb_Time")->isChecked());
        QVERIFY(!Find<QRadioButton>(*window, "rb_CountRandom")->isChecked());
        for (const char* name : countControls)
            QVERIFY(!Find<QWidget>(*window, name)->isEnabled());
        for (const char* name : timeControls)
            QVERIFY(Find<QWidget>(*window, name)->isEnabled());

        Click(*window, "rb_CountRandom");
        QVERIFY(!Find<QRadioButton>(*window, "rb_Time")->isChecked());
        for (const char* name : countControls)
            QVERIFY(Find<QWidget>(*window, name)->isEnabled());
        for (const char* name : timeControls)
            QVERIFY(!Find<QWidget>(*window, name)->isEnabled());
        QVERIFY(Find<QCheckBox>(*window, "cb_Play")->isChecked());  // neither touches it

        Click(*window, "cb_Play");
        QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Random")->text()),
                 QStringLiteral("Vytvořit"));
        QTest::keyClick(Find<QCheckBox>(*window, "cb_Play"), Qt::Key_Space);
        QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Random")->text()),
                 QStringLiteral("Vytvořit a přehrát"));
    }

    // Tab moves through the controls top to bottom, and Enter on the focused build button
    // builds.
    void theKeyboardReachesEveryControlInOrder() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(1)), music.Add("b.wav", Wave(1))});
        auto window = Open();
        Click(*window, "rb_Time");
        Type(*window, "se_Hour", QStringLiteral("2"));
        std::vector<QString> visited;
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            while (focus && focus->objectName().isEmpty())  // a spin edit's text field
                focus = focus->parentWidget();
            visited.push_back(focus ? focus->objectName() : QString());
        }
        const std::vector<QString> expected = {
            QStringLiteral("se_Min"),      QStringLiteral("cb_CopyTo"),
            QStringLiteral("cb_Play"),     QStringLiteral("cb_PreviewList"),
            QStringLiteral("btn_Options"), QStringLiteral("btn_Random"),
            QStringLiteral("btn_Close")};
        QCOMPARE(visited, expected);
        QCOMPARE(Find<QSpinBox>(*window, "se_Hour")->value(), 2);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(*window, "btn_Random"));
        folder.Desktop.PathAnswers = {folder.Path() + "keys.m3u"};
        QSignalSpy ended(window.get(), &TFrmCreatePlayList::BuildEnded);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(ended.count() == 1 || ended.wait(20000));
        QVERIFY(FileExists(folder.Path() + "keys.m3u"));
    }

    // Enter builds wherever the focus is but on a button, which Enter presses; the minutes
    // after the hours read as a clock shows them.
    void enterBuildsAndTheMinutesReadAsOnAClock() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.mp3"), music.Add("b.mp3"), music.Add("c.mp3")});
        auto window = Open();
        Click(*window, "cb_Play");  // not played
        Type(*window, "se_Random", QStringLiteral("2"));
        folder.Desktop.PathAnswers = {folder.Path() + "enter.m3u"};
        QSignalSpy ended(window.get(), &TFrmCreatePlayList::BuildEnded);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(ended.count() == 1 || ended.wait(20000));
        QCOMPARE(SplitLines(ReadBytes(folder.Path() + "enter.m3u")).size(), size_t(2));

        // Enter on the Options button opens the options, not a build.
        auto* options = Find<QPushButton>(*window, "btn_Options");
        options->setFocus();
        QTest::keyClick(options, Qt::Key_Return);
        QDialog* dialog = window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"));
        QVERIFY(dialog && dialog->isVisible());
        dialog->reject();
        QCOMPARE(ended.count(), 1);

        Click(*window, "rb_Time");
        QCOMPARE(EditOf(*window, "se_Min")->text(), QStringLiteral("00"));
        Type(*window, "se_Min", QStringLiteral("5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(EditOf(*window, "se_Min")->text(), QStringLiteral("05"));
        QCOMPARE(Find<QSpinBox>(*window, "se_Min")->value(), 5);
    }

    // The panel stays in the middle; the outcome of a build stands below it; the window cannot
    // be made smaller than both need.
    void panelStaysCentredAndTheMinimumShowsEverything() {
        ProgramFolder folder;
        auto window = Open();
        auto* panel = Find<QFrame>(*window, "pl_Random");
        QCOMPARE(panel->size(), QSize(361, 337));
        for (QSize size : {QSize(1001, 701), QSize(700, 677)}) {
            window->resize(size);
            QCOMPARE(panel->pos(), QPoint(size.width() / 2 - 361 / 2, size.height() / 2 - 337 / 2));
        }
        window->resize(10, 10);
        QCOMPARE(window->size(), window->minimumSize());
        QVERIFY(QRect(QPoint(), window->size()).contains(panel->geometry()));
        auto* result = Find<QLabel>(*window, "txt_Result");
        result->setText(QStringLiteral("x\nx\nx\nx\nx"));
        window->FormResize();
        QVERIFY(QRect(QPoint(), window->size()).contains(result->geometry()));
        QVERIFY(result->geometry().top() > panel->geometry().bottom());
    }

    // No choice of the panel is cut off in any language (the German build by size is the
    // longest), and the size field has its row below its choice, with its label; the field
    // shows "free space" at 0 only while a copy folder is set.
    void choicesAreWholeInEveryLanguage() {
#ifdef _WIN32
        QSKIP("the window's places are drawn for Linux desktops' fonts; Windows' style measures "
              "the text wider");
#endif
        for (const char* language : {"czech", "english", "german"}) {
            ProgramFolder folder(true);
            App().CurrentLanguage = language;
            auto window = Open();
            for (const char* name :
                 {"rb_CountRandom", "rb_Time", "rb_Size", "cb_Play", "cb_PreviewList"}) {
                auto* choice = Find<QAbstractButton>(*window, name);
                QVERIFY2(choice->width() >= choice->sizeHint().width(), name);
                QVERIFY2(QRect(QPoint(), Find<QWidget>(*window, "pl_Random")->size())
                             .contains(choice->geometry()),
                         name);
            }
            auto* size = Find<QRadioButton>(*window, "rb_Size");
            auto* field = Find<QDoubleSpinBox>(*window, "se_Size");
            auto* label = Find<QLabel>(*window, "txt_SizeFiles");
            QVERIFY(field->geometry().top() > size->geometry().bottom());
            QVERIFY(label->geometry().right() < field->geometry().left());
            QCOMPARE(field->minimum(), 0.1);
        }
    }

    void countModeBuildWritesTheDrawnLinesAndOpensThePlayList() {
        ProgramFolder folder;
        Music music(folder);
        const std::vector<std::string> lines = {music.Add("\xe8\xed\x9a one.mp3"),
                                                music.Missing("gone.mp3"),
                                                "",
                                                music.dir,
                                                music.Add("two.mp3"),
                                                music.Add("three.wma"),
                                                music.Add("last.mid")};
        WriteTrackList(folder, lines);
        auto window = Open();
        Type(*window, "se_Random", QStringLiteral("3"));
        const std::string target = folder.Path() + "out.m3u";
        folder.Desktop.PathAnswers = {target};
        Build(*window);

        auto saves = folder.Desktop.CallsOf("chooseSave");
        QCOMPARE(saves.size(), size_t(1));
        QCOMPARE(saves[0].text, QFile::decodeName((folder.PlayListDir() + "winamp.m3u").c_str()));
        // Every format is offered, plain M3U first and chosen.
        QCOMPARE(saves[0].filter,
                 QStringLiteral("Play list pro WinAmp (*.m3u);;Rozšířený play list M3U "
                                "(*.m3u);;Play list M3U8 v UTF-8 (*.m3u8);;Play "
                                "list PLS (*.pls);;Play list XSPF (*.xspf)"));
        QCOMPARE(saves[0].selectedFilter, QStringLiteral("Play list pro WinAmp (*.m3u)"));
        QVERIFY(folder.Desktop.CallsOf("ask").empty());  // a new file: no question
        // The three existing files before the last line, each once. The last line is not
        // reached while the skipped entries are still in the list.
        std::vector<std::string> written = SplitLines(ReadBytes(target));
        QCOMPARE(written.size(), size_t(3));
        std::string expected;
        for (const std::string& line : written)
            expected += line + "\r\n";
        QCOMPARE(ReadBytes(target), expected);
        std::sort(written.begin(), written.end());
        std::vector<std::string> existing = {lines[0], lines[4], lines[5]};
        std::sort(existing.begin(), existing.end());
        QCOMPARE(written, existing);
        auto opened = folder.Desktop.CallsOf("openFile");
        QCOMPARE(opened.size(), size_t(1));
        QCOMPARE(opened[0].text, QFile::decodeName(target.c_str()));
        // What was written is said in the window, not in a box.
        QCOMPARE(Outcome(*window), QStringLiteral("Play list je uložen: 3 skladby."));
        QVERIFY(folder.Desktop.CallsOf("message").empty());
        QCOMPARE(Find<QProgressBar>(*window, "pb_Prubeh")->value(), 3);
    }

    void overwriteQuestionWithNoAsDefault() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.mp3"), music.Add("b.mp3")});
        auto window = Open();
        Click(*window, "cb_Play");  // build only
        const std::string target = folder.Path() + "old.m3u";
        WriteBytes(target, "old play list\r\n");

        folder.Desktop.PathAnswers = {target};
        folder.Desktop.YesNoAnswers = {false};
        Build(*window);
        auto asks = folder.Desktop.CallsOf("ask");
        QCOMPARE(asks.size(), size_t(1));
        QCOMPARE(asks[0].caption, QStringLiteral("Dotaz"));
        QCOMPARE(asks[0].text, QStringLiteral("Opravdu chcete přepsat tento soubor?\n\n") +
                                   QString::fromStdString(target));
        QVERIFY(asks[0].noIsDefault);
        QCOMPARE(ReadBytes(target), std::string("old play list\r\n"));

        folder.Desktop.PathAnswers = {target};
        folder.Desktop.YesNoAnswers = {true};
        Build(*window);
        QCOMPARE(ReadBytes(target), music.dir + "a.mp3\r\n" + music.dir + "b.mp3\r\n");
        QVERIFY(folder.Desktop.CallsOf("openFile").empty());

        folder.Desktop.PathAnswers = {std::nullopt};  // cancelled
        Build(*window);
        QCOMPARE(folder.Desktop.CallsOf("ask").size(), size_t(2));
        QCOMPARE(folder.Desktop.Unanswered, 0);
    }

    void trackListGoneBeforeTheBuildOnlyBeeps() {
        ProgramFolder folder;
        WriteTrackList(folder, {"/music/a.mp3"});
        auto window = Open();
        // The list is removed after the window has counted it, so the build button is still on.
        // The user is asked about the overwrite before the missing list is noticed, so an answer
        // has to be queued. Then there is one beep, and the old play list must keep its bytes
        // because nothing was drawn to replace it.
        std::filesystem::remove(folder.TrackListFile());
        const std::string target = folder.Path() + "kept.m3u";
        WriteBytes(target, "kept\r\n");
        folder.Desktop.PathAnswers = {target};
        folder.Desktop.YesNoAnswers = {true};
        Build(*window);
        QCOMPARE(folder.Desktop.CallsOf("ask").size(), size_t(1));  // the question comes first
        QCOMPARE(folder.Desktop.CallsOf("beep").size(), size_t(1));
        QCOMPARE(ReadBytes(target), std::string("kept\r\n"));
        QVERIFY(folder.Desktop.CallsOf("openFile").empty());
    }

    void timeModeMeasuresTheTracksAndStopsAtTheTarget() {
        ProgramFolder folder;
        Music music(folder);
        // The target is 60 seconds: one track gives 40 and two give 80, so the draw has to stop at
        // two. The track without sound and the missing one add nothing, and last.wav stands last,
        // where the draw does not reach it while other entries remain.
        WriteTrackList(folder, {music.Add("a.wav", Wave(40)), music.Add("silent.wav", Wave(0)),
                                music.Add("b.wav", Wave(40)), music.Missing("gone.wav"),
                                music.Add("c.wav", Wave(40)), music.Add("last.wav", Wave(40))});
        auto window = Open();
        Click(*window, "rb_Time");
        Type(*window, "se_Hour", QStringLiteral("0"));
        Type(*window, "se_Min", QStringLiteral("1"));
        folder.Desktop.PathAnswers = {folder.Path() + "time.m3u"};
        Build(*window);

        std::vector<std::string> written = SplitLines(ReadBytes(folder.Path() + "time.m3u"));
        QCOMPARE(written.size(), size_t(2));  // 80 s reach 60 s; 40 s do not
        for (const std::string& line : written) {
            QVERIFY(line != music.dir + "silent.wav");
            QVERIFY(line != music.dir + "last.wav");
        }
        auto* bar = Find<QProgressBar>(*window, "pb_Prubeh");
        // The bar runs in milliseconds, one minute being 60000. The 80 seconds drawn go past the
        // target, so the bar stops at its end while the outcome names the real length.
        QCOMPARE(bar->maximum(), 60000);
        QCOMPARE(bar->value(), 60000);
        QCOMPARE(Outcome(*window),
                 QStringLiteral("Play list je uložen: 2 skladby o celkové délce 0:01:20."));
    }

    // 0:00 is no target: the fields cannot reach it. A list with no usable track writes
    // nothing: an old play list stays and nothing is opened.
    void noTargetOfZeroAndNoEmptyPlayList() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.mp3", "no audio"), music.Missing("gone.wav")});
        auto window = Open();
        Click(*window, "rb_Time");
        Type(*window, "se_Hour", QStringLiteral("0"));
        // Leaving the hour field at 0 is enough to bring the minutes to 1. A 0 typed into the
        // minutes afterwards is corrected too, once the focus leaves them.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(Find<QSpinBox>(*window, "se_Min")->value(), 1);
        Type(*window, "se_Min", QStringLiteral("0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(Find<QSpinBox>(*window, "se_Min")->value(), 1);

        const std::string old = folder.Path() + "old.m3u";
        WriteBytes(old, "old list\r\n");
        const QString none = QStringLiteral(
            "V seznamu není žádná použitelná skladba (existující soubor, při sestavení podle "
            "délky se zjistitelnou délkou). Play list nebyl uložen.");
        // By time the file without audio has no length; by count only missing files are left.
        folder.Desktop.PathAnswers = {old};
        // The overwrite is answered with yes before each build, so it is the empty draw alone that
        // keeps the old file from being replaced.
        folder.Desktop.YesNoAnswers = {true};
        Build(*window);
        QCOMPARE(Outcome(*window), none);
        WriteTrackList(folder, {music.Missing("gone.wav"), music.Missing("lost.mp3")});
        window = Open();
        folder.Desktop.PathAnswers = {old};
        folder.Desktop.YesNoAnswers = {true};
        Build(*window);
        QCOMPARE(Outcome(*window), none);
        QCOMPARE(ReadBytes(old), std::string("old list\r\n"));
        QVERIFY(folder.Desktop.CallsOf("openFile").empty());
    }

    void aTargetThatCannotBeReachedIsToldAfterTheBuild() {
        ProgramFolder folder;
        Music music(folder);
        // The last line exists, but the draw cannot reach it while the missing entry remains.
        WriteTrackList(folder, {music.Add("a.wav", Wave(61)), music.Missing("gone.wav"),
                                music.Add("b.wav", Wave(20)), music.Add("last.wav", Wave(5))});
        auto window = Open();
        // Count mode: the whole list asked (the field's 30 brought down to 4); two files can be
        // drawn.
        QCOMPARE(Find<QSpinBox>(*window, "se_Random")->value(), 4);
        folder.Desktop.PathAnswers = {folder.Path() + "count.m3u"};
        Build(*window);
        QCOMPARE(SplitLines(ReadBytes(folder.Path() + "count.m3u")).size(), size_t(2));
        QCOMPARE(Outcome(*window),
                 QStringLiteral("Požadovaný počet skladeb nebyl dosažen, seznam už neobsahuje "
                                "další existující soubory. Play list obsahuje 2 skladby."));
        QCOMPARE(folder.Desktop.CallsOf("openFile").size(), size_t(1));

        // Time mode: 99999 h asked, 1:21 there.
        Click(*window, "rb_Time");
        // 99999 hours and 59 minutes are 359999940000 milliseconds, far above INT_MAX at
        // 2147483647, which is the most a QProgressBar can hold. The bar therefore needs a coarser
        // scale, and the checks below ask only for a usable range and a value short of its end.
        // The tracks of 61 and 20 seconds make the 1:21 reported.
        Type(*window, "se_Hour", QStringLiteral("99999"));
        Type(*window, "se_Min", QStringLiteral("59"));
        folder.Desktop.PathAnswers = {folder.Path() + "time.m3u"};
        Build(*window);
        QCOMPARE(SplitLines(ReadBytes(folder.Path() + "time.m3u")).size(), size_t(2));
        QCOMPARE(Outcome(*window),
                 QStringLiteral("Požadované doby přehrávání nebylo dosaženo, seznam už neobsahuje "
                                "další soubory se zjistitelnou délkou. Play list obsahuje "
                                "2 skladby o celkové délce 0:01:21."));
        QVERIFY(folder.Desktop.CallsOf("message").empty());
        auto* bar = Find<QProgressBar>(*window, "pb_Prubeh");
        QVERIFY(bar->maximum() > 0 && bar->maximum() <= INT_MAX);
        QVERIFY(bar->value() >= 0 && bar->value() < bar->maximum());
    }

    // Emptied by the user, the count field counts 1 and the time fields 0, also after the
    // focus has left them for the build button; a number past the range is brought to it.
    // A known extension typed in the name chooses the format; the type picked in the save
    // dialog chooses it for a name without one (and between the two kinds of .m3u). The
    // format used is proposed again next time, in the folder last used.
    void theTypedNameAndTheSaveDialogsTypeChooseTheFormat() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a & b.wav", Wave(3)), music.Add("c.wav", Wave(4))});
        const QString m3u = QStringLiteral("Play list pro WinAmp (*.m3u)");
        const QString extM3u = QStringLiteral("Rozšířený play list M3U (*.m3u)");
        const QString m3u8 = QStringLiteral("Play list M3U8 v UTF-8 (*.m3u8)");
        const QString pls = QStringLiteral("Play list PLS (*.pls)");
        const QString xspf = QStringLiteral("Play list XSPF (*.xspf)");
        struct Case {
            QString type;  // picked in the dialog; none: the one it opened on
            const char* file;
            const char* start;
            const char* kept;
            QString keptType;
        };
        const Case cases[] = {
            {pls, "one.pls", "[playlist]", "pls", pls},
            {xspf, "two.xspf", "<?xml", "xspf", xspf},
            {extM3u, "three.m3u", "#EXTM3U", "extm3u", extM3u},
            {QString(), "lists/four.m3u8", "#EXTM3U", "m3u8", m3u8},
#ifdef _WIN32
            {xspf, "five.m3u", "C:", "m3u", m3u},  // the paths of the temporary folder
#else
            {xspf, "five.m3u", "/", "m3u", m3u},
#endif
            {pls, "six", "[playlist]", "pls", pls},
        };
        std::filesystem::create_directory(folder.Path() + "lists");
        QString previousType = m3u;
        for (const Case& c : cases) {
            auto window = Open();
            Click(*window, "cb_Play");  // build only
            const std::string target = folder.Path() + c.file;
            folder.Desktop.PathAnswers = {target};
            if (!c.type.isEmpty())
                folder.Desktop.FilterAnswers = {c.type};
            Build(*window);
            QCOMPARE(folder.Desktop.CallsOf("chooseSave").back().selectedFilter, previousType);
            QVERIFY2(ReadBytes(target).rfind(c.start, 0) == 0, c.file);
            QVERIFY(ReadBytes(target).find("c.wav") != std::string::npos);
            QCOMPARE(IniFile(folder.SettingsFile()).ReadString("CreatePlayList", "Format", ""),
                     std::string(c.kept));
            previousType = c.keptType;
        }
        auto window = Open();
        folder.Desktop.PathAnswers = {std::nullopt};
        Click(*window, "btn_Random");
        // ...in the folder of the last play list.
        QCOMPARE(folder.Desktop.CallsOf("chooseSave").back().text,
                 QFile::decodeName((folder.Path() + "winamp.pls").c_str()));
    }

    // Korvalen.ini gets a key only when the user changed its value: a cancelled save dialog,
    // a refused overwrite and an options dialog cancelled or left unchanged write nothing; a play
    // list saved in a new folder keeps that folder, and nothing else.
    void settingsAreWrittenOnlyWhenTheUserChangesThem() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(1))});
        const std::string existing = folder.Path() + "existing.m3u";
        WriteBytes(existing, "kept\r\n");
        auto window = Open();
        folder.Desktop.PathAnswers = {std::nullopt};
        folder.Desktop.FilterAnswers = {QStringLiteral("Play list XSPF (*.xspf)")};
        Build(*window);
        folder.Desktop.PathAnswers = {existing};
        folder.Desktop.FilterAnswers = {QStringLiteral("Play list PLS (*.pls)")};
        folder.Desktop.YesNoAnswers = {false};
        Build(*window);
        QCOMPARE(ReadBytes(existing), std::string("kept\r\n"));
        Click(*window, "btn_Options");
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"));
        QVERIFY(dialog);
        Click(*dialog, "rb_FitExact");
        dialog->reject();
        QTRY_VERIFY(!window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions")));
        Click(*window, "btn_Options");
        window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"))->accept();
        QVERIFY(!std::filesystem::exists(folder.SettingsFile()));
        // The proposal of the next dialog is still the first one.
        folder.Desktop.PathAnswers = {std::nullopt};
        Click(*window, "btn_Random");
        QCOMPARE(folder.Desktop.CallsOf("chooseSave").back().selectedFilter,
                 QStringLiteral("Play list pro WinAmp (*.m3u)"));

        std::filesystem::create_directory(folder.Path() + "lists");
        folder.Desktop.PathAnswers = {folder.Path() + "lists/new.m3u"};
        Build(*window);
        QCOMPARE(ReadBytes(folder.SettingsFile()),
                 "[CreatePlayList]\r\nPlayListFolder=" + folder.Path() + "lists/\r\n");
    }

    // Another copy of the program changes the draw options and keeps a play list folder that
    // is gone for now, while this window is open. A build here saved where proposed, and
    // Options confirmed unchanged, write nothing: the other copy's values stay byte for byte.
    // A change here writes that change alone.
    void anotherCopysSettingsStayUnlessTheUserChangesThem() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(1))});
        auto window = Open();
        const std::string proposed = App().PlayListDir + "winamp.m3u";
        folder.Desktop.PathAnswers = {proposed};
        Build(*window);
        QVERIFY(FileExists(proposed));
        QVERIFY(!std::filesystem::exists(folder.SettingsFile()));

        Settings other(folder.SettingsFile());
        BuilderSettings changed = other.Builder();
        changed.Draw.Fit = TimeFit::Exact;
        changed.Draw.FreshLists = 2;
        changed.PlayListFolder = folder.Path() + "stick/";
        other.SetBuilder(changed);
        const std::string written = ReadBytes(folder.SettingsFile());
        folder.Desktop.PathAnswers = {proposed};
        folder.Desktop.YesNoAnswers = {true};
        Build(*window);
        QCOMPARE(folder.Desktop.CallsOf("chooseSave").back().text,
                 QFile::decodeName(proposed.c_str()));
        Click(*window, "btn_Options");
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"));
        QVERIFY(dialog);
        QTest::keyClick(Find<QSpinBox>(*dialog, "se_FreshLists"), Qt::Key_Return);
        QTRY_VERIFY(!window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions")));
        QCOMPARE(ReadBytes(folder.SettingsFile()), written);

        Click(*window, "btn_Options");
        dialog = window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"));
        QVERIFY(dialog);
        Click(*dialog, "rb_SpreadArtist");
        QTest::keyClick(Find<QSpinBox>(*dialog, "se_FreshLists"), Qt::Key_Return);
        QTRY_VERIFY(!window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions")));
        const BuilderSettings now = Settings(folder.SettingsFile()).Builder();
        QVERIFY(now.Draw.Fit == TimeFit::Exact && now.Draw.SpreadBy == Spread::Artist);
        QCOMPARE(now.Draw.FreshLists, 2);
        QCOMPARE(now.PlayListFolder, changed.PlayListFolder);
    }

    // A copy folder kept by an older version (no CopyOut key) still copies; one whose name is
    // not valid UTF-8 stays as it was through Options and the copy row, and unticking the box
    // keeps it for the next copy.
    void aCopyFolderKeepsItsBytesAndStaysWhenTheBoxIsOff() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(1))});
        const std::string stored =
            "[CreatePlayList]\r\nCopyFolder=/media/st\xE9"
            "ck/\r\n";
        WriteBytes(folder.SettingsFile(), stored);
        auto window = Open();
        auto* box = Find<QCheckBox>(*window, "cb_CopyTo");
        QVERIFY(box->isChecked());
        QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Random")->text()),
                 QStringLiteral("Zkopírovat a přehrát"));
        Click(*window, "btn_Options");
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"));
        QVERIFY(dialog);
        QTest::keyClick(Find<QSpinBox>(*dialog, "se_FreshLists"), Qt::Key_Return);
        QTRY_VERIFY(!window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions")));
        auto* field = Find<QLineEdit>(*window, "ed_CopyFolder");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);  // left unchanged
        QCOMPARE(ReadBytes(folder.SettingsFile()), stored);

        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!field->isEnabled());
        QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Random")->text()),
                 QStringLiteral("Vytvořit a přehrát"));
        QCOMPARE(App().StoredSettings().Builder().CopyFolder,
                 "/media/st\xE9"
                 "ck/");
        QVERIFY(!App().StoredSettings().Builder().CopyOut);
    }

    // The copy row: its "..." chooses the stick and ticks the box, the button says it copies,
    // and a file the program did not write in the play list's place is asked about, by name,
    // once the space is known to suffice; the next fill replaces its own play list unasked.
    void theCopyRowFillsAStickAndAsksOnlyAboutTheUsersFile() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(1)), music.Add("b.wav", Wave(1))});
        const std::string stick = folder.Path() + "stick/";
        std::filesystem::create_directories(stick);
        WriteBytes(stick + "playlist.m3u", "my own list\r\n");
        auto window = Open();
        Click(*window, "cb_Play");  // copy only
        folder.Desktop.PathAnswers = {stick};
        Click(*window, "btn_CopyFolder");
        QCOMPARE(folder.Desktop.CallsOf("chooseFolder").size(), size_t(0));  // disabled while off
        Click(*window, "cb_CopyTo");  // no folder yet: the picker comes
        QCOMPARE(folder.Desktop.CallsOf("chooseFolder").size(), size_t(1));
        QVERIFY(Find<QCheckBox>(*window, "cb_CopyTo")->isChecked());
        QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Random")->text()),
                 QStringLiteral("Zkopírovat"));

        folder.Desktop.YesNoAnswers = {false};
        Build(*window);
        auto asks = folder.Desktop.CallsOf("ask");
        QCOMPARE(asks.size(), size_t(1));
        QVERIFY(asks[0].text.endsWith(QString::fromStdString(stick + "playlist.m3u")));
        QVERIFY(asks[0].noIsDefault);
        QCOMPARE(ReadBytes(stick + "playlist.m3u"), std::string("my own list\r\n"));
        QVERIFY(!FileExists(stick + "a.wav") && !FileExists(stick + "b.wav"));

        folder.Desktop.YesNoAnswers = {true};
        Build(*window);
        QCOMPARE(folder.Desktop.CallsOf("ask").size(), size_t(2));
        QCOMPARE(SplitLines(ReadBytes(stick + "playlist.m3u")).size(), size_t(2));
        QVERIFY(FileExists(stick + "a.wav") && FileExists(stick + "b.wav"));
        QVERIFY(Outcome(*window).contains(QStringLiteral("Zkopírováno souborů: 2")));
        Build(*window);  // its own play list now: no question
        QCOMPARE(folder.Desktop.CallsOf("ask").size(), size_t(2));
        QVERIFY(Outcome(*window).contains(QStringLiteral("ponecháno již zkopírovaných: 2")));
        QCOMPARE(App().StoredSettings().Builder().CopyFolder, stick);
    }

    // A copy shows its tracks, bytes and time left while it goes; stopped, it says what is
    // whole on the stick, and that no play list was written.
    void aCopyShowsItsProgressAndAStopSaysWhatIsWhole() {
        ProgramFolder folder;
        Music music(folder);
        const std::string large = music.Add("large.wav", Wave(1));
        std::filesystem::resize_file(large, uintmax_t(512) << 20);  // long enough to stop
        WriteTrackList(folder, {music.Add("a.wav", Wave(1)), large});
        const std::string stick = folder.Path() + "stick/";
        WriteBytes(folder.SettingsFile(),
                   "[CreatePlayList]\r\nCopyOut=1\r\nCopyFolder=" + stick + "\r\nCopyFlat=1\r\n");
        auto window = Open();
        Click(*window, "cb_Play");
        Type(*window, "se_Random", QStringLiteral("2"));
        QSignalSpy ended(window.get(), &TFrmCreatePlayList::BuildEnded);
        Click(*window, "btn_Random");
        QTRY_VERIFY_WITH_TIMEOUT(Outcome(*window).startsWith(QStringLiteral("Kopíruji skladbu")),
                                 20000);
        QVERIFY(Outcome(*window).contains(QStringLiteral(" z 2: ")));
        Click(*window, "btn_Close");  // Stop
        QVERIFY(ended.count() == 1 || ended.wait(20000));
        const QString outcome = Outcome(*window);
        QVERIFY2(outcome.startsWith(QStringLiteral("Kopírování bylo zastaveno.")),
                 qPrintable(outcome));
        QVERIFY2(outcome.contains(QStringLiteral("Celých skladeb na disku: ")),
                 qPrintable(outcome));
        QVERIFY2(outcome.contains(QStringLiteral("Play list na disk nebyl zapsán.")),
                 qPrintable(outcome));
        if (FileExists(stick + "a.wav"))
            QCOMPARE(ReadBytes(stick + "a.wav"), ReadBytes(music.dir + "a.wav"));
        QVERIFY(!FileExists(stick + "playlist.m3u"));
        QVERIFY(!FileExists(stick + "large.wav"));
    }

    // A settings file that cannot be written is told once; the play lists are built anyway.
    void aSettingsFileThatCannotBeWrittenNeverStandsInTheWay() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(1))});
        // A folder where the settings file should be: no write can replace it, for root too.
        std::filesystem::create_directories(folder.SettingsFile());
        auto window = Open();
        for (const char* name : {"one/a.pls", "two/b.xspf"}) {
            const std::string target = folder.Path() + name;
            std::filesystem::create_directories(FolderOf(target));
            folder.Desktop.PathAnswers = {target};
            Build(*window);
            QVERIFY2(FileExists(target), name);
        }
        const auto errors = folder.Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QVERIFY(errors[0].text.startsWith(QStringLiteral("Do souboru ")));
    }

    // The options dialog keeps its choices in Korvalen.ini and shows them again; an exact fit
    // the track list cannot give is told with how close it came.
    void drawOptionsAreKeptAndAFitThatCannotBeMetIsTold() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(25)), music.Add("b.wav", Wave(25)),
                                music.Add("c.wav", Wave(25))});
        {
            auto window = Open();
            Click(*window, "btn_Options");
            auto* dialog = window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"));
            QVERIFY(dialog && dialog->isVisible());
            dialog->activateWindow();  // as the desktop does with a new dialog
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            Click(*dialog, "rb_FitExact");
            QVERIFY(!Find<QSpinBox>(*dialog, "se_SpreadDistance")->isEnabled());
            Click(*dialog, "rb_SpreadFolder");
            auto* distance = Find<QSpinBox>(*dialog, "se_SpreadDistance");
            QVERIFY(distance->isEnabled());
            QTest::keyClick(distance, Qt::Key_Up);
            QTest::keyClick(distance, Qt::Key_Up);
            Click(*dialog, "cb_RelativePaths");
            auto* fresh = Find<QSpinBox>(*dialog, "se_FreshLists");
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(fresh, Qt::Key_Up);
            QTest::keyClick(fresh, Qt::Key_Return);  // OK is the default button
            QTRY_VERIFY(!window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions")));
        }
        IniFile ini(folder.SettingsFile());
        QCOMPARE(ini.ReadString("CreatePlayList", "Fit", ""), std::string("exact"));
        QCOMPARE(ini.ReadString("CreatePlayList", "Spread", ""), std::string("folder:3"));
        QCOMPARE(ini.ReadString("CreatePlayList", "FreshLists", ""), std::string("3"));
        QCOMPARE(ini.ReadString("CreatePlayList", "RelativePaths", ""), std::string("1"));

        auto window = Open();
        Click(*window, "btn_Options");
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"));
        QVERIFY(dialog);
        QVERIFY(Find<QRadioButton>(*dialog, "rb_FitExact")->isChecked());
        QVERIFY(Find<QRadioButton>(*dialog, "rb_SpreadFolder")->isChecked());
        QCOMPARE(Find<QSpinBox>(*dialog, "se_SpreadDistance")->value(), 3);
        QVERIFY(Find<QCheckBox>(*dialog, "cb_RelativePaths")->isChecked());
        QVERIFY(!Find<QCheckBox>(*dialog, "cb_RememberLengths")->isChecked());
        QCOMPARE(Find<QSpinBox>(*dialog, "se_FreshLists")->value(), 3);
        dialog->reject();

        // 25 s tracks cannot make one minute within a second.
        Click(*window, "rb_Time");
        Type(*window, "se_Hour", QStringLiteral("0"));
        Type(*window, "se_Min", QStringLiteral("1"));
        const std::string target = folder.Path() + "fit.m3u";
        folder.Desktop.PathAnswers = {target};
        Build(*window);
        QVERIFY2(Outcome(*window).startsWith(
                     QStringLiteral("Požadovanou dobu přehrávání nebylo možné přesně dodržet")),
                 qPrintable(Outcome(*window)));
        QVERIFY2(Outcome(*window).contains(QStringLiteral("-0:10")) ||
                     Outcome(*window).contains(QStringLiteral("+0:15")),
                 qPrintable(Outcome(*window)));
        // Relative paths: the tracks lie in music/ beside the play list.
        std::vector<std::string> lines;
        LoadLinesFromFile(target, lines);
        QVERIFY(!lines.empty());
        for (const std::string& line : lines)
            QVERIFY2(line.rfind(Native("music/"), 0) == 0, line.c_str());
    }

    // The filter's counts are written in the language's digit groups, as every count is.
    void theFiltersCountsAreInTheLanguagesDigitGroups() {
        ProgramFolder folder;
        WriteTrackList(folder, Paths(12345));
        auto window = Open();
        Click(*window, "btn_Options");
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"));
        QVERIFY(dialog);
        const QString count = QLocale(QStringLiteral("cs")).toString(12345);
        QTRY_COMPARE(Find<QLabel>(*dialog, "txt_WhereCount")->text(),
                     QStringLiteral("Dotazu odpovídá 0 z %1 skladeb. Dosud nezaindexováno: %1 "
                                    "(načte se při sestavení).")
                         .arg(count));
        dialog->reject();
    }

    // The Options index the track list on a thread of their own (the button stops it), count
    // what the query matches as it is typed, refuse a query they cannot read, and the build
    // draws from what matches.
    void theOptionsIndexTheListAndCountWhatTheQueryMatches() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(2)), music.Add("b.wav", Wave(2)),
                                music.Add("c.wav", Wave(2))});
        auto window = Open();
        Click(*window, "btn_Options");
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"));
        QVERIFY(dialog);
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* count = Find<QLabel>(*dialog, "txt_WhereCount");
        QTRY_COMPARE(count->text(), QStringLiteral("Dotazu odpovídá 0 z 3 skladeb. Dosud "
                                                   "nezaindexováno: 3 (načte se při sestavení)."));
        Click(*dialog, "btn_Index");
        QTRY_COMPARE(Find<QLabel>(*dialog, "txt_IndexState")->text(),
                     QStringLiteral("Zaindexováno položek: 3, načteno ze souborů: 3."));
        QTRY_COMPARE(count->text(), QStringLiteral("Dotazu odpovídá 3 z 3 skladeb."));
        auto* where = Find<QLineEdit>(*dialog, "ed_Where");
        QTest::mouseClick(where, Qt::LeftButton);
        QTest::keyClicks(where, QStringLiteral("path:B.WAV"));
        QTRY_COMPARE(count->text(), QStringLiteral("Dotazu odpovídá 1 z 3 skladeb."));
        QTest::keyClick(where, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(where, QStringLiteral("colour:red"));
        QTRY_COMPARE(count->text(),
                     QStringLiteral("Dotaz nelze přečíst: neznámé pole colour (pole: "
                                    "%1)")
                         .arg(QString::fromStdString(QueryFieldNames())));
        QTest::keyClick(where, Qt::Key_Return);
        QVERIFY(dialog->isVisible());  // not taken
        QTest::keyClick(where, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(where, QStringLiteral("kind:wav -path:c.wav"));
        QTest::keyClick(where, Qt::Key_Return);
        QTRY_VERIFY(!window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions")));
        QCOMPARE(IniFile(folder.SettingsFile()).ReadString("CreatePlayList", "Where", ""),
                 std::string("kind:wav -path:c.wav"));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        Type(*window, "se_Random", QStringLiteral("3"));
        const std::string target = folder.Path() + "filtered.m3u";
        folder.Desktop.PathAnswers = {target};
        Build(*window);
        std::vector<std::string> lines = SplitLines(ReadBytes(target));
        std::sort(lines.begin(), lines.end());
        QCOMPARE(lines.size(), size_t(2));
        QVERIFY(lines[0].ends_with("a.wav") && lines[1].ends_with("b.wav"));
    }

    // An index that cannot be made is said in the window's language.
    void anIndexThatCannotBeMadeIsSaidInTheWindowsLanguage() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(2))});
        const std::string index = TrackIndexPathFor(folder.TrackListFile());
        std::filesystem::create_directory(index);  // where the index would be
        auto window = Open();
        Click(*window, "btn_Options");
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"));
        QVERIFY(dialog);
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        Click(*dialog, "btn_Index");
        QTRY_COMPARE(
            Find<QLabel>(*dialog, "txt_IndexState")->text(),
            QStringLiteral("Index skladeb %1 nelze otevřít").arg(QFile::decodeName(index.c_str())));
        QVERIFY(Find<QPushButton>(*dialog, "btn_Index")->isEnabled());
        dialog->reject();
    }

    void emptiedFieldsCountAsTheirMinimum() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(1)), music.Add("b.wav", Wave(1)),
                                music.Add("c.wav", Wave(1))});
        auto window = Open();
        // The build button has to settle the emptied field before it draws: it counts as 1, one
        // line is written, and the field shows 1 afterwards.
        Type(*window, "se_Random", QString());
        folder.Desktop.PathAnswers = {folder.Path() + "one.m3u"};
        Build(*window);
        QCOMPARE(SplitLines(ReadBytes(folder.Path() + "one.m3u")).size(), size_t(1));
        QCOMPARE(Find<QSpinBox>(*window, "se_Random")->value(), 1);

        Type(*window, "se_Random", QStringLiteral("0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(Find<QSpinBox>(*window, "se_Random")->value(), 1);

        // Emptied hours count 0; with no hours, emptied minutes count 1 (0:00 is no target).
        Click(*window, "rb_Time");
        Type(*window, "se_Hour", QString());
        Type(*window, "se_Min", QString());
        folder.Desktop.PathAnswers = {folder.Path() + "minute.m3u"};
        // Three tracks of one second fall short of the one minute the fields come to, so all three
        // are taken and the file has three lines.
        Build(*window);
        QCOMPARE(SplitLines(ReadBytes(folder.Path() + "minute.m3u")).size(), size_t(3));
        QCOMPARE(Find<QSpinBox>(*window, "se_Hour")->value(), 0);
        QCOMPARE(Find<QSpinBox>(*window, "se_Min")->value(), 1);
        // The lowest minute depends on the hours: with 2 hours the emptied minutes may be 0, since
        // 2:00 is a target.
        Type(*window, "se_Hour", QStringLiteral("2"));
        Type(*window, "se_Min", QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(Find<QSpinBox>(*window, "se_Min")->value(), 0);
    }

    void aPlayListThatCannotBeWrittenIsReportedAndTheWindowStaysUsable() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.mp3")});
        auto window = Open();
        const std::string target = folder.Path() + "no such folder/list.m3u";
        folder.Desktop.PathAnswers = {target};
        Build(*window);
        auto errors = folder.Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(
            errors[0].text,
            QStringLiteral("Soubor %1 nelze vytvořit.").arg(QFile::decodeName(target.c_str())));
        QVERIFY(folder.Desktop.CallsOf("openFile").empty());
        for (const char* name : {"pl_Options", "btn_Random", "btn_Close"})
            QVERIFY2(Find<QWidget>(*window, name)->isEnabled(), name);

        // The next build works.
        folder.Desktop.PathAnswers = {folder.Path() + "list.m3u"};
        Build(*window);
        QCOMPARE(ReadBytes(folder.Path() + "list.m3u"), music.dir + "a.mp3\r\n");
    }

    void aPlayListThatNoProgramOpensIsSaidSo() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.mp3")});
        auto window = Open();
        // The play option is on by default, so the build goes on to openFile, which is made to
        // fail here. That does not undo the play list: the outcome keeps the line about saving and
        // adds the reason below it. The noun follows the number, 1 skladba here but 2 skladby
        // elsewhere.
        folder.Desktop.OpenSucceeds = false;
        folder.Desktop.PathAnswers = {folder.Path() + "list.m3u"};
        Build(*window);
        QCOMPARE(Outcome(*window),
                 QStringLiteral("Play list je uložen: 1 skladba.\nPlay list nelze otevřít: není "
                                "zaregistrován žádný program, který by jej přehrál."));
    }

    // A build runs beside the window: it keeps answering, the bar follows the entries
    // checked, and each way of stopping ends the build with nothing written.
    void aLongBuildCanBeStoppedAndWritesNothing() {
#ifdef _WIN32
        QSKIP(
            "the slow list runs through links to \".\", which Windows lets only "
            "administrators make");
#endif
        ProgramFolder folder;
        Music music(folder);
        WriteSlowTrackList(folder, music);
        const std::string target = folder.Path() + "stopped.m3u";
        enum Way { CloseButton, Escape, CloseWindow };
        for (Way way : {CloseButton, Escape, CloseWindow}) {
            auto window = Open();
            Click(*window, "rb_Time");
            folder.Desktop.PathAnswers = {target};
            QSignalSpy ended(window.get(), &TFrmCreatePlayList::BuildEnded);
            Click(*window, "btn_Random");
            QVERIFY(window->Building());
            auto* bar = Find<QProgressBar>(*window, "pb_Prubeh");
            QTRY_VERIFY(bar->value() > 0);  // no track counts, yet the bar moves
            QVERIFY(!Find<QWidget>(*window, "pl_Options")->isEnabled());
            QVERIFY(!Find<QWidget>(*window, "btn_Random")->isEnabled());
            QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Close")->text()),
                     QStringLiteral("Zastavit"));
            if (way == CloseButton) {
                Click(*window, "btn_Close");
            } else if (way == Escape) {
                QTest::keyClick(window.get(), Qt::Key_Escape);
            } else {
                window->close();
                window.reset();  // the window goes; its worker stops before it
                QVERIFY(!FileExists(target));
                continue;
            }
            QVERIFY(ended.wait(5000));
            QVERIFY(!FileExists(target));
            QCOMPARE(Outcome(*window),
                     QStringLiteral("Sestavení bylo zastaveno, play list nebyl uložen."));
            QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Close")->text()),
                     QStringLiteral("Konec"));
            QVERIFY(Find<QWidget>(*window, "pl_Options")->isEnabled());
            QVERIFY(folder.Desktop.CallsOf("openFile").empty());
        }
    }

    // Closing the program while a build runs is not lost: the exit question comes at once;
    // No lets the build go on, Yes stops it and ends the program, with nothing written.
    void closingTheProgramDuringABuild() {
#ifdef _WIN32
        QSKIP(
            "the slow list runs through links to \".\", which Windows lets only "
            "administrators make");
#endif
        ProgramFolder folder;
        Music music(folder);
        WriteSlowTrackList(folder, music);
        const std::string target = folder.Path() + "late.m3u";
        auto main = std::make_unique<TFrmPlayListMain>(folder.ExecutablePath());
        main->show();
        main->btn_PlayListClick();
        QPointer<TFrmCreatePlayList> builder = App().FrmCreatePlayList;
        QTRY_VERIFY(!builder->Counting());
        Click(*builder, "rb_Time");
        folder.Desktop.PathAnswers = {target};
        Click(*builder, "btn_Random");
        QVERIFY(builder->Building());

        folder.Desktop.YesNoAnswers = {false};
        QVERIFY(!main->close());
        QVERIFY(builder && builder->Building());
        folder.Desktop.YesNoAnswers = {true};
        QVERIFY(main->close());
        QCOMPARE(folder.Desktop.CallsOf("ask").size(), size_t(2));
        main.reset();  // the program ends: the builder and its build go with the main window
        QVERIFY(!builder);
        QVERIFY(!FileExists(target));
    }

    // The count follows the track list file while the window is open: written anew, replaced,
    // removed, made again.
    void theCountFollowsTheTrackListFile() {
        ProgramFolder folder;
        WriteTrackList(folder, {"/m/a.mp3", "/m/b.mp3"});
        auto window = Open();
        auto* strip = Find<QLabel>(*window, "txt_ListCount");
        QCOMPARE(strip->text(), QStringLiteral("V seznamu je 2 skladeb."));
        // The window learns of a change through the event loop, so each step waits with a QTRY
        // check rather than reading the label at once. After the removal the window must still
        // notice a file of the same name coming back, and then return to count mode by itself with
        // the build button on.
        WriteTrackList(folder, Paths(7));
        QTRY_COMPARE(strip->text(), QStringLiteral("V seznamu je 7 skladeb."));
        QCOMPARE(Find<QSpinBox>(*window, "se_Random")->maximum(), 7);
        std::filesystem::remove(folder.TrackListFile());
        QTRY_COMPARE(strip->text(), QStringLiteral("Není vytvořen seznam dostupných skladeb"));
        QVERIFY(!Find<QWidget>(*window, "btn_Random")->isEnabled());
        WriteTrackList(folder, {"/m/a.mp3"});
        QTRY_COMPARE(strip->text(), QStringLiteral("V seznamu je 1 skladeb."));
        QVERIFY(Find<QWidget>(*window, "btn_Random")->isEnabled());
        QVERIFY(Find<QRadioButton>(*window, "rb_CountRandom")->isChecked());
    }

    // A big list is counted away from the window's thread: the window opens saying so, then
    // shows the count and can build.
    void aBigListIsCountedAfterTheWindowOpens() {
        ProgramFolder folder;
        std::vector<std::string> lines;
        for (int i = 0; i < 30000; ++i)
            lines.push_back("/music/a rather long folder name of an album/track " +
                            std::to_string(i) + ".mp3");
        lines.push_back(lines.front());
        WriteTrackList(folder, lines);
        QVERIFY(std::filesystem::file_size(folder.TrackListFile()) > (1u << 20));
        auto window = Open();
        auto* strip = Find<QLabel>(*window, "txt_ListCount");
        QTRY_COMPARE(strip->text(), QStringLiteral("V seznamu je 30\u00a0000 skladeb."));
        QVERIFY(Find<QWidget>(*window, "btn_Random")->isEnabled());
        QVERIFY(Find<QRadioButton>(*window, "rb_CountRandom")->isChecked());
        QCOMPARE(Find<QSpinBox>(*window, "se_Random")->maximum(), 30000);
    }

    void aLanguageChangeReachesEveryText() {
        ProgramFolder folder(true);
        WriteTrackList(folder, {"/music/a.mp3", "/music/b.mp3"});
        auto window = Open();
        App().CurrentLanguage = "english";
        window->ApplyLanguage();
        QCOMPARE(window->windowTitle(), QStringLiteral("Random play list"));
        QCOMPARE(WithoutAccessKey(Find<QCheckBox>(*window, "cb_Play")->text()),
                 QStringLiteral("Play the tracks as soon as they are chosen"));
        QCOMPARE(WithoutAccessKey(Find<QRadioButton>(*window, "rb_CountRandom")->text()),
                 QStringLiteral("Build by number of tracks"));
        QCOMPARE(WithoutAccessKey(Find<QRadioButton>(*window, "rb_Time")->text()),
                 QStringLiteral("Build by playing time"));
        QCOMPARE(Find<QLabel>(*window, "txt_RandomCountFiles")->text(),
                 QStringLiteral("Number of tracks"));
        QCOMPARE(Find<QLabel>(*window, "txt_TimeRandom")->text(),
                 QStringLiteral("Playing time of the play list"));
        QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Close")->text()),
                 QStringLiteral("Close"));
        QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Random")->text()),
                 QStringLiteral("Build and play"));
        QCOMPARE(Find<QLabel>(*window, "txt_ListCount")->text(),
                 QStringLiteral("The track list holds 2 tracks."));
        Click(*window, "cb_Play");
        QCOMPARE(WithoutAccessKey(Find<QPushButton>(*window, "btn_Random")->text()),
                 QStringLiteral("Build"));
    }

    void languageTextsAreShownAsTheyStand() {
        ProgramFolder folder;
        // Only %s is filled in, with the count, and %% becomes %; %d and %x stay as written, so a
        // stray marker in a language file cannot ask for a value that was never passed. The tags
        // stay visible because the labels are plain text; in Qt's automatic format they would turn
        // into bold or italic type.
        folder.WriteLanguageFile("czech",
                                 "[Korvalen]\nCountFileSourceList=<b>%s</b> %d %x 100%% %d\n"
                                 "TimeFiles=<i>time</i>\nNoSourceList=<u>none</u>\n");
        WriteTrackList(folder, {"/music/a.mp3"});
        auto window = Open();
        QCOMPARE(Find<QLabel>(*window, "txt_ListCount")->text(),
                 QStringLiteral("<b>1</b> %d %x 100% %d"));
        for (const char* name : {"txt_ListCount", "txt_TimeRandom", "txt_RandomCountFiles",
                                 "txt_Dvojtecka", "txt_Result"})
            QCOMPARE(Find<QLabel>(*window, name)->textFormat(), Qt::PlainText);
        QCOMPARE(Find<QLabel>(*window, "txt_TimeRandom")->text(), QStringLiteral("<i>time</i>"));
    }

    void closingEmptiesTheWindowReference() {
        ProgramFolder folder;
        TFrmPlayListMain main(folder.ExecutablePath());
        main.show();
        auto* tool = main.findChild<QToolButton*>(QStringLiteral("btn_PlayList"));
        tool->click();
        QVERIFY(App().FrmCreatePlayList);
        // The main window puts the builder into an MDI frame, which is therefore its parent
        // widget. The second click below finds the builder already there, so the area must still
        // hold one window.
        auto* frame = qobject_cast<QMdiSubWindow*>(App().FrmCreatePlayList->parentWidget());
        QVERIFY(frame && frame->isMaximized());
        tool->click();  // at most one
        QCOMPARE(main.MdiArea()->subWindowList().size(), 1);
        Find<QPushButton>(*App().FrmCreatePlayList, "btn_Close")->click();
        // Closing takes effect once the event loop runs, so both checks wait. The reference in
        // App() has to be emptied, or its next user would reach a destroyed window.
        QTRY_VERIFY(!App().FrmCreatePlayList);
        QTRY_COMPARE(main.MdiArea()->subWindowList().size(), 0);
    }

    // No text is cut off: the builder inside the main window, ready, without a track list and
    // after a build, and the builder at its minimum size and its options in each shipped
    // language. With KORVALEN_SCREENSHOT_DIR set, the pictures are written there.
    void everyTextIsShownWholeInEveryState() {
        const QString out = qEnvironmentVariable("KORVALEN_SCREENSHOT_DIR");
        QStringList problems;
        auto check = [&out, &problems](QWidget& widget, const QString& name) {
            QTest::qWait(100);
            for (const QString& clipped : ClippedTexts(widget))
                problems.append(name + QStringLiteral(" cuts ") + clipped);
            if (!out.isEmpty() &&
                !widget.grab().save(QDir(out).filePath(name + QStringLiteral(".png"))))
                problems.append(name + QStringLiteral(": not saved in ") + out);
        };
        for (const char* state : {"ready", "nolist", "built"}) {
            ProgramFolder folder(true);
            Music music(folder);
            if (std::string(state) != "nolist") {
                music.Add("b.mp3");
                WriteTrackList(folder, Paths(1251));
            }
            TFrmPlayListMain main(folder.ExecutablePath());
            main.show();
            main.findChild<QToolButton*>(QStringLiteral("btn_PlayList"))->click();
            if (std::string(state) == "built") {
                folder.Desktop.PathAnswers = {folder.Path() + "out.m3u"};
                Build(*App().FrmCreatePlayList);
            }
            check(main, QStringLiteral("playlist-%1").arg(QLatin1String(state)));
        }
        for (const char* language : {"czech", "english", "german"}) {
            ProgramFolder folder(true);
            Music music(folder);
            WriteTrackList(folder, {music.Add("b.mp3")});
            IniFile(folder.SettingsFile()).WriteString("Main", "Language", language);
            TFrmPlayListMain main(folder.ExecutablePath());
            main.show();
            main.findChild<QToolButton*>(QStringLiteral("btn_PlayList"))->click();
            TFrmCreatePlayList& window = *App().FrmCreatePlayList;
            auto* frame = qobject_cast<QMdiSubWindow*>(window.parentWidget());
            frame->showNormal();
            window.resize(window.minimumSize());
            Click(window, "btn_Options");
            const QString name = QStringLiteral("playlist-%1-%2").arg(QLatin1String(language));
            check(window, name.arg(QStringLiteral("window")));
            check(*window.findChild<QDialog*>(QStringLiteral("FrmDrawOptions")),
                  name.arg(QStringLiteral("options")));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

// Supplies main() with a QApplication, which widgets need before the first of them is created, and
// runs the slots of the class above.
QTEST_MAIN(CreatePlayListWindowTest)
#include "CreatePlayListWindowTest.moc"
