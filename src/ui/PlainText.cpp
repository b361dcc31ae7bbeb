#include "ui/PlainText.h"

#include <QAction>
#include <QTextDocument>
#include <QWidget>

QString PlainToolTipText(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void SetPlainToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(PlainToolTipText(text));
}

void SetPlainToolTip(QAction* action, const QString& text) {
    action->setToolTip(PlainToolTipText(text));
}
