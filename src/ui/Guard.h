#pragma once

#include <functional>

class QWidget;

// Runs a window's handler so that no exception leaves it: a FileError (or any other error)
// is shown in the standard error box, the handler stops there and the program goes on.
// Returns false when the handler was stopped by an error.
bool RunGuarded(QWidget* parent, const std::function<void()>& handler);

class Settings;

// Writes to the settings file through write, given the program's one Settings object (which
// writes only what the user changed). A settings file that cannot be written never
// stands in the user's way: its error is shown the first time only in the program's life, and
// the caller goes on. Returns false when the write failed.
bool WriteSettings(QWidget* parent, const std::function<void(Settings&)>& write);
