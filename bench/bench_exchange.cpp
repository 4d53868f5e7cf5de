// The exchange on a school of 2,000 students in 9 courses with 20 subjects
// each (every student takes the 20 subjects of the course): the import of a
// new data folder, its reading phase alone, and the export back into the
// same exchange folder after the students have been placed in groups.
// Targets: import under 0.3 s, export under 0.5 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "exchange/exchange.hpp"
#include "sample.hpp"

namespace fs = std::filesystem;
using namespace tarvel;

namespace {

constexpr int kStudents = 2000, kCourses = 9, kSubjects = 20;

const fs::path& root() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tarvel-bench-exchange-" + std::to_string(::getpid()));
    fs::create_directories(d / "OTEMP");
    exchange::sample::writeSchool((d / "OTEMP").string(),
                                  exchange::sample::generatedSchool(kStudents, kCourses, kSubjects));
    return d;
  }();
  return dir;
}
std::string otemp() { return (root() / "OTEMP").string(); }

void BM_ReadExchange(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(exchange::readExchange(otemp()));
}
BENCHMARK(BM_ReadExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Import(benchmark::State& state) {
  const std::string data = (root() / "datos").string();
  dbase::Database db;
  for (auto _ : state) exchange::importDataFolder(db, otemp(), data);
  state.counters["students"] = kStudents;
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Every student in a group with a division in each subject, and one placed
// type per group, as after the organiser.
void place(dbase::Database& db) {
  dbase::Table alum(&db), tipgrup(&db);
  alum.setTableName("alum");
  alum.open();
  tipgrup.setTableName("tipgrup");
  tipgrup.open();
  int i = 0;
  for (alum.first(); !alum.eof(); alum.next(), ++i) {
    const std::string grupo(1, static_cast<char>('A' + i % 7));
    alum.edit();
    alum.field("GRUPO").setString(grupo);
    for (int k = 1; k <= kSubjects; ++k) alum.field(data::divField(k)).setString(grupo);
    alum.post();
  }
  dbase::Table cursos(&db);
  cursos.setTableName("cursos");
  cursos.open();
  for (cursos.first(); !cursos.eof(); cursos.next()) {
    for (char g = 'A'; g < 'A' + 7; ++g) {
      tipgrup.append();
      tipgrup.field("TNC").setString(cursos.field("TNC").asString());
      tipgrup.field("GRUPO").setString(std::string(1, g));
      tipgrup.field("TNCG").setString(cursos.field("TNC").asString() + g);
      tipgrup.post();
    }
  }
}

void BM_Export(benchmark::State& state) {
  const std::string data = (root() / "exportados").string();
  dbase::Database db;
  exchange::importDataFolder(db, otemp(), data);
  place(db);
  for (auto _ : state) exchange::exportResults(db, data, otemp());
  state.counters["students"] = kStudents;
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  root();  // the exchange folder is written before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(root(), ec);
  return 0;
}
