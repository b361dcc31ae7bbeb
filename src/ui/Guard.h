#pragma once

#include <functional>

class QWidget;

// Runs a window's handler so that no exception leaves it: a FileError (or any other error)
// is shown in the standard error box, the handler stops there and the program goes on.
// Returns false when the handler was stopped by an error.
bool RunGuarded(QWidget* parent, const std::function<void()>& handler);
