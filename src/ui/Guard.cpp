#include "ui/Guard.h"

#include <QString>
#include <exception>
#include <utility>

#include "files/FileError.h"
#include "platform/Platform.h"
#include "settings/Settings.h"
#include "ui/ErrorTexts.h"
#include "ui/ProgramState.h"

bool RunGuarded(QWidget* parent, const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        message = ErrorMessageText(error);
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    if (App().Desktop)
        App().Desktop->ShowError(parent, message);
    return false;
}

bool WriteSettings(QWidget* parent, const std::function<void(Settings&)>& write) {
    try {
        write(App().StoredSettings());
        return true;
    } catch (const FileError& error) {
        if (!std::exchange(App().SettingsFailureShown, true) && App().Desktop)
            App().Desktop->ShowError(parent, ErrorMessageText(error));
        return false;
    }
}
