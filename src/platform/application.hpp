// The application object and the program-wide error display: an error that
// handler code does not catch is shown in the "Atención" box with its own
// message, and the program goes on with the next event.
#pragma once

#include <QApplication>

#include <exception>
#include <utility>

namespace tarvel::ui {

// Shows the message of `error` (a dbase::DbError or any other exception) in
// the "Atención" box through the dialog service.
void showError(const std::exception& error);
// The same for the exception being handled now (inside a catch block);
// anything that is not a std::exception is shown as a generic failure.
void showCurrentError();

// Runs handler code; an exception it throws is shown by showError() and goes
// no further. Returns true when the code ran to its end.
template <class F>
bool guarded(F&& code) {
  try {
    std::forward<F>(code)();
    return true;
  } catch (...) {
    showCurrentError();
    return false;
  }
}

// Loads Qt's Spanish translations (the standard buttons of the message boxes)
// from Qt's translations folder and makes Spanish the locale for numbers.
// Returns false when the translation file could not be loaded.
bool installSpanish(QCoreApplication& app);

// The application object: an exception that escapes an event handler is shown
// and the event loop goes on.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tarvel::ui
