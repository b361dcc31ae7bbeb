#pragma once

// What a picture of a window would show cut off: texts that do not fit their controls.

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

// The shown labels and buttons (check boxes and radio buttons too) of the window whose text
// does not fit: narrower than their text needs (a label that wraps its lines: lower than they
// need), or reaching out of the window. Each is named by its object name and its text. Labels
// named in shortening (those that shorten what they show to their width) are passed over.
inline QStringList ClippedTexts(const QWidget& window, const QStringList& shortening = {}) {
    QStringList clipped;
    const QRect inside = window.rect();
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(control);
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        // A dialog of the window's own is a picture of its own.
        if ((!label && !button) || control->window() != window.window() ||
            !control->isVisibleTo(&window) || shortening.contains(control->objectName()))
            continue;
        bool fits = control->width() >= control->minimumSizeHint().width();
        if (label && label->wordWrap())
            fits = control->height() >= label->heightForWidth(control->width());
        if (qobject_cast<const QPushButton*>(control) ||
            qobject_cast<const QToolButton*>(control)) {
            // A push or tool button's size hint asks for a width the style likes, more than its
            // text needs: the text (and its icon) within the button's frame.
            const int needed =
                button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width() +
                (button->icon().isNull() ? 0 : button->iconSize().width() + 4) +
                2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            fits = control->width() >= needed;
        }
        const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
        if (!fits || !inside.contains(place))
            clipped.append(control->objectName() + QStringLiteral(": ") +
                           (label ? label->text() : button->text()));
    }
    return clipped;
}
