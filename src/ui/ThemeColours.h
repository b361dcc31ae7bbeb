#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// Colours that hold in every theme, light or dark. A widget painted here takes its colours
// from the application's palette, background and text as a pair, and takes them again when
// the theme changes while the program runs.

// The widget, and what it holds, in the colours of a pane (the palette's base colour behind
// its text colour, as a list or a text field shows them).
void PaintAsPane(QWidget* widget);
// The widget in the palette's colours of the two roles, background and text.
void PaintWith(QWidget* widget, QPalette::ColorRole background, QPalette::ColorRole text);
// The widget's text in the colour wanted where it can be read on the palette's colour of the
// background role, otherwise in a lighter or darker colour of the same hue that can.
void PaintAccent(QWidget* widget, const QColor& wanted, QPalette::ColorRole background);

// The contrast of two colours as the web's accessibility guidelines count it, 1 to 21.
double ContrastRatio(const QColor& first, const QColor& second);
// Text this readable (the guidelines' figure for large or bold text) is taken as it is.
inline constexpr double kReadableContrast = 3.0;
// wanted when it can be read on background, else the nearest lighter or darker one of its hue.
QColor ReadableOn(const QColor& wanted, const QColor& background);
