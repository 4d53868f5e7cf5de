// Pictures of step 24's windows on a real display, for looking at them (not
// a test): the filter dialog with its defaults and the preview of the
// per-group listing, each grabbed from the whole screen.
//   demo-listings DATA_DIR COURSE DIALOG.png PREVIEW.png [PRINT.png]
// With PRINT.png, the print dialog that the preview's print button opens.
#include <QAction>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "data/tableset.hpp"
#include "listings/listasb.hpp"
#include "listings/seleclistado.hpp"
#include "platform/application.hpp"

int main(int argc, char** argv) {
  using namespace tarvel;
  if (argc < 5) return 2;
  QApplication app(argc, argv);
  ui::installSpanish(app);
  auto grab = [](const char* file) {
    QApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(file));
  };

  bool ok = true;
  listings::TSelecListadosForm dialog(nullptr);
  QTimer::singleShot(300, [&] {
    ok = grab(argv[3]) && ok;
    dialog.BitBtn1()->click();
  });
  dialog.showModal();

  data::SharedState state;
  data::pointConnectionAt(state.Database, argv[1]);
  state.CourseTnc = argv[2];
  listings::TListadosbForm listing(nullptr, state, dialog.filter());
  QTimer::singleShot(800, [&] {
    ok = grab(argv[4]) && ok;
    auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!preview) return;
    if (argc > 5) {
      QTimer::singleShot(800, [&] {
        ok = grab(argv[5]) && ok;
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
      });
      const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
      for (QAction* a : preview->findChildren<QAction*>())
        if (a->text() == print) a->trigger();
    }
    preview->reject();
  });
  listing.QR().preview();
  return ok ? 0 : 1;
}
