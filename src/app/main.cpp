#include <QApplication>
#include <QFile>
#include <QScreen>

#include "ui/ProgramState.h"
#include "app/UPlayListMain.h"
#include "platform/DesktopPlatform.h"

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
