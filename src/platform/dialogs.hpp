// Every question and message of the program goes through one DialogService,
// so that tests can answer dialogs by script and check what was shown.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <vector>

namespace tarvel::ui {

// The caption of every message box of the program.
inline const QString kAttention = QStringLiteral("Atención");

enum class Buttons { Ok, OkCancel, YesNoCancel };
enum class Icon { None, Exclamation, Information, Question };
enum class Answer { Ok, Cancel, Yes, No };

class DialogService {
 public:
  virtual ~DialogService() = default;

  // A plain notice with an OK button, captioned with the program's title.
  virtual void showMessage(const QString& text) = 0;
  // A message box captioned "Atención" (or `caption`); returns the button pressed.
  // Closing the box without a button counts as Cancel (Ok for an OK-only box).
  virtual Answer messageBox(const QString& text, Buttons buttons = Buttons::Ok,
                            Icon icon = Icon::None, const QString& caption = kAttention) = 0;
  // Asks for one line of text; returns `defaultText` when the user cancels.
  virtual QString inputBox(const QString& caption, const QString& prompt,
                           const QString& defaultText) = 0;
  // Asks for one line of text in `value`; false (and `value` untouched) on Cancel.
  virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
};

// The service the program uses. Never null: until the application sets one, a
// QtDialogService is used.
DialogService& dialogs();
// Replaces the service (not owned; nullptr restores the default). Returns the
// previous one.
DialogService* setDialogs(DialogService* service);

// While one lives, the program's dialogs stand over `window`, the window
// whose value they speak of, rather than over the active one: closed, they
// hand the keys back to it. None stands over a wait window.
class DialogOwner {
 public:
  explicit DialogOwner(QWidget* window);
  ~DialogOwner();
  DialogOwner(const DialogOwner&) = delete;
  DialogOwner& operator=(const DialogOwner&) = delete;

 private:
  QPointer<QWidget> previous_;
};

// The least width of an input box whose title bar shows `caption` whole.
int inputWidthFor(const QString& caption);

// The real dialogs, on QMessageBox and QInputDialog.
class QtDialogService : public DialogService {
 public:
  void showMessage(const QString& text) override;
  Answer messageBox(const QString& text, Buttons buttons, Icon icon,
                    const QString& caption) override;
  QString inputBox(const QString& caption, const QString& prompt,
                   const QString& defaultText) override;
  bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
};

// Dialogs answered from a queue, for tests. Every dialog shown is logged.
// OK-only boxes and plain messages have nothing to choose and take no answer
// from the queue; questions and inputs take the next one. With the queue
// empty, a question is answered Cancel and an input is cancelled, and the
// entry is marked `unanswered`.
class ScriptedDialogs : public DialogService {
 public:
  enum class Kind { Message, Box, InputBox, InputQuery };

  struct Shown {
    Kind kind;
    QString caption;
    QString text;        // message text, or the prompt of an input
    Buttons buttons;
    Icon icon;
    Answer answer;       // Ok/Cancel for inputs
    QString input;       // the text an input returned
    bool unanswered = false;
  };

  // Installs itself as the program's service; the previous one comes back on
  // destruction.
  ScriptedDialogs();
  ~ScriptedDialogs() override;

  void answer(Answer a);                    // for the next question
  void answerInput(const QString& text);    // OK with this text, for the next input
  void cancelInput();                       // Cancel for the next input

  const std::vector<Shown>& shown() const { return log_; }
  // Texts in the order shown.
  QStringList texts() const;
  const Shown& last() const { return log_.back(); }
  void clear() { log_.clear(); }
  std::size_t pendingAnswers() const { return queue_.size(); }

  void showMessage(const QString& text) override;
  Answer messageBox(const QString& text, Buttons buttons, Icon icon,
                    const QString& caption) override;
  QString inputBox(const QString& caption, const QString& prompt,
                   const QString& defaultText) override;
  bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;

 private:
  struct Scripted {
    Answer answer;
    QString text;
  };
  bool take(Scripted& out);

  std::deque<Scripted> queue_;
  std::vector<Shown> log_;
  DialogService* previous_ = nullptr;
};

}  // namespace tarvel::ui
