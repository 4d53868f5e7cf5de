// A full "&Todos" run of the automatic organiser from its window, as the
// user makes it: loading from the tables of a data folder, the window, the
// run with the window's refresh, and the save into tipos and tipgrup. The
// same course runs through the engine alone (what organiser-run does, less
// its JSON) and through organiser-run itself; the difference between the
// window's run and the engine's is what the window and the tables add.
// Loading and saving are also timed alone.
//
// Counters: "run_ms", the run alone inside the window (the click on
// "&Todos" until the window shows the end), to set against the engine's
// time; "longest_ms_without_messages", the longest stretch of a run in which
// the window processed no messages (a click on "&Parar" or "&Salir" waits at
// most that long).
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "course_gen.hpp"
#include "json_io.hpp"
#include "organiser/tables.hpp"
#include "organiser/window/organizar.hpp"
#include "tables_fixture.hpp"
#include "tool_runner.hpp"

namespace {

namespace org = tarvel::organiser;
using namespace orgtables;

orgtest::CourseShape shapeFor(int students) {
  orgtest::CourseShape shape;
  shape.students = students;
  shape.groups = students <= 60 ? 2 : students <= 150 ? 5 : students <= 300 ? 10 : 20;
  shape.blocks = students == 150 || students == 300 ? 3 : 2;
  shape.own_limit_percent = 0;
  shape.roomy = true;
  return shape;
}

// The same courses as the engine's benchmark.
nlohmann::json course(int students) {
  return orgtest::generate_course(20261214 + students, shapeFor(students));
}

org::TypesScreenLists listsOf(const org::Input& in) {
  org::TypesScreenLists l;
  l.nonCommonSubjects = in.nonCommonSubjects;
  l.countedOptionalSubjects = in.countedOptionalSubjects;
  return l;
}

void BM_Engine(benchmark::State& state) {
  org::Input in = org::json_io::readInput(course(static_cast<int>(state.range(0))));
  in.mode = org::Mode::Todos;
  org::Callbacks quiet;
  for (auto _ : state) {
    org::Output out = org::runOrganizer(in, quiet);
    benchmark::DoNotOptimize(out);
  }
}

void BM_OrganiserRunTool(benchmark::State& state) {
  const nlohmann::json c = course(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    orgtest::ToolResult r = orgtest::run_tool(ORGANISER_RUN, c);
    if (r.exit_code != 0) state.SkipWithError("organiser-run failed");
  }
}

// A data folder holding the course, with the shared state on it.
struct Folder {
  explicit Folder(int students) : input(org::json_io::readInput(course(students))) {
    writeCourse(f.db, key, input);
    tarvel::data::pointConnectionAt(shared.Database, f.folder());
    shared.CourseTurno = key.turno;
    shared.CourseNivel = key.nivel;
    shared.CourseCurso = key.curso;
    shared.CourseTnc = key.tnc();
  }
  TempDataFolder f;
  CourseKey key;
  org::Input input;
  tarvel::data::SharedState shared;
};

// tipos and tipgrup as they were before any run: every save deletes rows,
// which dBase only marks, so saving again and again into one folder would
// time ever larger files.
void resetMasters(tarvel::dbase::Database& db) {
  for (auto id : {tarvel::data::TableId::Tipos, tarvel::data::TableId::TipGrup}) {
    const auto& layout = tarvel::data::tableLayout(id);
    db.createTable(layout.tableName, layout.fields, layout.indexes);
  }
}

struct WindowRunFigures {
  double longest = 0;
  double runMs = 0;
  int runs = 0;
  long refreshes = 0;
  int unplaced = 0;
};

// One full run from the window: RunOrganizer with "&Todos" pressed as soon
// as the window is up, then "&Salir". False when nothing was saved.
bool windowRun(Folder& folder, const org::TypesScreenLists& lists, WindowRunFigures& fig) {
  double& longest = fig.longest;
  double& runMs = fig.runMs;
  int& runs = fig.runs;
  long& refreshes = fig.refreshes;
  int& unplaced = fig.unplaced;
  {
    // Presses "&Todos" as soon as the window is up, then "&Salir".
    QTimer::singleShot(0, [&] {
      org::TFormOrganizar* w = org::FormOrganizar;
      if (!w) return;
      // The window painted before the click, as the user sees it.
      QApplication::processEvents();
      // A timer of 1 ms fires only when the run lets the window process
      // its messages: the gaps between its firings are the window's
      // deafness.
      QTimer probe;
      probe.setInterval(1);
      QElapsedTimer since;
      since.start();
      QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(since.nsecsElapsed()) / 1e6);
        since.restart();
      });
      probe.start();
      QElapsedTimer run;
      run.start();
      w->BOrganizarTodos()->click();
      runMs += static_cast<double>(run.nsecsElapsed()) / 1e6;
      ++runs;
      longest = std::max(longest, static_cast<double>(since.nsecsElapsed()) / 1e6);
      probe.stop();
      refreshes = w->refreshCalls();
      unplaced = w->result().unplaced.value_or(-1);
      w->BSalir()->click();
    });
    return org::RunOrganizer(nullptr, folder.shared, lists, false);
  }
}

void BM_WindowFullRun(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  const org::TypesScreenLists lists = listsOf(folder.input);
  WindowRunFigures fig;
  for (auto _ : state) {
    state.PauseTiming();
    resetMasters(folder.shared.Database);
    state.ResumeTiming();
    if (!windowRun(folder, lists, fig)) state.SkipWithError("no run was saved");
  }
  state.counters["longest_ms_without_messages"] = fig.longest;
  state.counters["run_ms"] = fig.runs ? fig.runMs / fig.runs : 0;
  state.counters["refresh_calls"] = static_cast<double>(fig.refreshes);
  state.counters["unplaced"] = fig.unplaced;
}

// The engine alone and the full run from the window, one after the other in
// every iteration, so that both meet the same load of the machine. Counters:
// the window's and the tables' share of the engine's time, in per cent, for
// the whole (load, window, run, save) and for the run inside the window.
void BM_WindowShare(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  const org::TypesScreenLists lists = listsOf(folder.input);
  // The course as the window's run reads it, from the tables.
  org::Input in = org::LoadOrganizerData(folder.shared.Database, folder.key.tnc(), lists, {});
  in.mode = org::Mode::Todos;
  org::Callbacks quiet;
  double engineMs = 0, windowMs = 0;
  WindowRunFigures fig;
  for (auto _ : state) {
    state.PauseTiming();
    resetMasters(folder.shared.Database);
    state.ResumeTiming();
    QElapsedTimer t;
    t.start();
    org::Output out = org::runOrganizer(in, quiet);
    benchmark::DoNotOptimize(out);
    engineMs += static_cast<double>(t.nsecsElapsed()) / 1e6;
    t.restart();
    if (!windowRun(folder, lists, fig)) state.SkipWithError("no run was saved");
    windowMs += static_cast<double>(t.nsecsElapsed()) / 1e6;
  }
  state.counters["engine_ms"] = engineMs / static_cast<double>(state.iterations());
  state.counters["window_ms"] = windowMs / static_cast<double>(state.iterations());
  state.counters["share_pct"] = 100.0 * (windowMs - engineMs) / engineMs;
  state.counters["run_share_pct"] = 100.0 * (fig.runMs - engineMs) / engineMs;
}

void BM_Load(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  const org::TypesScreenLists lists = listsOf(folder.input);
  for (auto _ : state) {
    org::Input in = org::LoadOrganizerData(folder.shared.Database, folder.key.tnc(), lists, {});
    benchmark::DoNotOptimize(in);
  }
}

// The checks before the window opens (the engine's answer without a run).
void BM_Checks(benchmark::State& state) {
  org::Input in = org::json_io::readInput(course(static_cast<int>(state.range(0))));
  in.mode = org::Mode::None;
  org::Callbacks quiet;
  for (auto _ : state) {
    org::Output out = org::runOrganizer(in, quiet);
    benchmark::DoNotOptimize(out);
  }
}

void BM_Save(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  org::Input in = folder.input;
  in.mode = org::Mode::Todos;
  org::Callbacks quiet;
  const org::Output out = org::runOrganizer(in, quiet);
  for (auto _ : state) {
    state.PauseTiming();
    resetMasters(folder.shared.Database);
    state.ResumeTiming();
    org::SaveOrganizerResult(folder.shared.Database, folder.key.tnc(), out);
  }
  state.counters["tipos_rows"] = static_cast<double>(out.tipos.size());
  state.counters["tipgrup_rows"] = static_cast<double>(out.tipgrup.size());
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int students : {60, 300, 600}) b->Arg(students);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Engine)->Apply(sizes);
BENCHMARK(BM_OrganiserRunTool)->Apply(sizes);
BENCHMARK(BM_WindowFullRun)->Apply(sizes);
BENCHMARK(BM_WindowShare)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_Checks)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
