// Moves by hand on a course of 300 students in 40 types: 1,000 moves, a
// sub-type into a group and a group type back in turn, each with the
// refresh it ends with (display strings, the assignment of the 300
// students, both grids, conex). Target: under 20 ms a move.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "data/tableset.hpp"
#include "grouping/moves.hpp"
#include "runner.hpp"
#include "types_course.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace tarvel;

namespace {

using bench::kCommon;
using bench::kCourse;
using bench::kOptional;
using bench::typeSubjects;

fs::path makeCourse(int students) {
  fs::path dir = fs::temp_directory_path() / ("tarvel-bench-moves-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  json tables;
  for (const auto& s : kCommon) tables["asigcur"].push_back({{"TNC", kCourse}, {"ASIG", s}, {"HORAS", 3.5}, {"CUENTA", true}, {"TIPO", 2}});
  for (const auto& s : kOptional) tables["asigcur"].push_back({{"TNC", kCourse}, {"ASIG", s}, {"HORAS", 2}, {"CUENTA", true}, {"TIPO", 1}});
  std::mt19937 rng(7);
  for (int i = 0; i < students; ++i) {
    // Every type has students; the rest at random.
    const int t = i < 40 ? i : int(rng() % 40);
    json row = {{"TNC", kCourse}, {"NOMBRE", "Alumno " + std::to_string(i)}, {"OPCION", std::string(1, char('A' + t % 3))}};
    const auto subjects = typeSubjects(t);
    for (std::size_t k = 0; k < subjects.size(); ++k) row[data::asigField(int(k) + 1)] = subjects[k];
    tables["alum"].push_back(row);
  }
  grouping::run::writeJsonTables(tables, dir);
  return dir;
}

int studentsIn(dbase::Database& db) {
  int sum = 0;
  for (const char* name : {"tipos2", "tipgrup2"}) {
    dbase::Table t(&db);
    t.setTableName(name);
    t.open();
    for (t.first(); !t.eof(); t.next()) sum += t.field("NALUM").asInteger();
  }
  return sum;
}

int firstGroupType(dbase::Database& db) {
  dbase::Table t(&db);
  t.setTableName("tipgrup2");
  t.setIndexName("N");
  t.open();
  t.first();
  return t.isEmpty() ? -1 : t.field("N").asInteger();
}

// Even iterations move one student of sub-type k into group A to D, odd
// ones move the first group type's student back.
void movesBackAndForth(benchmark::State& state) {
  const fs::path dir = makeCourse(300);
  dbase::Database db;
  data::pointConnectionAt(db, dir.string() + "/");
  const std::string course = kCourse;
  grouping::TypesLogic logic(db, course);
  logic.LoadWorkingCopies();
  logic.RecountTypes([] { return grouping::RecountAnswer::Yes; });
  logic.SelectedGroup = "A";
  logic.RefreshChain();
  const int types = 40;
  const int before = studentsIn(db);

  long long i = 0;
  int moved = 0;
  for (auto _ : state) {
    bool ok = false;
    if (i % 2 == 0) {
      const int k = int(i / 2 % types);
      const std::string group(1, char('A' + k % 4));
      ok = grouping::BAbajoClick(logic, grouping::FocusedLine{grouping::kFirstRecountN + k, false, {}, {}, {}},
                                 [&](const grouping::MoveRequest&) { return grouping::MoveAnswer{true, 1, group}; });
    } else {
      state.PauseTiming();
      const int n = firstGroupType(db);
      state.ResumeTiming();
      ok = grouping::BArribaClick(logic, grouping::FocusedLine{n, false, {}, {}, {}},
                                  [](const grouping::MoveRequest&) { return grouping::MoveAnswer{true, 1, {}}; });
    }
    moved += ok ? 1 : 0;
    ++i;
  }
  if (studentsIn(db) != before) state.SkipWithError("a move lost or doubled a student");
  state.counters["moved"] = moved;
  state.counters["types"] = types;
  logic.closeScreenTables();
  db.close();
  fs::remove_all(dir);
}

void BM_MovesBackAndForth(benchmark::State& state) { movesBackAndForth(state); }
BENCHMARK(BM_MovesBackAndForth)->Iterations(1000)->Unit(benchmark::kMillisecond);

// The refresh alone on the same course, for comparison: what a move costs
// beyond it is its own work.
void BM_RefreshChainAlone(benchmark::State& state) {
  const fs::path dir = makeCourse(300);
  dbase::Database db;
  data::pointConnectionAt(db, dir.string() + "/");
  const std::string course = kCourse;
  grouping::TypesLogic logic(db, course);
  logic.LoadWorkingCopies();
  logic.RecountTypes([] { return grouping::RecountAnswer::Yes; });
  logic.SelectedGroup = "A";
  for (auto _ : state) {
    logic.RefreshChain();
    logic.openScreenTables();
  }
  logic.closeScreenTables();
  db.close();
  fs::remove_all(dir);
}
BENCHMARK(BM_RefreshChainAlone)->Iterations(200)->Unit(benchmark::kMillisecond);

// A few moves, for the test that the benchmark still runs.
void BM_MovesSmoke(benchmark::State& state) { movesBackAndForth(state); }
BENCHMARK(BM_MovesSmoke)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
