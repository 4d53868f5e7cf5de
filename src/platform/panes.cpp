/*
 * Provides a two-pane splitter that remembers the first pane's size in pixels and applies it again
 * when shown, plus a read-only help text on a coloured background.
 */
#include "platform/panes.hpp"

#include <QShowEvent>

#include "platform/look.hpp"

namespace tarvel::ui {

TwoPaneSplitter::TwoPaneSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
  setChildrenCollapsible(false);
  setHandleWidth(5);
}

void TwoPaneSplitter::setPanes(QWidget* first, QWidget* second) {
  while (count() > 0) delete widget(0);
  addWidget(first ? first : new QWidget);
  addWidget(second ? second : new QWidget);
  // Only the second pane grows or shrinks when the splitter is resized.
  setStretchFactor(0, 0);
  setStretchFactor(1, 1);
  if (position_ >= 0) setPosition(position_);
}

void TwoPaneSplitter::setPosition(int pixels) {
  position_ = pixels;
  if (count() < 2) return;
  // The second pane gets what is left after the first pane and the handle, at least 1 pixel: 800
  // pixels wide with 300 requested gives 300 and 495.
  const int total = orientation() == Qt::Horizontal ? width() : height();
  setSizes({pixels, std::max(1, total - pixels - handleWidth())});
}

int TwoPaneSplitter::position() const {
  const QList<int> s = sizes();
  // With no panes yet, this returns the last requested position.
  return s.isEmpty() ? position_ : s.front();
}

void TwoPaneSplitter::showEvent(QShowEvent* event) {
  QSplitter::showEvent(event);
  // Sizes given before the window had its size are applied again now.
  if (position_ >= 0 && !event->spontaneous()) setPosition(position_);
}

HelpText::HelpText(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setFocusPolicy(Qt::NoFocus);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setBackground(kHelpTextBackground);
}

void HelpText::setBackground(const QColor& colour) {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, colour);
  pal.setColor(QPalette::Text, Qt::black);
  setPalette(pal);
}

}  // namespace tarvel::ui
