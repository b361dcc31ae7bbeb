#pragma once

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

// A language text used as a format: each %d or %s takes the next argument in turn, %% gives
// "%"; anything else is left as it stands, so that a faulty translation can do no harm.
QString FormatText(const QString& format, const QStringList& arguments);
