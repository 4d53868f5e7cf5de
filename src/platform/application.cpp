#include "platform/application.hpp"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/dialogs.hpp"
#include "platform/look.hpp"

namespace tarvel::ui {

void showError(const std::exception& error) {
  dialogs().messageBox(QString::fromUtf8(error.what()), Buttons::Ok, Icon::Exclamation);
}

void showCurrentError() {
  try {
    throw;
  } catch (const std::exception& e) {
    showError(e);
  } catch (...) {
    dialogs().messageBox(QStringLiteral("Error desconocido"), Buttons::Ok, Icon::Exclamation);
  }
}

bool installSpanish(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  auto* translator = new QTranslator(&app);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_es"), folder)) {
    delete translator;
    return false;
  }
  app.installTranslator(translator);
  return true;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // No display name: Qt would append it to every window title ("Atención —
  // Tarvel"), where each window carries exactly its own caption.
  setApplicationName(QStringLiteral("Tarvel"));
  // Message boxes, buttons and lists in the screens' font too, whatever the
  // desktop's default.
  setFont(screenFont());
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    showCurrentError();
    return true;
  }
}

}  // namespace tarvel::ui
