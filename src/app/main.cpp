#include <QApplication>
#include <QFile>
#include <QScreen>

#include <cstdio>
#include <string>
#include <vector>

#include "app/UPlayListMain.h"
#include "cli/CliDocs.h"
#include "cli/CliOptions.h"
#include "platform/DesktopPlatform.h"
#include "ui/ProgramState.h"

namespace {

// The main window opens at its outer size in the middle of the screen.
void PlaceOnScreen(QWidget& window, QSize outerSize) {
    QSize frameExtra = window.frameGeometry().size() - window.size();
    window.resize(outerSize - frameExtra);
    QRect screen = window.screen()->availableGeometry();
    window.move(screen.center() - QPoint(outerSize.width() / 2, outerSize.height() / 2));
}

}  // namespace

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
        PlaceOnScreen(window, QSize(696, 532));
        result = QApplication::exec();
    }
    App().Desktop = nullptr;
    return result;
}
