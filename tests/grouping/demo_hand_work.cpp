// Shows the types screen's move dialog and its two editors on the example
// data (course MESO1, some students already moved into groups) and saves
// pictures of the whole screen:
//   demo_hand_work <example data folder> <scratch folder> <picture prefix>
// Used to look at the windows under a virtual X server; not a test.
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "data/tableset.hpp"
#include "grouping/moves.hpp"
#include "grouping/ui/editipgrup2.hpp"
#include "grouping/ui/editipos2.hpp"
#include "grouping/ui/tipos.hpp"
#include "grouping/ui/trasladar.hpp"
#include "platform/application.hpp"
#include "platform/report_view.hpp"
#include "runner.hpp"

namespace g = tarvel::grouping;

namespace {

// Path prefix of every picture, set in main before the first shot.
QString prefix;

// Pending events are processed first so the latest paint is on screen; window id 0 grabs the whole
// screen.
void shoot(const char* name) {
  QApplication::processEvents();
  QGuiApplication::primaryScreen()->grabWindow(0).save(prefix + "-" + name + ".png");
}

// Polls every 20 ms for an active modal widget of type T and hands it to fn once; the timer has no
// parent and deletes itself then, and goes on polling if no such widget appears.
template <class T>
void whenModal(std::function<void(T*)> fn) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      fn(w);
    }
  });
  timer->start();
}

// Shoots the window a moment after it shows, then runs `close`.
template <class T>
void shootThenClose(const char* name, std::function<void(T*)> before, std::function<void(T*)> close) {
  // `before` runs as soon as the dialog is found; the shot comes 400 ms later, then `close`.
  whenModal<T>([=](T* w) {
    if (before) before(w);
    QTimer::singleShot(400, [=] {
      shoot(name);
      close(w);
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Exit 2 when the three arguments are missing.
  if (argc < 4) return 2;
  tarvel::ui::Application app(argc, argv);
  tarvel::ui::installSpanish(app);
  const std::filesystem::path folder = argv[2];
  // The scratch folder is wiped and refilled from the example data, so the example itself is never
  // touched.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  g::run::copyDataFolder(argv[1], folder);
  prefix = QString::fromLocal8Bit(argv[3]);

  tarvel::data::SharedState state;
  tarvel::data::pointConnectionAt(state.Database, folder.string() + "/");
  state.CourseTurno = "M";
  state.CourseNivel = "ESO";
  state.CourseCurso = "1";
  state.CourseTnc = "MESO1";

  auto* screen = new g::ui::TTiposForm(nullptr, state);
  screen->show();
  g::TypesLogic& logic = screen->logic();
  // The recount is answered Yes without a dialog.
  logic.RecountTypes([] { return g::RecountAnswer::Yes; });
  logic.RefreshChain();
  auto fixed = [](int count, const char* group) {
    return [=](const g::MoveRequest&) { return g::MoveAnswer{true, count, group}; };
  };
  // Moves are made with fixed answers in place of the move dialog: 10 for group A from type 10001,
  // 6 for group B from type 10000.
  g::BAbajoClick(logic, g::FocusedLine{10001, false, {}, {}, {}}, fixed(10, "A"));
  g::BAbajoClick(logic, g::FocusedLine{10000, true, {}, {}, {}}, fixed(6, "B"));
  screen->RefreshChain();

  // The 600 ms let the screen show before anything is shot.
  QTimer::singleShot(600, [&] {
    shoot("screen");
    // Each watcher is set up before the click that opens its dialog, because the click returns
    // only once that modal dialog is closed.
    shootThenClose<g::ui::TTrasladarForm>(
        "move-down", [](auto* d) { d->EdGrupo()->setText("C"); }, [](auto* d) { d->BCancelar()->click(); });
    screen->ODBRVTipos()->focusGroup(screen->ODBRVTipos()->fieldText(0, "ASIGSCU"));
    screen->ODBRVTiposEnter();
    screen->BTrasladarAbajo()->click();

    shootThenClose<g::ui::TTrasladarForm>("move-up", nullptr, [](auto* d) { d->BCancelar()->click(); });
    screen->ODBRVTipGrup()->focusRow(0);
    screen->ODBRVTipGrupEnter();
    screen->BTrasladarArriba()->click();

    // The group editor is shot twice: as it opens, then 300 ms after its first group choice is
    // picked.
    shootThenClose<g::ui::TEdiTipGrupForm2>("group-editor", nullptr, [](auto* e) {
      e->CBGrupos()->setCurrentIndex(0);
      QTimer::singleShot(300, [e] {
        shoot("group-editor-all");
        e->close();
      });
    });
    screen->ODBRVTipGrup()->focusGroup("A");
    screen->BEditarTipGrup()->click();

    shootThenClose<g::ui::TEdiTiposForm2>("type-editor", nullptr, [](auto* e) { e->close(); });
    screen->ODBRVTipos()->focusRow(0);
    screen->BEditarTipos()->click();

    shoot("screen-after");
    screen->close();
    // Ends app.exec() once the last window has been shot.
    app.quit();
  });
  return app.exec();
}
