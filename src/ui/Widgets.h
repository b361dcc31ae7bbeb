#pragma once

#include <QIcon>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <string>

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

class QScrollArea;
class QSpinBox;

// The content in a scroll area without a frame, for a window whose content may be taller
// than a small screen: sized with FitToScreen, it shows the content whole where the screen
// has room, and scrolls on a smaller one.
QScrollArea* InScrollArea(QWidget* content, QWidget* parent);
// The size a window needs to show everything around its scroll area and the area's content
// whole.
QSize WholeSize(QWidget* window, QScrollArea* area);
// The free area of the screen the widget is on (the first screen before it is shown).
QRect ScreenArea(const QWidget* widget);
// Sizes the window to wanted, but no larger than the free area of its screen, frame included.
void FitToScreen(QWidget* window, QSize wanted);

// The whole number a spin edit shows; its minimum when the text is no number; brought into
// its range as the field itself does when it loses the focus (so that a value typed just
// before a click counts as the user sees it).
long long SpinValue(const QSpinBox* spin);

// A text the core writes in ASCII (a size, a playing time), for a label.
inline QString Latin(const std::string& text) {
    return QString::fromLatin1(text.c_str());
}

// A text as it reads without its access key: "&Save" gives "Save", "R&&B" gives "R&B".
QString WithoutAccessKey(const QString& text);

// A language text used as a format: each %d or %s takes the next argument in turn, %% gives
// "%"; anything else is left as it stands, so that a faulty translation can do no harm.
QString FormatText(const QString& format, const QStringList& arguments);

// One of the program's icons ("korvalen", "search", ...) at every size it is rendered in, so
// that each use, and each screen density, gets a sharp picture.
QIcon ProgramIcon(const char* name);
