#include "ui/Guard.h"

#include <QString>
#include <exception>

#include "ui/ProgramState.h"
#include "platform/Platform.h"

bool RunGuarded(QWidget* parent, const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        // File names are bytes in the system's encoding.
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    if (App().Desktop)
        App().Desktop->ShowError(parent, message);
    return false;
}
