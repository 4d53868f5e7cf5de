/*
 * Draws a push button whose outline is a rounded rectangle, or a rectangle with a pointed left or
 * right end. outline() builds that path from the current size and shape. Hit testing and painting
 * both use it, so the clickable area matches what is drawn. Hover state comes from enter and leave
 * events, and paintEvent chooses its colours from the enabled, pressed, hovered and focus states.
 */
#include "platform/shaped_button.hpp"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "platform/look.hpp"

namespace tarvel::ui {

ShapedButton::ShapedButton(const QString& caption, Shape shape, QWidget* parent)
    : QAbstractButton(parent), shape_(shape) {
  setText(caption);
  setFont(pixelFont(QStringLiteral("Arial"), 12, true));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  resize(85, 24);
}

QPainterPath ShapedButton::outline() const {
  // The rectangle is inset by half a pixel so that a 1-pixel stroke falls on pixel centres and
  // stays inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = 5;
  // At the default height of 24 the point is 11 px deep; a button 16 px tall gets 8.
  const qreal tip = std::min(r.height() / 2, qreal(11));  // depth of the arrow point
  QPainterPath path;
  switch (shape_) {
    case Shape::Rounded:
      path.addRoundedRect(r, radius, radius);
      break;
    case Shape::ArrowLeft:
      path.moveTo(r.left(), r.center().y());
      path.lineTo(r.left() + tip, r.top());
      path.lineTo(r.right() - radius, r.top());
      path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
      path.lineTo(r.right(), r.bottom() - radius);
      path.quadTo(r.right(), r.bottom(), r.right() - radius, r.bottom());
      path.lineTo(r.left() + tip, r.bottom());
      path.closeSubpath();
      break;
    case Shape::ArrowRight:
      path.moveTo(r.right(), r.center().y());
      path.lineTo(r.right() - tip, r.bottom());
      path.lineTo(r.left() + radius, r.bottom());
      path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - radius);
      path.lineTo(r.left(), r.top() + radius);
      path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
      path.lineTo(r.right() - tip, r.top());
      path.closeSubpath();
      break;
  }
  return path;
}

// Clicks in the corners cut away by the arrow point do not press the button.
bool ShapedButton::hitButton(const QPoint& pos) const { return outline().contains(pos); }

void ShapedButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ShapedButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ShapedButton::keyPressEvent(QKeyEvent* event) {
  // Desktop buttons answer Enter as well as the space bar when focused.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void ShapedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = outline();

  QColor top(250, 252, 255), bottom(214, 226, 240), border(96, 120, 160);
  // Disabled takes precedence over pressed, and pressed over hovered.
  if (!isEnabled()) {
    top = QColor(240, 240, 240);
    bottom = QColor(222, 222, 222);
    border = QColor(170, 170, 170);
  } else if (isDown()) {
    top = QColor(190, 208, 232);
    bottom = QColor(222, 232, 246);
  } else if (hovered_) {
    top = QColor(255, 255, 255);
    bottom = QColor(196, 216, 242);
    border = QColor(48, 84, 150);
  }
  QLinearGradient fill(0, 0, 0, height());
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.fillPath(path, fill);
  p.setPen(QPen(hasFocus() ? QColor(30, 70, 150) : border, hasFocus() ? 1.6 : 1.0));
  p.drawPath(path);

  // Keep the caption clear of the arrow point.
  QRect textRect = rect();
  const int tip = std::min(height() / 2, 11);
  // At height 24 the caption moves 11/2 + 1 = 6 px away from the point.
  if (shape_ == Shape::ArrowLeft) textRect.setLeft(textRect.left() + tip / 2 + 1);
  if (shape_ == Shape::ArrowRight) textRect.setRight(textRect.right() - tip / 2 - 1);
  // While pressed, the caption drops by one pixel.
  if (isDown()) textRect.translate(0, 1);
  p.setFont(font());
  p.setPen(isEnabled() ? QColor(16, 32, 80) : QColor(150, 150, 150));
  // TextShowMnemonic underlines the letter after an ampersand instead of showing the ampersand.
  style()->drawItemText(&p, textRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                        isEnabled(), text());
}

}  // namespace tarvel::ui
