#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "app/UPlayListMain.h"
#include "cli/CliDocs.h"
#include "cli/CliOptions.h"
#include "files/FileIo.h"
#include "files/ProgramLocations.h"
#include "platform/DesktopPlatform.h"
#include "ui/ProgramState.h"

int main(int argc, char* argv[]) {
    // --help and --version are answered before any window, or display, is needed.
    if (std::optional<OptionId> asked = DesktopOptionAsked({argv + 1, argv + argc})) {
        const std::string text =
            *asked == OptionId::Version ? VersionText(DesktopProgram()) : DesktopHelpText();
        return WriteToStandardOutput(text) ? kExitOk : kExitCannotWrite;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    QGuiApplication::setDesktopFileName(QStringLiteral("korvalen"));

    DesktopPlatform desktop;
    App().Desktop = &desktop;

    int result;
    {
        TFrmPlayListMain window(ExecutablePath());
        window.show();
        window.PlaceOnScreen();
        result = QApplication::exec();
    }
    App().Desktop = nullptr;
    return result;
}
