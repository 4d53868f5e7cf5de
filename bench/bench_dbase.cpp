// The dBase engine on the student table layout: appending 100,000 rows (the
// posts and the close that writes the .mdx and syncs the files, apart), a
// full scan, a scan under a course filter, keyed search by name, and the close
// that writes the .mdx. After the benchmarks, python3-dbfread reads the same
// file as a reference (targets: our full scan at least 20 times faster than
// dbfread's; the close under 0.5 s).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/dbase.hpp"

namespace fs = std::filesystem;
using namespace tarvel::dbase;

namespace {

constexpr int kRows = 100000;
const char* const kTnc = "1ESO  3";

double g_fullScan = 0, g_tncScan = 0, g_close = 0;

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tarvel-bench-dbase-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

Database& database() {
  static Database db;
  if (!db.isOpen()) {
    db.setDatabaseName("Tarvel");
    db.addParam("Path=" + folder().string());
    db.open();
  }
  return db;
}

std::vector<FieldDef> alumFields() {
  std::vector<FieldDef> f = {{"N", FieldType::SmallInt},   {"EXPED", FieldType::String, 20},
                             {"NOMBRE", FieldType::String, 50}, {"GRUPO", FieldType::String, 2},
                             {"TNC", FieldType::String, 9},  {"OPCION", FieldType::String, 1},
                             {"REPITE", FieldType::Boolean}, {"ANULAR", FieldType::Boolean}};
  for (int k = 1; k <= 20; ++k) {
    f.push_back({"ASIG" + std::to_string(k), FieldType::String, 4});
    f.push_back({"DIV" + std::to_string(k), FieldType::String, 1});
  }
  return f;
}

std::string nameOf(int i) {
  static const char* const surnames[] = {"García", "Núñez", "Álvarez", "Pérez", "Muñoz", "Ibáñez",
                                         "López", "Güell", "Sánchez", "Ortega", "Romero", "Díaz"};
  static const char* const names[] = {"Ana", "José", "María", "Íñigo", "Lucía", "Raúl", "Sofía", "Ángel"};
  return std::string(surnames[i % 12]) + " " + surnames[(i / 12) % 12] + ", " + names[(i / 144) % 8] + " " +
         std::to_string(i);
}
std::string tncOf(int i) { return "1ESO  " + std::to_string(i % 20); }

// The two halves of the last fillTable(): the appends with their posts, and
// the close that writes the .mdx and puts the files on the disk.
// The processor time of the appends as well: on a busy machine it varies
// far less than the time on the clock.
double g_appendOnly = 0, g_closeAfterAppend = 0, g_appendCpu = 0;

double cpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void fillTable() {
  Database& db = database();
  db.createTable("alum", alumFields(), {{"N", "N"}, {"EXPED", "EXPED"}, {"NOMBRE", "NOMBRE"}, {"TNC", "TNC"}});
  Table t(&db);
  t.setTableName("alum");
  t.open();
  const int n = t.fieldIndex("N"), exped = t.fieldIndex("EXPED"), nombre = t.fieldIndex("NOMBRE"),
            grupo = t.fieldIndex("GRUPO"), tnc = t.fieldIndex("TNC"), opcion = t.fieldIndex("OPCION"),
            repite = t.fieldIndex("REPITE"), asig1 = t.fieldIndex("ASIG1");
  const auto started = std::chrono::steady_clock::now();
  const double cpuStarted = cpuSeconds();
  for (int i = 0; i < kRows; ++i) {
    t.append();
    t.field(n).setInteger(i % 30000);
    t.field(exped).setString(std::to_string(200000 + i));
    t.field(nombre).setString(nameOf(i));
    t.field(grupo).setString(std::string(1, static_cast<char>('A' + i % 5)));
    t.field(tnc).setString(tncOf(i));
    t.field(opcion).setString(std::string(1, static_cast<char>('a' + i % 3)));
    t.field(repite).setBoolean(i % 7 == 0);
    for (int k = 0; k < 12; ++k) {
      t.field(asig1 + 2 * k).setString("AS" + std::to_string((i + k) % 40));
      t.field(asig1 + 2 * k + 1).setString(std::string(1, static_cast<char>('1' + k % 3)));
    }
    t.post();
  }
  const auto closing = std::chrono::steady_clock::now();
  g_appendCpu = cpuSeconds() - cpuStarted;
  t.close();
  const auto closed = std::chrono::steady_clock::now();
  g_appendOnly = std::chrono::duration<double>(closing - started).count();
  g_closeAfterAppend = std::chrono::duration<double>(closed - closing).count();
}

void ensureTable() {
  static bool done = false;
  if (!done) {
    fillTable();
    done = true;
  }
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_AppendAlum(benchmark::State& state) {
  for (auto _ : state) fillTable();
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["append_s"] = g_appendOnly;
  state.counters["append_cpu_s"] = g_appendCpu;
  state.counters["close_s"] = g_closeAfterAppend;
}
BENCHMARK(BM_AppendAlum)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every field of every row, as text, the way dbfread converts every field.
std::size_t scan(Table& t) {
  std::size_t bytes = 0;
  const int fields = t.fieldCount();
  for (t.first(); !t.eof(); t.next())
    for (int i = 0; i < fields; ++i) bytes += t.field(i).asString().size();
  return bytes;
}

void BM_FullScan(benchmark::State& state) {
  ensureTable();
  Table t(&database());
  t.setTableName("alum");
  t.open();
  double best = 1e9;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(scan(t));
    best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
  }
  g_fullScan = best;
  state.SetItemsProcessed(state.iterations() * t.recordCount());
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TncScan(benchmark::State& state) {
  ensureTable();
  Table t(&database());
  t.setTableName("alum");
  t.open();
  double best = 1e9;
  int rows = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    t.clearFilter();
    t.setFilter("TNC", kTnc);
    rows = t.recordCount();
    benchmark::DoNotOptimize(scan(t));
    best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
  }
  g_tncScan = best;
  state.counters["rows_kept"] = rows;
}
BENCHMARK(BM_TncScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindKeyNombre(benchmark::State& state) {
  ensureTable();
  Table t(&database());
  t.setTableName("alum");
  t.open();
  t.setIndexName("NOMBRE");
  std::vector<std::string> keys;
  for (int i = 0; i < 1000; ++i) keys.push_back(nameOf((i * 7919) % kRows));
  std::size_t k = 0, found = 0;
  for (auto _ : state) found += t.findKey(keys[k++ % keys.size()]);
  if (found != k) state.SkipWithError("a name was not found");
}
BENCHMARK(BM_FindKeyNombre);

// Opening reads the records and checks the .mdx against them.
void BM_Open(benchmark::State& state) {
  ensureTable();
  for (auto _ : state) {
    Table t(&database());
    t.setTableName("alum");
    t.open();
    benchmark::DoNotOptimize(t.recordCount());
  }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();

// The close after a post: every tag is sorted again and the .mdx written.
void BM_CloseWithMdx(benchmark::State& state) {
  ensureTable();
  double best = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    Table t(&database());
    t.setTableName("alum");
    t.open();
    t.append();
    t.field("NOMBRE").setString("Zapata, Nuevo");
    t.field("TNC").setString(kTnc);
    t.post();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    t.close();
    best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
  }
  g_close = best;
}
BENCHMARK(BM_CloseWithMdx)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// dbfread on the same file, in the same run.
void reference() {
  const fs::path table = folder() / "alum.dbf";
  if (!fs::exists(table) || !fs::exists("/usr/bin/python3")) return;
  const std::string cmd = "/usr/bin/python3 " TARVEL_DBFREAD_REFERENCE " '" + table.string() + "' '" + kTnc + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return;
  char line[512];
  double full = 0, tnc = 0;
  while (std::fgets(line, sizeof line, p)) {
    if (std::sscanf(line, "dbfread_full_scan_s=%lf", &full) == 1) continue;
    if (std::sscanf(line, "dbfread_tnc_scan_s=%lf", &tnc) == 1) continue;
    std::fputs(line, stdout);
  }
  ::pclose(p);
  if (g_fullScan > 0 && full > 0)
    std::printf("full scan: ours %.3f s, dbfread %.3f s: %.1f times faster (target 20)\n", g_fullScan, full,
                full / g_fullScan);
  if (g_tncScan > 0 && tnc > 0)
    std::printf("TNC scan: ours %.3f s, dbfread %.3f s: %.1f times faster\n", g_tncScan, tnc, tnc / g_tncScan);
  if (g_close > 0) std::printf("close with .mdx write: %.3f s (target 0.5 s)\n", g_close);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  reference();
  std::error_code ec;
  database().close();
  fs::remove_all(folder(), ec);
  return 0;
}
