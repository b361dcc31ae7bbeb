#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <climits>
#include <filesystem>
#include <memory>

#include "app/ProgramState.h"
#include "app/UPlayListMain.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "playlist/UCreatePlayList.h"
#include "support/AudioBytes.h"
#include "support/ProgramFolder.h"

namespace {

// An 8-bit mono PCM wave file of the given length, at 1000 samples a second.
std::string Wave(int seconds) {
    return PcmWave(1000, 1, 8, uint32_t(seconds) * 1000);
}

// A music folder inside the program folder, with files named as the test asks.
struct Music {
    explicit Music(const ProgramFolder& folder) : dir(folder.Path() + "music/") {
        std::filesystem::create_directory(dir);
    }
    std::string Add(const std::string& name, const std::string& bytes = "x") const {
        WriteBytes(dir + name, bytes);
        return dir + name;
    }
    std::string Missing(const std::string& name) const { return dir + name; }
    std::string dir;
};

}  // namespace

class CreatePlayListWindowTest : public QObject {
    Q_OBJECT

private:
    template <typename T>
    static T* Find(QWidget& window, const char* name) {
        T* child = window.findChild<T*>(QLatin1String(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }

    // The text field of a spin edit, for typing what its buttons never give.
    static QLineEdit* EditOf(QWidget& window, const char* name) {
        return Find<QSpinBox>(window, name)->findChild<QLineEdit*>();
    }

    static std::unique_ptr<TFrmCreatePlayList> Open() {
        auto window = std::make_unique<TFrmCreatePlayList>(nullptr);
        App().FrmCreatePlayList = window.get();
        window->show();
        return window;
    }

    static void WriteTrackList(const ProgramFolder& folder, const std::vector<std::string>& lines) {
        SaveLinesToFile(folder.TrackListFile(), lines);
    }

    static void ExpectControlsEnabled(TFrmCreatePlayList& window, bool enabled) {
        for (const char* name : {"pl_Random", "btn_Random", "btn_Close"})
            QCOMPARE(Find<QWidget>(window, name)->isEnabled(), enabled);
    }

private Q_SLOTS:
    void noTrackListGivesTheNoListState() {
        ProgramFolder folder;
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
        WriteTrackList(folder, std::vector<std::string>(125, "/music/a.mp3"));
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
        QCOMPARE(Find<QPushButton>(*window, "btn_Random")->text(),
                 QStringLiteral("Vytvořit a přehrát"));
        QCOMPARE(Find<QPushButton>(*window, "btn_Close")->text(), QStringLiteral("Konec"));
        QCOMPARE(Find<QCheckBox>(*window, "cb_Play")->text(),
                 QStringLiteral("Po vybrání skladeb okamžitě přehrát"));
        QCOMPARE(Find<QRadioButton>(*window, "rb_CountRandom")->text(),
                 QStringLiteral("Sestavit podle počtu skladeb"));
        QCOMPARE(Find<QRadioButton>(*window, "rb_Time")->text(),
                 QStringLiteral("Sestavit podle délky přehrávání"));
        QCOMPARE(Find<QLabel>(*window, "txt_RandomCountFiles")->text(),
                 QStringLiteral("Sestavit podle délky přehrávání"));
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
        Find<QRadioButton>(*window, "rb_Time")->click();
        QVERIFY(Find<QRadioButton>(*window, "rb_Time")->isChecked());
        QVERIFY(!Find<QRadioButton>(*window, "rb_CountRandom")->isChecked());
        for (const char* name : countControls)
            QVERIFY(!Find<QWidget>(*window, name)->isEnabled());
        for (const char* name : timeControls)
            QVERIFY(Find<QWidget>(*window, name)->isEnabled());

        Find<QRadioButton>(*window, "rb_CountRandom")->click();
        QVERIFY(!Find<QRadioButton>(*window, "rb_Time")->isChecked());
        for (const char* name : countControls)
            QVERIFY(Find<QWidget>(*window, name)->isEnabled());
        for (const char* name : timeControls)
            QVERIFY(!Find<QWidget>(*window, name)->isEnabled());
        QVERIFY(Find<QCheckBox>(*window, "cb_Play")->isChecked());  // neither touches it

        Find<QCheckBox>(*window, "cb_Play")->click();
        QCOMPARE(Find<QPushButton>(*window, "btn_Random")->text(), QStringLiteral("Vytvořit"));
        Find<QCheckBox>(*window, "cb_Play")->click();
        QCOMPARE(Find<QPushButton>(*window, "btn_Random")->text(),
                 QStringLiteral("Vytvořit a přehrát"));
    }

    void panelStaysCentred() {
        ProgramFolder folder;
        auto window = Open();
        auto* panel = Find<QFrame>(*window, "pl_Random");
        QCOMPARE(panel->size(), QSize(361, 242));
        for (QSize size : {QSize(1001, 701), QSize(608, 433), QSize(300, 200)}) {
            window->resize(size);
            QCOMPARE(panel->pos(), QPoint(size.width() / 2 - 361 / 2, size.height() / 2 - 242 / 2));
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
        Find<QSpinBox>(*window, "se_Random")->setValue(3);
        const std::string target = folder.Path() + "out.m3u";
        folder.Desktop.PathAnswers = {target};
        Find<QPushButton>(*window, "btn_Random")->click();

        auto saves = folder.Desktop.CallsOf("chooseSave");
        QCOMPARE(saves.size(), size_t(1));
        QCOMPARE(saves[0].text, QFile::decodeName((folder.Path() + "winamp.m3u").c_str()));
        QCOMPARE(saves[0].filter, QStringLiteral("WinAmp play list (*.m3u] (*.m3u)"));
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
        QVERIFY(folder.Desktop.CallsOf("message").empty());  // target reached
    }

    void overwriteQuestionWithNoAsDefault() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.mp3"), music.Add("b.mp3")});
        auto window = Open();
        Find<QCheckBox>(*window, "cb_Play")->click();  // build only
        const std::string target = folder.Path() + "old.m3u";
        WriteBytes(target, "old play list\r\n");

        folder.Desktop.PathAnswers = {target};
        folder.Desktop.YesNoAnswers = {false};
        Find<QPushButton>(*window, "btn_Random")->click();
        auto asks = folder.Desktop.CallsOf("ask");
        QCOMPARE(asks.size(), size_t(1));
        QCOMPARE(asks[0].caption, QStringLiteral("Dotaz"));
        QCOMPARE(asks[0].text, QStringLiteral("Opravdu chcete přepsat tento soubor?"));
        QVERIFY(asks[0].noIsDefault);
        QCOMPARE(ReadBytes(target), std::string("old play list\r\n"));
        QCOMPARE(folder.Desktop.MaxBusyDepth, 0);

        folder.Desktop.PathAnswers = {target};
        folder.Desktop.YesNoAnswers = {true};
        Find<QPushButton>(*window, "btn_Random")->click();
        QCOMPARE(ReadBytes(target), music.dir + "a.mp3\r\n" + music.dir + "b.mp3\r\n");
        QVERIFY(folder.Desktop.CallsOf("openFile").empty());

        folder.Desktop.PathAnswers = {std::nullopt};  // cancelled
        Find<QPushButton>(*window, "btn_Random")->click();
        QCOMPARE(folder.Desktop.CallsOf("ask").size(), size_t(2));
        QCOMPARE(folder.Desktop.Unanswered, 0);
    }

    void trackListGoneBeforeTheBuildOnlyBeeps() {
        ProgramFolder folder;
        WriteTrackList(folder, {"/music/a.mp3"});
        auto window = Open();
        std::filesystem::remove(folder.TrackListFile());
        const std::string target = folder.Path() + "kept.m3u";
        WriteBytes(target, "kept\r\n");
        folder.Desktop.PathAnswers = {target, folder.Path() + "new.m3u"};
        folder.Desktop.YesNoAnswers = {true};
        Find<QPushButton>(*window, "btn_Random")->click();
        Find<QPushButton>(*window, "btn_Random")->click();
        QCOMPARE(folder.Desktop.CallsOf("ask").size(), size_t(1));  // the question comes first
        QCOMPARE(folder.Desktop.CallsOf("beep").size(), size_t(2));
        QCOMPARE(ReadBytes(target), std::string("kept\r\n"));
        QVERIFY(!FileExists(folder.Path() + "new.m3u"));
        QVERIFY(folder.Desktop.CallsOf("openFile").empty());
        QCOMPARE(folder.Desktop.MaxBusyDepth, 0);
    }

    void timeModeMeasuresTheTracksAndStopsAtTheTarget() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(40)), music.Add("silent.wav", Wave(0)),
                                music.Add("b.wav", Wave(40)), music.Missing("gone.wav"),
                                music.Add("c.wav", Wave(40)), music.Add("last.wav", Wave(40))});
        auto window = Open();
        Find<QRadioButton>(*window, "rb_Time")->click();
        Find<QSpinBox>(*window, "se_Hour")->setValue(0);
        Find<QSpinBox>(*window, "se_Min")->setValue(1);
        folder.Desktop.PathAnswers = {folder.Path() + "time.m3u"};
        Find<QPushButton>(*window, "btn_Random")->click();

        std::vector<std::string> written = SplitLines(ReadBytes(folder.Path() + "time.m3u"));
        QCOMPARE(written.size(), size_t(2));  // 80 s reach 60 s; 40 s do not
        for (const std::string& line : written) {
            QVERIFY(line != music.dir + "silent.wav");
            QVERIFY(line != music.dir + "last.wav");
        }
        auto* bar = Find<QProgressBar>(*window, "pb_Prubeh");
        QCOMPARE(bar->maximum(), 60000);
        QCOMPARE(bar->value(), 60000);
        QVERIFY(folder.Desktop.CallsOf("message").empty());
    }

    void zeroTimeGivesAnEmptyPlayListThatIsStillOpened() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(5))});
        auto window = Open();
        Find<QRadioButton>(*window, "rb_Time")->click();
        Find<QSpinBox>(*window, "se_Hour")->setValue(0);
        folder.Desktop.PathAnswers = {folder.Path() + "empty.m3u"};
        Find<QPushButton>(*window, "btn_Random")->click();
        QCOMPARE(ReadBytes(folder.Path() + "empty.m3u"), std::string());
        QCOMPARE(folder.Desktop.CallsOf("openFile").size(), size_t(1));
        QVERIFY(folder.Desktop.CallsOf("message").empty());
        QCOMPARE(Find<QProgressBar>(*window, "pb_Prubeh")->value(), 0);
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
        Find<QPushButton>(*window, "btn_Random")->click();
        QCOMPARE(SplitLines(ReadBytes(folder.Path() + "count.m3u")).size(), size_t(2));
        auto messages = folder.Desktop.CallsOf("message");
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].caption, QStringLiteral("Korvalen"));
        QCOMPARE(messages[0].text,
                 QStringLiteral("Požadovaný počet skladeb nebyl dosažen, seznam už neobsahuje "
                                "další existující soubory. Play list obsahuje 2 skladeb."));
        QCOMPARE(folder.Desktop.CallsOf("openFile").size(), size_t(1));

        // Time mode: 99999 h asked, 1:21 there.
        Find<QRadioButton>(*window, "rb_Time")->click();
        Find<QSpinBox>(*window, "se_Hour")->setValue(99999);
        Find<QSpinBox>(*window, "se_Min")->setValue(59);
        folder.Desktop.PathAnswers = {folder.Path() + "time.m3u"};
        Find<QPushButton>(*window, "btn_Random")->click();
        QCOMPARE(SplitLines(ReadBytes(folder.Path() + "time.m3u")).size(), size_t(2));
        messages = folder.Desktop.CallsOf("message");
        QCOMPARE(messages.size(), size_t(2));
        QCOMPARE(messages[1].text,
                 QStringLiteral("Požadované doby přehrávání nebylo dosaženo, seznam už neobsahuje "
                                "další soubory se zjistitelnou délkou. Play list obsahuje "
                                "2 skladeb o celkové délce 0:01:21."));
        auto* bar = Find<QProgressBar>(*window, "pb_Prubeh");
        QVERIFY(bar->maximum() > 0 && bar->maximum() <= INT_MAX);
        QVERIFY(bar->value() >= 0 && bar->value() < bar->maximum());
    }

    void fieldsWhoseTextIsNoNumberCountAsTheirMinimum() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.wav", Wave(1)), music.Add("b.wav", Wave(1)),
                                music.Add("c.wav", Wave(1))});
        auto window = Open();
        EditOf(*window, "se_Random")->setText(QStringLiteral("many"));
        folder.Desktop.PathAnswers = {folder.Path() + "one.m3u"};
        Find<QPushButton>(*window, "btn_Random")->click();
        QCOMPARE(SplitLines(ReadBytes(folder.Path() + "one.m3u")).size(), size_t(1));

        Find<QRadioButton>(*window, "rb_Time")->click();
        EditOf(*window, "se_Hour")->setText(QStringLiteral("x"));
        EditOf(*window, "se_Min")->setText(QString());
        folder.Desktop.PathAnswers = {folder.Path() + "none.m3u"};
        Find<QPushButton>(*window, "btn_Random")->click();
        QCOMPARE(ReadBytes(folder.Path() + "none.m3u"), std::string());
    }

    void aPlayListThatCannotBeWrittenIsReportedAndTheWindowStaysUsable() {
        ProgramFolder folder;
        Music music(folder);
        WriteTrackList(folder, {music.Add("a.mp3")});
        auto window = Open();
        const std::string target = folder.Path() + "no such folder/list.m3u";
        folder.Desktop.PathAnswers = {target};
        Find<QPushButton>(*window, "btn_Random")->click();
        auto errors = folder.Desktop.CallsOf("error");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].text,
                 QStringLiteral("Cannot create file %1.").arg(QFile::decodeName(target.c_str())));
        QVERIFY(folder.Desktop.CallsOf("openFile").empty());
        QCOMPARE(folder.Desktop.BusyDepth, 0);
        ExpectControlsEnabled(*window, true);

        // The next build works.
        folder.Desktop.PathAnswers = {folder.Path() + "list.m3u"};
        Find<QPushButton>(*window, "btn_Random")->click();
        QCOMPARE(ReadBytes(folder.Path() + "list.m3u"), music.dir + "a.mp3\r\n");
    }

    void aLanguageChangeLeavesTheButtonAndTheStripAlone() {
        ProgramFolder folder(true);
        WriteTrackList(folder, {"/music/a.mp3", "/music/b.mp3"});
        auto window = Open();
        App().CurrentLanguage = "english";
        window->ApplyLanguage();
        QCOMPARE(window->windowTitle(), QStringLiteral("Random play list"));
        QCOMPARE(Find<QCheckBox>(*window, "cb_Play")->text(),
                 QStringLiteral("Play the tracks as soon as they are chosen"));
        QCOMPARE(Find<QRadioButton>(*window, "rb_CountRandom")->text(),
                 QStringLiteral("Build by number of tracks"));
        QCOMPARE(Find<QRadioButton>(*window, "rb_Time")->text(),
                 QStringLiteral("Build by playing time"));
        QCOMPARE(Find<QLabel>(*window, "txt_RandomCountFiles")->text(),
                 QStringLiteral("Number of tracks"));
        QCOMPARE(Find<QLabel>(*window, "txt_TimeRandom")->text(),
                 QStringLiteral("Playing time of the play list"));
        QCOMPARE(Find<QPushButton>(*window, "btn_Close")->text(), QStringLiteral("Close"));
        QCOMPARE(Find<QPushButton>(*window, "btn_Random")->text(),
                 QStringLiteral("Vytvořit a přehrát"));
        QCOMPARE(Find<QLabel>(*window, "txt_ListCount")->text(),
                 QStringLiteral("V seznamu je 2 skladeb."));
        Find<QCheckBox>(*window, "cb_Play")->click();
        QCOMPARE(Find<QPushButton>(*window, "btn_Random")->text(), QStringLiteral("Build"));

        // Reopened, the strip speaks the new language too.
        window.reset();
        window = Open();
        QCOMPARE(Find<QLabel>(*window, "txt_ListCount")->text(),
                 QStringLiteral("The track list holds 2 tracks."));
    }

    void languageTextsAreShownAsTheyStand() {
        ProgramFolder folder;
        folder.WriteLanguageFile("czech",
                                 "[Korvalen]\nCountFileSourceList=<b>%s</b> %d %x 100%% %d\n"
                                 "TimeFiles=<i>time</i>\nNoSourceList=<u>none</u>\n");
        WriteTrackList(folder, {"/music/a.mp3"});
        auto window = Open();
        QCOMPARE(Find<QLabel>(*window, "txt_ListCount")->text(),
                 QStringLiteral("<b>1</b> %d %x 100% %d"));
        for (const char* name :
             {"txt_ListCount", "txt_TimeRandom", "txt_RandomCountFiles", "txt_Dvojtecka"})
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
        auto* frame = qobject_cast<QMdiSubWindow*>(App().FrmCreatePlayList->parentWidget());
        QVERIFY(frame && frame->isMaximized());
        tool->click();  // at most one
        QCOMPARE(main.MdiArea()->subWindowList().size(), 1);
        Find<QPushButton>(*App().FrmCreatePlayList, "btn_Close")->click();
        QTRY_VERIFY(!App().FrmCreatePlayList);
        QTRY_COMPARE(main.MdiArea()->subWindowList().size(), 0);
    }

    // Pictures for the README when KORVALEN_SCREENSHOT_DIR names a folder: the builder inside
    // the main window, ready and without a track list.
    void pictures() {
        const QString out = qEnvironmentVariable("KORVALEN_SCREENSHOT_DIR");
        if (out.isEmpty())
            QSKIP("KORVALEN_SCREENSHOT_DIR not set");
        for (const char* state : {"ready", "nolist", "built"}) {
            ProgramFolder folder(true);
            Music music(folder);
            if (std::string(state) != "nolist") {
                std::vector<std::string> lines(1250, music.Missing("a.mp3"));
                lines.push_back(music.Add("b.mp3"));
                WriteTrackList(folder, lines);
            }
            TFrmPlayListMain main(folder.ExecutablePath());
            main.show();
            main.findChild<QToolButton*>(QStringLiteral("btn_PlayList"))->click();
            if (std::string(state) == "built") {
                folder.Desktop.PathAnswers = {folder.Path() + "out.m3u"};
                Find<QPushButton>(*App().FrmCreatePlayList, "btn_Random")->click();
            }
            QTest::qWait(100);
            QVERIFY(main.grab().save(
                QDir(out).filePath(QStringLiteral("playlist-%1.png").arg(QLatin1String(state)))));
        }
    }
};

QTEST_MAIN(CreatePlayListWindowTest)
#include "CreatePlayListWindowTest.moc"
