// A push button whose caption wraps onto as many lines as its width needs
// (the data folder dialog's buttons are narrower than their captions).
#pragma once

#include <QPushButton>

namespace tarvel::app {

class WrapButton : public QPushButton {
  Q_OBJECT

 public:
  explicit WrapButton(QWidget* parent = nullptr) : QPushButton(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarvel::app
