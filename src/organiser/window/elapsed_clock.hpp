// A small analogue clock that shows the time elapsed since it was started
// (hours, minutes and a second hand), painted by itself.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace tarvel::organiser {

class ElapsedClock : public QWidget {
  Q_OBJECT

 public:
  explicit ElapsedClock(QWidget* parent = nullptr);

  void start();  // from zero
  void stop();   // the hands stay where they are
  bool running() const { return timer_.isActive(); }
  // Seconds shown.
  qint64 elapsedSeconds() const;

  QSize sizeHint() const override { return {100, 100}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QElapsedTimer elapsed_;
  QTimer timer_;
  qint64 stoppedAt_ = 0;
};

}  // namespace tarvel::organiser
