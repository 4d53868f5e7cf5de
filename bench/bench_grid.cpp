// The data grid on a students table of 10,000 rows: it must read only the rows
// it shows, so opening, painting and jumping to the last row cost the same on
// 10,000 rows as on a hundred.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "platform/data_grid.hpp"

namespace {

using tarvel::data::TableId;
using tarvel::data::tableLayout;
using tarvel::dbase::Database;
using tarvel::dbase::Table;
using tarvel::ui::DataGrid;
using tarvel::ui::GridColumn;

// The members are built in the order written and destroyed in reverse. The temporary folder
// therefore exists before the database opens on its path, and it is removed only after the table
// and the database are gone.
struct Students {
  QTemporaryDir dir;
  Database db;
  std::unique_ptr<Table> table;

  // Each of the rows is appended and posted one at a time. N runs from 1 to rows, EXPED from
  // 100000 up, and GRUPO cycles through A to E. Only ASIG1 to ASIG8 get a value.
  explicit Students(int rows) {
    const auto& alum = tableLayout(TableId::Alum);
    db.setDatabaseName("Tarvel");
    db.addParam("Path=" + dir.path().toStdString());
    db.open();
    db.createTable(alum.tableName, alum.fields, alum.indexes);
    table = std::make_unique<Table>(&db);
    table->setTableName("alum");
    table->open();
    for (int i = 0; i < rows; ++i) {
      table->append();
      table->field("N").setInteger(i + 1);
      table->field("EXPED").setString(std::to_string(100000 + i));
      table->field("NOMBRE").setString("Alumno número " + std::to_string(i));
      table->field("TNC").setString("M1ESO  1");
      table->field("GRUPO").setString(std::string(1, char('A' + i % 5)));
      for (int k = 1; k <= 8; ++k) table->field("ASIG" + std::to_string(k)).setString("AS" + std::to_string(k));
      table->post();
    }
    // The cursor is left on the first row under index N, so each benchmark starts from the same
    // position.
    table->setIndexName("N");
    table->first();
  }
};

// There are 44 columns: four fixed ones, then twenty ASIG/DIV pairs grouped under one title.
// Students sets no value for ASIG9 to ASIG20 or for any DIV field.
std::vector<GridColumn> columns() {
  std::vector<GridColumn> cols{GridColumn("N", 4, "Nº", true), GridColumn("EXPED", 8, "Expediente"),
                               GridColumn("NOMBRE", 30, "Nombre"), GridColumn("GRUPO", 3, "Gr.")};
  for (int k = 1; k <= 20; ++k) {
    cols.push_back(GridColumn("ASIG" + std::to_string(k), 4, "A" + QString::number(k)).underTitle("Asignaturas"));
    cols.push_back(GridColumn("DIV" + std::to_string(k), 2, "D").underTitle("Asignaturas"));
  }
  return cols;
}

// Every iteration builds, shows and grabs a fresh grid, so grab() forces a full paint offscreen.
// The grid is detached from the table before it is destroyed, because the table outlives it for
// the next iteration. Comparing Arg 100 with Arg 10000 shows whether the cost grows with the row
// count.
void BM_GridOpenAndPaint(benchmark::State& state) {
  Students students(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DataGrid grid;
    grid.resize(1000, 700);
    grid.setColumns(columns());
    grid.setTable(students.table.get());
    grid.show();
    benchmark::DoNotOptimize(grid.grab());
    grid.setTable(nullptr);
  }
}
BENCHMARK(BM_GridOpenAndPaint)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// The grid is built once. Iterations alternate last() and first(), so each timed paint follows a
// jump across the whole table.
void BM_GridJumpToLastRowAndPaint(benchmark::State& state) {
  Students students(static_cast<int>(state.range(0)));
  DataGrid grid;
  grid.resize(1000, 700);
  grid.setColumns(columns());
  grid.setTable(students.table.get());
  grid.show();
  bool atEnd = false;
  for (auto _ : state) {
    atEnd = !atEnd;
    if (atEnd) students.table->last();
    else students.table->first();
    benchmark::DoNotOptimize(grid.grab());
  }
  grid.setTable(nullptr);
}
BENCHMARK(BM_GridJumpToLastRowAndPaint)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set before QApplication is constructed, so the benchmark runs
  // without a display unless the caller chose another platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
