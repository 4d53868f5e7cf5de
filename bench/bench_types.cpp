// The types screen's table logic on generated courses: opening the screen
// (LoadWorkingCopies and the refresh chain: display strings, assignment of
// the students, both grids, conex) on 300 students in 40 types with 24
// group types in 4 groups, and a recount of 2,000 students answered "Yes".
// Targets: opening under 0.1 s, the recount under 0.2 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "data/tableset.hpp"
#include "grouping/types.hpp"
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

json slots(const std::vector<std::string>& codes) {
  json o = json::object();
  for (std::size_t i = 0; i < codes.size(); ++i) o[data::asigField(int(i) + 1)] = codes[i];
  return o;
}

fs::path makeCourse(const char* name, int students) {
  fs::path dir = fs::temp_directory_path() / (std::string("tarvel-bench-types-") + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  json tables;
  std::mt19937 rng(7);
  for (const auto& s : kCommon) tables["asigcur"].push_back({{"TNC", kCourse}, {"ASIG", s}, {"HORAS", 3.5}, {"CUENTA", true}, {"TIPO", 2}});
  for (const auto& s : kOptional) tables["asigcur"].push_back({{"TNC", kCourse}, {"ASIG", s}, {"HORAS", 2}, {"CUENTA", true}, {"TIPO", 1}});
  for (int i = 0; i < students; ++i) {
    const int t = int(rng() % 40);
    json row = slots(typeSubjects(t));
    row["TNC"] = kCourse;
    row["NOMBRE"] = "Alumno " + std::to_string(i);
    row["OPCION"] = std::string(1, char('A' + t % 3));
    row["REPITE"] = t % 7 == 0;
    tables["alum"].push_back(row);
  }
  // 40 types of the course, unplaced, and 24 group types in groups A to D
  // with divisions and connections; a few rows of another course.
  for (int t = 0; t < 40; ++t) {
    json row = slots(typeSubjects(t));
    row.update({{"N", t + 1}, {"NALUM", 4}, {"TNC", kCourse}, {"OPCION", std::string(1, char('A' + t % 3))}, {"REPITE", t % 7 == 0}});
    tables["tipos"].push_back(row);
  }
  for (int g = 0; g < 24; ++g) {
    const int t = g * 5 % 40;
    const std::string grupo(1, char('A' + g % 4));
    json row = {{"N", 100 + g}, {"NALUM", 3}, {"TNC", kCourse}, {"TNCG", kCourse + grupo}, {"GRUPO", grupo},
                {"OPCION", std::string(1, char('A' + t % 3))}, {"REPITE", t % 7 == 0}};
    const auto subjects = typeSubjects(t);
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      row[data::asigField(int(i) + 1)] = subjects[i];
      row[data::divField(int(i) + 1)] = std::to_string(g % 2 + 1);
      if (i >= kCommon.size()) row[data::conField(int(i) + 1)] = std::string(1, char('X' + (i - kCommon.size())));
    }
    tables["tipgrup"].push_back(row);
  }
  for (int t = 0; t < 10; ++t) tables["tipos"].push_back({{"N", 200 + t}, {"NALUM", 2}, {"TNC", "OTRO"}, {"ASIG1", "MAT"}});
  grouping::run::writeJsonTables(tables, dir);
  return dir;
}

void BM_OpenScreen(benchmark::State& state) {
  const fs::path dir = makeCourse("open", 300);
  dbase::Database db;
  data::pointConnectionAt(db, dir.string() + "/");
  const std::string course = kCourse;
  grouping::TypesLogic logic(db, course);
  logic.SelectedGroup = "A";
  for (auto _ : state) {
    state.PauseTiming();
    // Every opening finds the students without groups, as after a recount.
    {
      dbase::Table alum(&db);
      alum.setTableName("alum");
      alum.open();
      for (alum.first(); !alum.eof(); alum.next()) {
        alum.edit();
        alum.field("GRUPO").setString("");
        alum.post();
      }
    }
    state.ResumeTiming();
    logic.LoadWorkingCopies();
    logic.RefreshChain();
  }
  logic.closeScreenTables();
  db.close();
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenScreen)->Unit(benchmark::kMillisecond);

void BM_Recount(benchmark::State& state) {
  const fs::path dir = makeCourse("recount", int(state.range(0)));
  dbase::Database db;
  data::pointConnectionAt(db, dir.string() + "/");
  const std::string course = kCourse;
  grouping::TypesLogic logic(db, course);
  logic.LoadWorkingCopies();
  for (auto _ : state) logic.RecountTypes([] { return grouping::RecountAnswer::Yes; });
  logic.closeScreenTables();
  db.close();
  fs::remove_all(dir);
}
BENCHMARK(BM_Recount)->Arg(2000)->ArgName("students")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
