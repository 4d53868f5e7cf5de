/*
 * Gives each secondary window a nested event loop for modal use, deferred placement and close
 * hooks. loop_ links showModal to setModalResult, closeEvent and the destructor: any of them ends
 * the wait by exiting that loop. Bounds set before the window has a frame are kept and applied
 * again when it is first activated.
 */
#include "platform/form.hpp"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>

#include "platform/help.hpp"

namespace tarvel::ui {

Form::Form(QWidget* owner) : QWidget(owner, Qt::Window) {
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setContext(Qt::WindowShortcut);
  connect(f1, &QShortcut::activated, this, [this] {
    if (helpContext_ != 0) help().showHelp(helpContext_);
  });
}

Form::~Form() {
  if (loop_) loop_->exit();
}

// The result is reset first so that a value left from an earlier run is not returned. Hiding first
// is needed because Qt applies a new modality only when the window is shown again.
int Form::showModal() {
  modalResult_ = mrNone;
  if (isVisible()) hide();
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  loop_ = &loop;
  QPointer<Form> self(this);
  show();
  loop.exec(QEventLoop::DialogExec);
  // The destructor exits the loop, so a form deleted while it waited is not touched again.
  if (!self) return mrNone;
  loop_ = nullptr;
  hide();
  setWindowModality(Qt::NonModal);
  return modalResult_;
}

void Form::showModeless() {
  show();
  raise();
  activateWindow();
}

void Form::setModalResult(int result) {
  modalResult_ = result;
  // The close goes through closeEvent, where onCloseQuery may refuse it; the loop then keeps
  // running and the result stays set.
  if (result != mrNone && loop_) close();
}

QRect Form::screenArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QSize Form::frameExtra() const {
  if (!isVisible()) return {0, 0};
  return frameGeometry().size() - size();
}

// A hidden window has no frame yet, so it gets the full size now and the call is repeated at
// activation. Example: with a frame 8 pixels wider and 31 taller than the client area, bounds of
// 400 by 300 resize the client to 392 by 269.
void Form::setBounds(int left, int top, int width, int height) {
  if (isVisible())
    pendingBounds_.reset();
  else
    pendingBounds_ = QRect(left, top, width, height);
  move(left, top);
  const QSize extra = frameExtra();
  resize(std::max(0, width - extra.width()), std::max(0, height - extra.height()));
}

void Form::setLeft(int left) { move(left, frameGeometry().top()); }
void Form::setTop(int top) { move(frameGeometry().left(), top); }
void Form::setOuterWidth(int width) {
  resize(std::max(0, width - frameExtra().width()), height());
}
void Form::setOuterHeight(int height) {
  resize(width(), std::max(0, height - frameExtra().height()));
}

bool Form::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    if (pendingBounds_) {
      const QRect wanted = *pendingBounds_;
      setBounds(wanted.left(), wanted.top(), wanted.width(), wanted.height());
    }
    onActivate();
    emit activated();
  }
  return QWidget::event(event);
}

void Form::setCancelButton(QAbstractButton* button) { cancelButton_ = button; }

void Form::keyPressEvent(QKeyEvent* event) {
  // Reached by the keys the focused control leaves alone.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && cancelButton_ &&
      cancelButton_->isEnabled()) {
    cancelButton_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Form::closeEvent(QCloseEvent* event) {
  if (!onCloseQuery()) {
    event->ignore();
    return;
  }
  onClose();
  emit closing();
  event->accept();
  if (loop_) loop_->exit();
}

}  // namespace tarvel::ui
