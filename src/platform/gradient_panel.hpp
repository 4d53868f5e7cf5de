// A panel painted with a vertical gradient, on which other controls stand.
#pragma once

#include <QColor>
#include <QWidget>

namespace tarvel::ui {

class GradientPanel : public QWidget {
  Q_OBJECT

 public:
  // Colours as Windows colour values (0x00BBGGRR), top colour first.
  explicit GradientPanel(QWidget* parent = nullptr, unsigned int fromColour = 16744576,
                         unsigned int toColour = 12639424);
  void setColours(unsigned int fromColour, unsigned int toColour);
  QColor fromColour() const { return from_; }
  QColor toColour() const { return to_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor from_;
  QColor to_;
};

}  // namespace tarvel::ui
