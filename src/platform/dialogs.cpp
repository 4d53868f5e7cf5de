#include "platform/dialogs.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>

#include "platform/wait.hpp"

namespace tarvel::ui {

namespace {

DialogService* g_service = nullptr;
QPointer<QWidget> g_owner;

QString programTitle() {
  QString title = QApplication::applicationDisplayName();
  return title.isEmpty() ? QStringLiteral("Tarvel") : title;
}

// A wait window belongs to the main window, which stays on top; a question
// asked during its work would come up under it if owned by another window.
QWidget* dialogParent() {
  if (WaitWindow* wait = WaitWindow::shown()) return wait;
  if (g_owner && g_owner->isVisible()) return g_owner->window();
  return QApplication::activeWindow();
}

}  // namespace

DialogOwner::DialogOwner(QWidget* window) : previous_(g_owner) { g_owner = window; }

DialogOwner::~DialogOwner() { g_owner = previous_; }

DialogService& dialogs() {
  static QtDialogService fallback;
  return g_service ? *g_service : fallback;
}

DialogService* setDialogs(DialogService* service) {
  DialogService* previous = g_service;
  g_service = service;
  return previous;
}

// ---------------------------------------------------------------------------

namespace {

// A short message makes a box narrower than its title, which the window
// manager then cuts ("T… l" for the program's name): a row as wide as the
// title keeps the box from shrinking below it.
void keepTitleWhole(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  const QMargins m = grid->contentsMargins();
  const int width = inputWidthFor(box.windowTitle()) - m.left() - m.right();
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                grid->columnCount());
}

}  // namespace

void QtDialogService::showMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, programTitle(), text, QMessageBox::Ok, dialogParent());
  keepTitleWhole(box);
  box.exec();
}

Answer QtDialogService::messageBox(const QString& text, Buttons buttons, Icon icon,
                                   const QString& caption) {
  QMessageBox::Icon qicon = QMessageBox::NoIcon;
  switch (icon) {
    case Icon::None: qicon = QMessageBox::NoIcon; break;
    case Icon::Exclamation: qicon = QMessageBox::Warning; break;
    case Icon::Information: qicon = QMessageBox::Information; break;
    case Icon::Question: qicon = QMessageBox::Question; break;
  }
  QMessageBox::StandardButtons set = QMessageBox::Ok;
  QMessageBox::StandardButton escape = QMessageBox::Ok;
  switch (buttons) {
    case Buttons::Ok: break;
    case Buttons::OkCancel:
      set = QMessageBox::Ok | QMessageBox::Cancel;
      escape = QMessageBox::Cancel;
      break;
    case Buttons::YesNoCancel:
      set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      escape = QMessageBox::Cancel;
      break;
  }
  QMessageBox box(qicon, caption, text, set, dialogParent());
  keepTitleWhole(box);
  box.setEscapeButton(escape);
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
  }
}

QString QtDialogService::inputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText) {
  QString value = defaultText;
  return inputQuery(caption, prompt, value) ? value : defaultText;
}

bool QtDialogService::inputQuery(const QString& caption, const QString& prompt,
                                 QString& value) {
  QInputDialog box(dialogParent());
  box.setWindowTitle(caption);
  box.setLabelText(prompt);
  box.setTextValue(value);
  // The box takes its size from its layout: its line editor sets the width.
  if (auto* edit = box.findChild<QLineEdit*>()) {
    const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
    edit->setMinimumWidth(inputWidthFor(caption) - margins.left() - margins.right());
  }
  if (box.exec() != QDialog::Accepted) return false;
  value = box.textValue();
  return true;
}

int inputWidthFor(const QString& caption) {
  // The title bar shows the caption in a bold face beside its buttons; a box
  // narrower than that would have the window manager cut the caption. Window
  // managers draw titles larger than the screens' small font, so the caption
  // is measured at no less than 10 points.
  QFont bold = QApplication::font();
  bold.setBold(true);
  if (bold.pointSizeF() > 0 && bold.pointSizeF() < 10) bold.setPointSizeF(10);
  constexpr int kTitleButtons = 120;
  return QFontMetrics(bold).horizontalAdvance(caption) + kTitleButtons;
}

// ---------------------------------------------------------------------------

ScriptedDialogs::ScriptedDialogs() : previous_(setDialogs(this)) {}

ScriptedDialogs::~ScriptedDialogs() {
  if (g_service == this) setDialogs(previous_);
}

void ScriptedDialogs::answer(Answer a) { queue_.push_back({a, {}}); }
void ScriptedDialogs::answerInput(const QString& text) { queue_.push_back({Answer::Ok, text}); }
void ScriptedDialogs::cancelInput() { queue_.push_back({Answer::Cancel, {}}); }

QStringList ScriptedDialogs::texts() const {
  QStringList out;
  for (const Shown& s : log_) out << s.text;
  return out;
}

bool ScriptedDialogs::take(Scripted& out) {
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void ScriptedDialogs::showMessage(const QString& text) {
  log_.push_back({Kind::Message, programTitle(), text, Buttons::Ok, Icon::None, Answer::Ok, {}});
}

Answer ScriptedDialogs::messageBox(const QString& text, Buttons buttons, Icon icon,
                                   const QString& caption) {
  Shown entry{Kind::Box, caption, text, buttons, icon, Answer::Ok, {}};
  if (buttons != Buttons::Ok) {
    Scripted s;
    if (take(s)) {
      entry.answer = s.answer;
    } else {
      entry.answer = Answer::Cancel;
      entry.unanswered = true;
    }
  }
  log_.push_back(entry);
  return entry.answer;
}

QString ScriptedDialogs::inputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText) {
  QString value = defaultText;
  bool ok = inputQuery(caption, prompt, value);
  log_.back().kind = Kind::InputBox;
  return ok ? value : defaultText;
}

bool ScriptedDialogs::inputQuery(const QString& caption, const QString& prompt,
                                 QString& value) {
  Shown entry{Kind::InputQuery, caption, prompt, Buttons::OkCancel, Icon::None, Answer::Cancel,
              value};
  Scripted s;
  if (!take(s)) {
    entry.unanswered = true;
  } else if (s.answer == Answer::Ok) {
    entry.answer = Answer::Ok;
    entry.input = s.text;
    value = s.text;
  }
  log_.push_back(entry);
  return entry.answer == Answer::Ok;
}

}  // namespace tarvel::ui
