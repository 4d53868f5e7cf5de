/*
 * Keeps the process-wide help service in g_help, with a HelpWindowService as the fallback. setHelp
 * swaps the pointer and returns the old one so callers can restore it. HelpWindowService builds
 * its dialog once, reuses it, and centres it on the primary screen whenever it is not already
 * visible.
 */
#include "platform/help.hpp"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace tarvel::ui {

namespace {
HelpService* g_help = nullptr;
}

// The fallback is a function-local static, built on the first call.
HelpService& help() {
  static HelpWindowService fallback;
  return g_help ? *g_help : fallback;
}

HelpService* setHelp(HelpService* service) {
  HelpService* previous = g_help;
  g_help = service;
  return previous;
}

HelpWindowService::~HelpWindowService() {
  // The fallback service outlives the application object; its window cannot.
  if (QCoreApplication::instance()) delete window_.data();
}

void HelpWindowService::showHelp(int context) {
  // Closing only hides the dialog (WA_DeleteOnClose off), so later calls reuse it. If it is
  // destroyed, the QPointer becomes null and the dialog is built again.
  if (!window_) {
    window_ = new QDialog(QApplication::activeWindow(), Qt::Window);
    window_->setWindowTitle(QStringLiteral("Ayuda"));
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window_);
    label_ = new QLabel(window_);
    label_->setTextFormat(Qt::RichText);
    label_->setWordWrap(true);
    layout->addWidget(label_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window_);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window_.data(), &QDialog::close);
    layout->addWidget(buttons);
    window_->resize(340, 140);
  }
  label_->setText(QStringLiteral("<p><b>%1</b></p><p>Tema de ayuda número %2.</p>")
                      .arg(kHelpFile.toHtmlEscaped())
                      .arg(context));
  // In the middle of the screen, whichever window asked: placed over the
  // window that asked, help asked from the bar would sit under the bar.
  if (!window_->isVisible()) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, a 1024×768 area is assumed.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect frame(QPoint(), window_->size());
    frame.moveCenter(area.center());
    window_->move(frame.topLeft());
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

RecordingHelp::RecordingHelp() : previous_(setHelp(this)) {}

RecordingHelp::~RecordingHelp() {
  // Restoring the previous service only while this one is still installed leaves in place any
  // service set after it.
  if (g_help == this) setHelp(previous_);
}

}  // namespace tarvel::ui
