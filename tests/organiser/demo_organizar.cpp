// Shows the organiser's window on a generated course and saves pictures of
// the whole screen when the window is ready, in the middle of a "&Todos"
// run and when the run has finished:
//   demo_organizar <scratch folder> <picture prefix> [students]
// Used to look at the window under a virtual X server; not a test.
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <filesystem>

#include "course_gen.hpp"
#include "json_io.hpp"
#include "organiser/window/organizar.hpp"
#include "platform/application.hpp"
#include "tables_fixture.hpp"

namespace org = tarvel::organiser;

namespace {

void shoot(const QString& path) {
  QApplication::processEvents();
  QGuiApplication::primaryScreen()->grabWindow(0).save(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  tarvel::ui::Application app(argc, argv);
  tarvel::ui::installSpanish(app);
  const std::string folder = std::string(argv[1]) + "/";
  const QString prefix = QString::fromLocal8Bit(argv[2]);
  const int students = argc > 3 ? std::atoi(argv[3]) : 600;

  std::filesystem::create_directories(folder);
  orgtest::CourseShape shape;
  shape.students = students;
  shape.groups = std::max(2, students / 30);
  shape.blocks = 3;
  shape.try_optimal = true;
  shape.roomy = true;
  const org::Input in = org::json_io::readInput(orgtest::generate_course(5, shape));

  tarvel::data::SharedState state;
  tarvel::data::pointConnectionAt(state.Database, folder);
  tarvel::data::createTables(state.Database, folder);
  orgtables::CourseKey key;
  orgtables::writeCourse(state.Database, key, in);
  state.CourseTurno = key.turno;
  state.CourseNivel = key.nivel;
  state.CourseCurso = key.curso;
  state.CourseTnc = key.tnc();

  QTimer::singleShot(800, [&] {
    org::TFormOrganizar* w = org::FormOrganizar;
    if (!w) return;
    w->CBOptimos()->setChecked(true);
    shoot(prefix + "-ready.png");
    QTimer during;
    during.setSingleShot(true);
    during.setInterval(700);
    QObject::connect(&during, &QTimer::timeout, [&] { shoot(prefix + "-running.png"); });
    during.start();
    w->BOrganizarTodos()->click();
    QTimer::singleShot(300, [w, prefix] {
      shoot(prefix + "-finished.png");
      w->BSalir()->click();
    });
  });
  org::TypesScreenLists lists;
  lists.nonCommonSubjects = in.nonCommonSubjects;
  lists.countedOptionalSubjects = in.countedOptionalSubjects;
  org::RunOrganizer(nullptr, state, lists, false);
  return 0;
}
