/*
 * Paints a top-to-bottom gradient between two colours given as Windows colour values.
 */
#include "platform/gradient_panel.hpp"

#include <QLinearGradient>
#include <QPainter>

#include "platform/look.hpp"

namespace tarvel::ui {

GradientPanel::GradientPanel(QWidget* parent, unsigned int fromColour, unsigned int toColour)
    : QWidget(parent) {
  setColours(fromColour, toColour);
}

void GradientPanel::setColours(unsigned int fromColour, unsigned int toColour) {
  from_ = winColor(fromColour);
  to_ = winColor(toColour);
  update();
}

void GradientPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The gradient spans the current height on every paint, so after a resize the two colours still
  // sit at the top and bottom edges.
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, from_);
  gradient.setColorAt(1, to_);
  painter.fillRect(rect(), gradient);
}

}  // namespace tarvel::ui
