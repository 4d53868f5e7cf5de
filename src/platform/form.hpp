// The base of every window of the program but the main window: a separate
// window owned by another (it goes when its owner goes), shown modally or
// modelessly, with a help context that F1 opens, placement in pixels and
// activation and closing hooks.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QEventLoop;

namespace tarvel::ui {

// Results of a modal form (the values the program compares against).
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(QWidget* owner = nullptr);
  ~Form() override;

  // Shows the form and waits, with the other windows blocked, until it
  // closes; returns its modal result (mrNone when closed by other means).
  int showModal();
  void showModeless();
  bool isShownModal() const { return loop_ != nullptr; }

  // Setting a result other than mrNone closes a modal form.
  void setModalResult(int result);
  int modalResult() const { return modalResult_; }

  // Asks the window whether it may close now (what a close would run first);
  // false keeps it open.
  bool closeQuery() { return onCloseQuery(); }

  // The button Esc presses, as a dialog's Cancel button; none by default.
  void setCancelButton(QAbstractButton* button);

  void setHelpContext(int context) { helpContext_ = context; }
  int helpContext() const { return helpContext_; }

  // Placement of the outer window (frame included, as the screens give it),
  // in pixels on the screen. A window not shown yet has no frame to measure:
  // it is placed again when it first becomes active, framed by then.
  void setBounds(int left, int top, int width, int height);
  void setLeft(int left);
  void setTop(int top);
  void setOuterWidth(int width);
  void setOuterHeight(int height);
  QRect bounds() const { return frameGeometry(); }
  // The available screen area the forms are placed on.
  static QRect screenArea();

 signals:
  void activated();
  void closing();

 protected:
  // Runs every time the window becomes the active window.
  virtual void onActivate() {}
  // Runs before every close, by code or by the user; false refuses it and
  // the window stays open.
  virtual bool onCloseQuery() { return true; }
  // Runs when the window closes (by code or by the user), before it hides.
  virtual void onClose() {}

  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QSize frameExtra() const;

  std::optional<QRect> pendingBounds_;
  int helpContext_ = 0;
  int modalResult_ = mrNone;
  QEventLoop* loop_ = nullptr;
  QPointer<QAbstractButton> cancelButton_;
};

}  // namespace tarvel::ui
