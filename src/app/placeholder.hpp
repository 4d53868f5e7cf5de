// The window of a step whose screen is not in the program yet: a plain
// window with the step's title, placed where the step's screen would stand.
#pragma once

#include "platform/form.hpp"

namespace tarvel::app {

class PlaceholderForm : public ui::Form {
  Q_OBJECT

 public:
  PlaceholderForm(QWidget* owner, int step);
  int step() const { return step_; }

 protected:
  void onActivate() override;

 private:
  int step_;
};

}  // namespace tarvel::app
