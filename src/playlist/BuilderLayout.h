#pragma once

#include <QColor>

class QWidget;

// The builder window's design: its size, its panel and the colours of the panel's strip,
// shared by the window's layout and its behaviour.
namespace builder_layout {

inline constexpr int kDesignWidth = 608;
inline constexpr int kDesignHeight = 433;
inline constexpr int kPanelWidth = 361;
// The design's 242, with rows for the build by size and its field, the copy to a stick, the
// look at the tracks before they are saved and the Options button; the choices stand a little
// closer than the design's.
inline constexpr int kCopyRowHeight = 26;
inline constexpr int kPanelHeight = 311 + kCopyRowHeight;
inline constexpr int kPanelMargin = 8;
inline constexpr int kResultGap = 8;
inline constexpr int kResultMaxWidth = 600;
inline constexpr int kResultLines = 5;  // room kept below the panel for the outcome of a build

inline const QColor kMaroon(0x80, 0x00, 0x00);
inline const QColor kRed(0xFF, 0x00, 0x00);
inline const QColor kYellow(0xFF, 0xFF, 0x00);

void SetBackground(QWidget* widget, const QColor& color);

}  // namespace builder_layout
