#pragma once

#include <QWidget>

// A window that opens inside the main window's MDI area (the search window and the play list
// builder). The main window asks each open one before the program ends.
class MdiChildForm : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void ApplyLanguage() = 0;

    // Runs before the window closes and before the program ends; false keeps it open.
    virtual bool FormCloseQuery() { return true; }
};
