// The program's colours and fonts.
#pragma once

#include <QColor>
#include <QFont>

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

// A font by its design family with a fallback that exists here; sizes in pixels.
QFont pixelFont(const QString& family, int pixels, bool bold = false);
// The data-entry screens' font ("MS Sans Serif", 8 points, or its stand-in).
QFont screenFont();

}  // namespace tarvel::ui
