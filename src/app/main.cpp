#include <QApplication>
#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

#include "app/UPlayListMain.h"
#include "cli/CliDocs.h"
#include "cli/CliOptions.h"
#include "platform/DesktopPlatform.h"
#include "ui/ProgramState.h"

int main(int argc, char* argv[]) {
    // --help and --version are answered before any window, or display, is needed.
    if (std::optional<OptionId> asked = DesktopOptionAsked({argv + 1, argv + argc})) {
        const std::string text =
            *asked == OptionId::Version ? VersionText(DesktopProgram()) : DesktopHelpText();
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fflush(stdout) == 0
                   ? kExitOk
                   : kExitCannotWrite;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    QGuiApplication::setDesktopFileName(QStringLiteral("korvalen"));

    DesktopPlatform desktop;
    App().Desktop = &desktop;

    int result;
    {
        TFrmPlayListMain window(
            QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
        window.show();
        window.PlaceOnScreen();
        result = QApplication::exec();
    }
    App().Desktop = nullptr;
    return result;
}
