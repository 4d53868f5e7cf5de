// Cross-check with an independent reader: python3-dbfread reads back every
// field type and memo of a table the engine wrote.
#include <gtest/gtest.h>

#include <cstdio>

#include "dbase_fixture.hpp"

#ifndef TARVEL_DBFREAD_DUMP
#error "TARVEL_DBFREAD_DUMP must name tests/dbase/dbfread_dump.py"
#endif

namespace tarvel::dbase::test {
namespace {

// Runs the command through popen and splits its output into lines without the newline. fgets hands
// over at most 4095 bytes per call, so a longer line is joined in `line` until its newline comes.
// A failed popen yields no lines, and the comparison with the expected output then fails.
std::vector<std::string> run(const std::string& command) {
  std::vector<std::string> lines;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return lines;
  std::string line;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    line += buf;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  // Keeps a last line that was printed without a newline.
  if (!line.empty()) lines.push_back(line);
  // pclose returns the wait status, so any nonzero exit of the dump fails here, with the command
  // shown.
  EXPECT_EQ(::pclose(p), 0) << command;
  return lines;
}

TEST_F(DbaseTest, DbfreadReadsEveryFieldAndMemoBack) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  db.createTable("TipGrup2",
                 {{"N", FieldType::SmallInt},
                  {"NOMBRE", FieldType::String, 30},
                  {"HORAS", FieldType::Float},
                  {"REPITE", FieldType::Boolean},
                  {"ASIGSDCM", FieldType::Memo},
                  {"ASIGSDCM1", FieldType::Memo},
                  {"TNC", FieldType::String, 9}},
                 {{"N", "N"}, {"TNC", "TNC"}, {"NOMBRE", "NOMBRE", true}});
  // Longer than one 512-byte memo block, and it ends in a non-ASCII letter.
  const std::string longMemo = std::string(700, 'x') + "ñ";
  {
    Table t(&db);
    t.setTableName("tipgrup2");
    t.open();
    struct Row {
      int n;
      std::string nombre;
      double horas;
      bool repite;
      std::string memo, memo1, tnc;
    };
    // The rows reach both ends of the SmallInt range and hold a CR LF memo and empty memos. The
    // third row is deleted below and the fourth is blanked.
    const std::vector<Row> rows = {
        {1, "Núñez Güell, Ángela", 2.5, true, "Lengua y Matemáticas", "", "1ESO  1"},
        {-32768, "Nº 2", 0.0625, false, longMemo, "segunda\r\nlínea", "2BAC"},
        {32767, "borrada", 1, true, "fuera", "", "x"},
        {0, "", 0, false, "", "", ""},
    };
    for (const Row& r : rows) {
      t.append();
      t.field("N").setInteger(r.n);
      t.field("NOMBRE").setString(r.nombre);
      t.field("HORAS").setFloat(r.horas);
      t.field("REPITE").setBoolean(r.repite);
      t.field("ASIGSDCM").setString(r.memo);
      t.field("ASIGSDCM1").setString(r.memo1);
      t.field("TNC").setString(r.tnc);
      t.post();
    }
    t.last();
    t.edit();  // the last row is left blank where it can be
    t.field("NOMBRE").clear();
    t.field("HORAS").clear();
    t.field("REPITE").clear();
    t.field("N").clear();
    t.post();
    // The expected output has no line for the 32767 row, so this position picks the third appended
    // row.
    t.moveToRow(2);
    t.remove();
  }
  const auto lines = run("/usr/bin/python3 " TARVEL_DBFREAD_DUMP " '" + (dir / "tipgrup2.dbf").string() + "'");
  // The header line shows each field as name:type width.decimals. An empty memo reads back as
  // None, a cleared C field as empty text, and the CR LF comes back escaped.
  const std::vector<std::string> want = {
      "N:N6.0 | NOMBRE:C30.0 | HORAS:N20.4 | REPITE:L1.0 | ASIGSDCM:M10.0 | ASIGSDCM1:M10.0 | TNC:C9.0",
      "1 | Núñez Güell, Ángela | 2.5 | True | Lengua y Matemáticas | None | 1ESO  1",
      "-32768 | Nº 2 | 0.0625 | False | " + longMemo + " | segunda\\r\\nlínea | 2BAC",
      "None |  | None | None | None | None | ",
  };
  EXPECT_EQ(lines, want);
}

}  // namespace
}  // namespace tarvel::dbase::test
