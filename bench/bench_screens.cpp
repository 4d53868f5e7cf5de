// Opening the students screen and the subjects-of-the-course screen on one
// course of a students table ten times its size, to the first painted grid.
// Both renumber or rebuild from every student of the course when they open,
// so their cost grows with the course, not with the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

#include "data/shared_state.hpp"
#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "platform/data_grid.hpp"
#include "screens/alumnos.hpp"
#include "screens/asigcur.hpp"

namespace {

using tarvel::data::SharedState;
using tarvel::dbase::Table;

constexpr int kCourses = 10;

// A data folder whose students table holds kCourses courses of `perCourse`
// students each; the course looked at is the fourth. Every student takes
// three common subjects and three of nine optional ones.
struct Folder {
  QTemporaryDir dir;
  SharedState state;

  explicit Folder(int perCourse) {
    const std::string path = dir.path().toStdString() + "/";
    tarvel::data::pointConnectionAt(state.Database, path);
    tarvel::data::createTables(state.Database, path);
    state.DataFolder = state.DataName = path;
    state.CourseTnc = tnc(3);
    Table cursos(&state.Database);
    cursos.setTableName("cursos");
    cursos.open();
    Table alum(&state.Database);
    alum.setTableName("alum");
    alum.open();
    for (int c = 0; c < kCourses; ++c) {
      cursos.append();
      cursos.field("TURNO").setString("M");
      cursos.field("NIVEL").setString("ESO");
      cursos.field("CURSO").setString(std::to_string(c));
      cursos.field("TNC").setString(tnc(c));
      cursos.field("NGRUP").setInteger(8);
      cursos.post();
      for (int i = 0; i < perCourse; ++i) {
        alum.append();
        alum.field("N").setInteger(i + 1);
        alum.field("EXPED").setString(std::to_string(100000 + c * perCourse + i));
        // Names in an order other than the records'.
        alum.field("NOMBRE").setString("Alumno " + std::to_string((i * 7919) % perCourse));
        alum.field("TNC").setString(tnc(c));
        const char* common[] = {"LEN", "MAT", "ING"};
        for (int k = 0; k < 3; ++k) alum.field(tarvel::data::asigField(k + 1)).setString(common[k]);
        for (int k = 0; k < 3; ++k)
          alum.field(tarvel::data::asigField(k + 4)).setString("OP" + std::to_string((i + k * 3) % 9));
        alum.post();
      }
    }
  }
  static std::string tnc(int c) { return "MESO" + std::to_string(c); }
};

template <class Screen>
void openAndPaint(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto screen = std::make_unique<Screen>(nullptr, folder.state);
    screen->resize(1280, 715);
    screen->show();
    benchmark::DoNotOptimize(screen->grab());
    state.PauseTiming();
    screen->close();
    screen.reset();
    state.ResumeTiming();
  }
}

void BM_OpenStudentsScreen(benchmark::State& state) {
  openAndPaint<tarvel::screens::TAlumForm>(state);
}
BENCHMARK(BM_OpenStudentsScreen)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_OpenCourseSubjectsScreen(benchmark::State& state) {
  openAndPaint<tarvel::screens::TAsigCurForm>(state);
}
BENCHMARK(BM_OpenCourseSubjectsScreen)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
