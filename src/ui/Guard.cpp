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
    } catch (...) {
        message = ErrorMessageText(ErrorMessageOf(std::current_exception()));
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
            App().Desktop->ShowError(parent, ErrorMessageText(error.Message()));
        return false;
    }
}
