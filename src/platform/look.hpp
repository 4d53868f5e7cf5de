// The program's colours and fonts.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

namespace tarvel::ui {

// A Windows colour value 0x00BBGGRR (as the screens give them, e.g. 16744576).
QColor winColor(unsigned int value);
unsigned int toWinColor(const QColor& colour);

// Data-entry screens.
inline const QColor kGridBackground{255, 255, 164};
inline const QColor kGridAlternate{255, 255, 193};
inline const QColor kGridTitle{181, 211, 221};    // grid titles and side panels
inline const QColor kHelpTextBackground{255, 255, 128};
// The border between a grid's fixed columns and the ones that scroll.
inline const QColor kEdgeColour{110, 140, 160};

// Gradient of the main window and the bands of the screens.
inline constexpr unsigned int kGradientFrom = 16744576;
inline constexpr unsigned int kGradientTo = 12639424;

// The families that stand in for the design fonts, best first: Liberation
// Sans has Arial's metrics, so texts take the widths the screens and reports
// were laid out for; DejaVu Sans (wider) is the fallback where it is missing.
QStringList sansFamilies();
// A font by its design family, or the stand-ins where it is missing; sizes in
// pixels.
QFont pixelFont(const QString& family, int pixels, bool bold = false);
// The screens' font: 8 points of the stand-ins.
QFont screenFont();

}  // namespace tarvel::ui
