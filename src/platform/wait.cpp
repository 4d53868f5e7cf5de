/*
 * Gives feedback during long synchronous work. HourglassCursor sets the wait cursor for as long as
 * it lives, and WaitWindow is a small titled dialog with a maroon label on a gradient panel.
 * Because the caller keeps the event loop busy, setText and showNow paint at once instead of
 * waiting for the loop.
 */
#include "platform/wait.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/gradient_panel.hpp"
#include "platform/look.hpp"

namespace tarvel::ui {

HourglassCursor::HourglassCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
// Qt keeps override cursors on a stack, so nested instances are restored in turn.
HourglassCursor::~HourglassCursor() { QApplication::restoreOverrideCursor(); }

WaitWindow::WaitWindow(QWidget* owner, const QString& text)
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setWindowTitle(QStringLiteral("Un momento, por favor"));
  setFixedSize(237, 51);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new GradientPanel(this, kGradientFrom, kGradientTo);
  layout->addWidget(panel);
  auto* inner = new QVBoxLayout(panel);
  label_ = new QLabel(text, panel);
  label_->setAlignment(Qt::AlignCenter);
  label_->setFont(pixelFont(QStringLiteral("Arial"), 13));
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText, QColor(128, 0, 0));  // maroon
  label_->setPalette(pal);
  inner->addWidget(label_);
}

void WaitWindow::setText(const QString& text) {
  label_->setText(text);
  if (isVisible()) label_->repaint();
}

QString WaitWindow::text() const { return label_->text(); }

WaitWindow* WaitWindow::shown() {
  // Returns the first visible WaitWindow among the top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* wait = qobject_cast<WaitWindow*>(w); wait && wait->isVisible()) return wait;
  return nullptr;
}

void WaitWindow::showNow() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->geometry();
    // The window is centred on the full geometry of the primary screen; with no primary screen it
    // shows where it already is.
    move(area.center() - rect().center());
  }
  show();
  raise();
  repaint();
}

}  // namespace tarvel::ui
