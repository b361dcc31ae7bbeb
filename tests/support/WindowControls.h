#pragma once

#include <QAbstractSpinBox>
#include <QLatin1String>
#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QWidget>

// A window's controls found by their names and used as a user uses them, for the window tests.
namespace window_controls {

// Shows the window and makes it the active one, as the desktop does with a window opened;
// false when it did not become active.
inline bool ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The control of that name; the test ends at once when the window has none.
template <typename T>
T* Find(QWidget& window, const char* name) {
    T* child = window.findChild<T*>(QLatin1String(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}

// A click on the control near its left end, where a box's or a button's mark is.
inline void Click(QWidget& window, const char* name) {
    QWidget* control = Find<QWidget>(window, name);
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(6, control->height() / 2));
}

// The text field of a spin edit.
inline QLineEdit* EditOf(QWidget& window, const char* name) {
    return Find<QAbstractSpinBox>(window, name)->findChild<QLineEdit*>();
}

// Clicks into a spin edit's field and replaces its text by typing.
inline void Type(QWidget& window, const char* field, const QString& text) {
    QLineEdit* edit = EditOf(window, field);
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

}  // namespace window_controls
