// Renders the windows of the README's pictures into a folder (default: docs/ of the source
// tree): the About window, the language selection window, and the main window with the play
// list builder and the search window open, in English unless another language is named.
// Not a test; run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/korvalen_screenshots [folder [language]]
// With "states" as a third argument, under a real X server with a window manager, it takes
// the whole screen instead, with the main window and its children in each state a user meets:
// the builder maximised (after a build), restored, beside the search window, and the main
// window shrunk as far as it goes.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "files/TextLines.h"
#include "playlist/UCreatePlayList.h"
#include "search/USearchFile.h"
#include "support/AudioBytes.h"

#include "about/UAbout.h"
#include "app/UPlayListMain.h"
#include "lang/USetting.h"
#include "search/SelectDisky.h"
#include "support/ProgramFolder.h"
#include "ui/ProgramState.h"

namespace {

bool Save(QWidget& window, const QString& folder, const std::string& name) {
    QString path = folder + QLatin1Char('/') + QString::fromStdString(name);
    bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

bool SaveScreen(const QString& folder, const std::string& name) {
    QTest::qWait(400);  // the window manager's frames and the repaint
    QString path = folder + QLatin1Char('/') + QString::fromStdString(name);
    bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The states of the main window and its children, as the screen shows them.
bool SaveStates(ProgramFolder& programFolder, const QString& folder, const std::string& language) {
    bool ok = true;
    std::filesystem::create_directory(programFolder.Path() + "music");
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
        lines.push_back(programFolder.Path() + "music/" + std::to_string(i) + ".mp3");
        WriteBytes(lines.back(), "x");
    }
    SaveLinesToFile(programFolder.TrackListFile(), lines);
    TFrmPlayListMain main(programFolder.ExecutablePath());
    main.resize(696, 532);
    main.move(40, 30);
    main.show();
    main.btn_PlayListClick();
    TFrmCreatePlayList* builder = App().FrmCreatePlayList;
    programFolder.Desktop.PathAnswers = {programFolder.Path() + "out.m3u"};
    QSignalSpy ended(builder, &TFrmCreatePlayList::BuildEnded);
    builder->findChild<QPushButton*>(QStringLiteral("btn_Random"))->click();
    ended.wait(5000);
    ok &= SaveScreen(folder, "state-" + language + "-1-maximised.png");
    auto* frame = qobject_cast<QMdiSubWindow*>(builder->parentWidget());
    frame->showNormal();
    ok &= SaveScreen(folder, "state-" + language + "-2-restored.png");
    main.btn_SearchFileClick();
    qobject_cast<QMdiSubWindow*>(App().FrmSearchFile->parentWidget())->showNormal();
    main.MdiArea()->tileSubWindows();
    ok &= SaveScreen(folder, "state-" + language + "-3-tiled.png");
    main.btn_PlayListClick();  // to the front
    frame->showMaximized();
    main.resize(200, 200);
    ok &= SaveScreen(folder, "state-" + language + "-4-shrunk.png");
    frame->showNormal();
    ok &= SaveScreen(folder, "state-" + language + "-5-shrunk-restored.png");
    return ok;
}

// The look at the tracks of a build before they are written, of a track list of a few albums.
bool SavePreview(ProgramFolder& programFolder, const QString& folder, const std::string& language) {
    const std::string music = programFolder.Path() + "Music/";
    std::vector<std::string> lines;
    const char* const albums[] = {"Smetana/Má vlast", "Dvořák/Symfonie č. 9",
                                  "Janáček/Sinfonietta"};
    for (int album = 0; album < 3; ++album) {
        std::filesystem::create_directories(music + albums[album]);
        for (int track = 1; track <= 6; ++track) {
            lines.push_back(music + albums[album] + "/0" + std::to_string(track) + " Track " +
                            std::to_string(track) + ".wav");
            WriteBytes(lines.back(),
                       PcmWave(1000, 1, 8, uint32_t(60 + 37 * track + 11 * album) * 1000));
        }
    }
    SaveLinesToFile(programFolder.TrackListFile(), lines);
    TFrmCreatePlayList* builder = App().FrmCreatePlayList;
    builder->findChild<QSpinBox*>(QStringLiteral("se_Random"))->setValue(8);
    builder->findChild<QCheckBox*>(QStringLiteral("cb_Play"))->setChecked(false);
    builder->findChild<QCheckBox*>(QStringLiteral("cb_PreviewList"))->setChecked(true);
    builder->findChild<QCheckBox*>(QStringLiteral("cb_PreviewList"))->clicked(true);
    programFolder.Desktop.PathAnswers = {programFolder.Path() + "out.m3u"};
    App().DrawSeed = 5;
    QTest::qWait(300);  // the builder counts the new list
    builder->btn_RandomClick();
    QDialog* preview = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                return (preview = builder->findChild<QDialog*>(
                            QStringLiteral("FrmPreviewPlayList"))) != nullptr;
            },
            10000))
        return false;
    QTest::qWait(100);
    const bool saved = Save(*preview, folder, "preview-" + language + ".png");
    preview->reject();
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KORVALEN_SOURCE_DIR "/docs");
    std::string language = argc > 2 ? argv[2] : "english";
    ProgramFolder programFolder(true);
    WriteBytes(programFolder.SettingsFile(), "[Main]\r\nLanguage=" + language + "\r\n");
    bool ok = true;
    if (argc > 3 && std::string(argv[3]) == "states")
        return SaveStates(programFolder, folder, language) ? 0 : 1;

    TFrmPlayListMain main(programFolder.ExecutablePath());
    main.resize(1040, 620);  // room for both children side by side
    main.show();
    main.btn_PlayListClick();
    main.btn_SearchFileClick();
    // The search window at its smallest on the left, the builder beside it.
    const QSize area = main.MdiArea()->viewport()->size();
    auto* search = qobject_cast<QMdiSubWindow*>(App().FrmSearchFile->parentWidget());
    auto* builder = qobject_cast<QMdiSubWindow*>(App().FrmCreatePlayList->parentWidget());
    search->showNormal();
    builder->showNormal();
    const int searchWidth = search->minimumSizeHint().width();
    search->setGeometry(0, 0, searchWidth, area.height());
    builder->setGeometry(searchWidth, 0, area.width() - searchWidth, area.height());
    QApplication::processEvents();
    ok &= Save(main, folder, "main-" + language + ".png");

    // The builder's draw options, as its button opens them.
    App().FrmCreatePlayList->findChild<QPushButton*>(QStringLiteral("btn_Options"))->click();
    QApplication::processEvents();
    if (auto* options = App().FrmCreatePlayList->findChild<QDialog*>()) {
        ok &= Save(*options, folder, "options-" + language + ".png");
        options->reject();
    }
    ok &= SavePreview(programFolder, folder, language);

    {
        TFrmAbout about(&main);
        about.show();
        QApplication::processEvents();
        ok &= Save(about, folder, "about.png");
    }
    {
        programFolder.Desktop.Drives = {
            {"/", 0, DriveInfo::Type::Fixed, std::string("system")},
            {"/home", 0, DriveInfo::Type::Fixed, std::string("home")},
            {"/media/jana/STICK", 0, DriveInfo::Type::Removable, std::string("STICK")},
            {"/media/jana/AUDIO_CD", 0, DriveInfo::Type::CdRom, std::string("AUDIO_CD")},
            {"/mnt/backup", 0, DriveInfo::Type::Network, std::nullopt}};
        TFrmSelectDisky drives(App().FrmSearchFile);
        auto* list = drives.findChild<QListWidget*>(QStringLiteral("lb_Drive"));
        for (int row : {1, 2})
            list->item(row)->setCheckState(Qt::Checked);
        drives.show();
        QApplication::processEvents();
        ok &= Save(drives, folder, "drives.png");
    }
    {
        TFrmSetting setting(&main);
        QObject::connect(&setting, &TFrmSetting::LanguageChosen, &main,
                         &TFrmPlayListMain::ApplyLanguageEverywhere);
        setting.show();
        QApplication::processEvents();
        ok &= Save(setting, folder, "setting.png");
    }
    return ok ? 0 : 1;
}
