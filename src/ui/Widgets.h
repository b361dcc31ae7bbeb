#pragma once

#include <QIcon>
#include <QLabel>
#include <QString>
#include <QStringList>

// Small pieces every window builds its controls and texts with.

// Gives the widget (or action) the object name the program and its tests know it by.
template <typename T>
T* Named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A label that shows its text as it stands (language texts are never markup).
inline QLabel* MakePlainLabel(QWidget* parent, const char* name) {
    auto* label = Named(new QLabel(parent), name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

class QSpinBox;

// The whole number a spin edit shows; its minimum when the text is no number; brought into
// its range as the field itself does when it loses the focus (so that a value typed just
// before a click counts as the user sees it).
long long SpinValue(const QSpinBox* spin);

// A language text used as a format: each %d or %s takes the next argument in turn, %% gives
// "%"; anything else is left as it stands, so that a faulty translation can do no harm.
QString FormatText(const QString& format, const QStringList& arguments);

// One of the program's icons ("korvalen", "search", ...) at every size it is rendered in, so
// that each use, and each screen density, gets a sharp picture.
QIcon ProgramIcon(const char* name);
