// Tarvel: organises the students of a course into groups.
#include <QIcon>

#include <memory>

#include "app/controla.hpp"
#include "platform/application.hpp"

int main(int argc, char** argv) {
  tarvel::ui::Application app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tarvel"));
  tarvel::ui::installSpanish(app);
  // Help comes from OSTRELAM7.HLP (platform/help.hpp), by numeric context.

  int result = 0;
  tarvel::ui::guarded([&] {
    auto main = std::make_unique<tarvel::app::TControlaForm>();
    QObject::connect(main.get(), &tarvel::ui::Form::closing, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    main->show();
    app.exec();
  });
  return result;
}
