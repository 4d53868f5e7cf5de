#include "platform/look.hpp"

namespace tarvel::ui {

QColor winColor(unsigned int value) {
  // Red is the low byte, so 0x0000FF gives pure red and 0xFF0000 pure blue; the top byte is
  // ignored.
  return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

unsigned int toWinColor(const QColor& colour) {
  return unsigned(colour.red()) | (unsigned(colour.green()) << 8) |
         (unsigned(colour.blue()) << 16);
}

QStringList sansFamilies() {
  return {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
          QStringLiteral("Sans Serif")};
}

QFont pixelFont(const QString& family, int pixels, bool bold) {
  QFont font;
  font.setFamilies(QStringList{family} + sansFamilies());
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QFont screenFont() {
  QFont font;
  font.setFamilies(sansFamilies());
  font.setPointSize(8);
  return font;
}

}  // namespace tarvel::ui
