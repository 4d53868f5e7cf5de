/*
 * Paints a push button whose caption word-wraps: the style draws the button with no text, then the
 * caption is drawn centred and wrapped inside the contents rectangle.
 */
#include "app/wrap_button.hpp"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace tarvel::app {

void WrapButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  // Without clearing it, the style would also draw the caption on a single line under the wrapped
  // copy.
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  painter.drawItemText(area.adjusted(2, 0, -2, 0),
                       Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, palette(),
                       isEnabled(), caption, QPalette::ButtonText);
}

}  // namespace tarvel::app
