#pragma once

#include <QString>

class QWidget;
class QAction;

// Language texts are shown as they stand. Labels get Qt::PlainText; tooltips, which Qt
// would otherwise take as rich text when they look like HTML, go through these.
void SetPlainToolTip(QWidget* widget, const QString& text);
void SetPlainToolTip(QAction* action, const QString& text);
QString PlainToolTipText(const QString& text);
