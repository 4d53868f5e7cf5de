/*
 * Paints an analogue clock of the time since start(): a one-second timer triggers repaints, and
 * paintEvent reads elapsedSeconds(), which comes from the running QElapsedTimer or, after stop(),
 * from the seconds frozen then.
 */
#include "organiser/window/elapsed_clock.hpp"

#include <QPainter>
#include <QtMath>

namespace tarvel::organiser {

ElapsedClock::ElapsedClock(QWidget* parent) : QWidget(parent) {
  // The hands move once a second; nothing finer is shown.
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ElapsedClock::start() {
  elapsed_.start();
  stoppedAt_ = 0;
  timer_.start();
  update();
}

void ElapsedClock::stop() {
  // A second stop() keeps the value frozen by the first.
  if (!timer_.isActive()) return;
  stoppedAt_ = elapsed_.elapsed() / 1000;
  timer_.stop();
  update();
}

qint64 ElapsedClock::elapsedSeconds() const {
  if (timer_.isActive()) return elapsed_.elapsed() / 1000;
  return stoppedAt_;
}

void ElapsedClock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int side = qMin(width(), height());
  p.translate(width() / 2.0, height() / 2.0);
  // Drawing happens in a 200-unit square centred on the widget, so the face of radius 95 fits any
  // size.
  p.scale(side / 200.0, side / 200.0);

  p.setPen(QPen(QColor(40, 40, 60), 3));
  p.setBrush(QColor(250, 250, 240));
  p.drawEllipse(QPointF(0, 0), 95, 95);

  for (int i = 0; i < 60; ++i) {
    const bool hour = i % 5 == 0;
    p.setPen(QPen(QColor(40, 40, 60), hour ? 4 : 1.5));
    p.drawLine(QPointF(0, hour ? -76 : -84), QPointF(0, -90));
    // Sixty turns of 6 degrees bring the painter back to its start before the hands are drawn.
    p.rotate(6.0);
  }

  const qint64 s = elapsedSeconds();
  auto hand = [&p](double degrees, double length, double width, const QColor& colour) {
    p.save();
    p.rotate(degrees);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, 12), QPointF(0, -length));
    p.restore();
  };
  // The hour hand turns 30 degrees an hour plus 0.5 a minute: at s = 5400 it stands at 30 + 15 =
  // 45 degrees.
  hand(30.0 * ((s / 3600) % 12) + 0.5 * ((s / 60) % 60), 50, 7, QColor(30, 30, 80));
  hand(6.0 * ((s / 60) % 60) + 0.1 * (s % 60), 74, 5, QColor(30, 30, 80));
  hand(6.0 * (s % 60), 82, 2, QColor(200, 30, 30));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 30, 30));
  p.drawEllipse(QPointF(0, 0), 5, 5);
}

}  // namespace tarvel::organiser
