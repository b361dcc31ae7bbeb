// Renders the windows of the README's pictures into a folder (default: docs/ of the source
// tree): the About window, the language selection window, and the main window with the play
// list builder and the search window open, in English unless another language is named.
// Not a test; run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/korvalen_screenshots [folder [language]]
#include <QApplication>
#include <QMdiArea>
#include <QPixmap>
#include <cstdio>

#include "about/UAbout.h"
#include "app/ProgramState.h"
#include "app/UPlayListMain.h"
#include "lang/USetting.h"
#include "support/ProgramFolder.h"

namespace {

bool Save(QWidget& window, const QString& folder, const std::string& name) {
    QString path = folder + QLatin1Char('/') + QString::fromStdString(name);
    bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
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

    TFrmPlayListMain main(programFolder.ExecutablePath());
    main.resize(696, 532);
    main.show();
    main.btn_PlayListClick();
    main.btn_SearchFileClick();
    main.MdiArea()->tileSubWindows();
    QApplication::processEvents();
    ok &= Save(main, folder, "main-" + language + ".png");

    {
        TFrmAbout about(&main);
        about.show();
        QApplication::processEvents();
        ok &= Save(about, folder, "about.png");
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
