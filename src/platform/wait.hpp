// Feedback during long work: the hourglass cursor and the wait window.
#pragma once

#include <QWidget>

class QLabel;

namespace tarvel::ui {

// The hourglass cursor over the whole program while it lives.
class HourglassCursor {
 public:
  HourglassCursor();
  ~HourglassCursor();
  HourglassCursor(const HourglassCursor&) = delete;
  HourglassCursor& operator=(const HourglassCursor&) = delete;
};

// The small window "Un momento, por favor" with one line of text, centred on
// the screen.
class WaitWindow : public QWidget {
  Q_OBJECT

 public:
  explicit WaitWindow(QWidget* owner = nullptr, const QString& text = {});
  // Changes the text and paints it at once (the caller is busy and does not
  // return to the event loop).
  void setText(const QString& text);
  QString text() const;
  // Shows the window centred on the screen and painted.
  void showNow();

  // The wait window on the screen now, if any: a question asked during its
  // work stands over it (dialogs.hpp).
  static WaitWindow* shown();

 private:
  QLabel* label_;
};

}  // namespace tarvel::ui
