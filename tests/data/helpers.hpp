// Shared fixture of the data tests: a fresh temporary program folder with a
// data folder in it and the connection pointed there.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "platform/files.hpp"

namespace tarvel::data::test {

namespace fs = std::filesystem;
using dbase::Database;
using dbase::FieldDef;
using dbase::FieldType;
using dbase::Table;

using Row = std::vector<std::pair<std::string, std::string>>;

// Runs the command through the shell with popen and returns all it wrote to standard output. If
// popen fails the result is empty, and the status from pclose is dropped, so callers judge the
// command by its output alone.
inline std::string run(const std::string& command) {
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Splits on '\n' and drops the newlines; a final newline adds no empty entry but a blank line
// inside does, e.g. "a\n\nb\n" gives "a", "", "b". Empty text gives no lines.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

// Reads the whole file in binary so that bytes compare exactly; a file that cannot be opened gives
// an empty string.
inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets a field from text, whatever its type ("T" is true for booleans).
inline void put(Table& t, const std::string& name, const std::string& value) {
  dbase::Field f = t.field(name);
  // The field's own type picks the setter. Text for numbers goes through stoi and stod, which
  // throw on text that is not a number. A boolean is true only for exactly "T", so "F" or any
  // other text stores false. Every other type takes the text as it is.
  switch (f.type()) {
    case FieldType::SmallInt:
      f.setInteger(std::stoi(value));
      break;
    case FieldType::Float:
      f.setFloat(std::stod(value));
      break;
    case FieldType::Boolean:
      f.setBoolean(value == "T");
      break;
    default:
      f.setString(value);
  }
}

// Appends and posts one record per row before the next. Fields a row leaves out are never set, so
// they keep whatever a newly appended record starts with. The table is closed again at the end.
inline void addRows(Database& db, const std::string& table, const std::vector<Row>& rows) {
  Table t(&db);
  t.setTableName(table);
  t.open();
  for (const Row& row : rows) {
    t.append();
    for (const auto& [name, value] : row) put(t, name, value);
    t.post();
  }
  t.close();
}

inline int rowCount(Database& db, const std::string& table) {
  Table t(&db);
  t.setTableName(table);
  t.open();
  return t.recordCount();
}

// Tag names as the table reports them; callers compare them as sets, so their order does not
// matter.
inline std::vector<std::string> tagNames(Database& db, const std::string& table) {
  Table t(&db);
  t.setTableName(table);
  t.open();
  return t.indexTagNames();
}

// The older "M2" layout, as far as the conversion reads it, plus a field of
// its own that the conversion drops.
inline std::vector<FieldDef> oldCursos() {
  // Six fields; the layout test counts a cursos with exactly six fields as the older M2 layout.
  return {{"N", FieldType::SmallInt}, {"ABREV", FieldType::String, 3}, {"TURNO", FieldType::String, 1},
          {"NIVEL", FieldType::String, 5}, {"CURSO", FieldType::String, 3}, {"TNC", FieldType::String, 9}};
}
inline std::vector<FieldDef> oldAsigcur() {
  return {{"N", FieldType::SmallInt},     {"TNC", FieldType::String, 9},  {"ASIG", FieldType::String, 4},
          {"HORAS", FieldType::Float},    {"CUENTA", FieldType::Boolean}, {"MOSTRAR", FieldType::Boolean},
          {"CONTADOR", FieldType::SmallInt}, {"VIEJO", FieldType::String, 10}};
}
// With OPCION this is 7 + 2 * kSubjectSlots fields, the 47 the conversion tests expect of an
// unconverted alum. Without OPCION the conversion of alum fails.
inline std::vector<FieldDef> oldAlum(bool withOpcion = true) {
  std::vector<FieldDef> f = {{"N", FieldType::SmallInt},       {"EXPED", FieldType::String, 20},
                             {"NOMBRE", FieldType::String, 50}, {"GRUPO", FieldType::String, 2},
                             {"TNC", FieldType::String, 9}};
  if (withOpcion) f.push_back({"OPCION", FieldType::String, 1});
  f.push_back({"REPITE", FieldType::Boolean});
  for (int k = 1; k <= kSubjectSlots; ++k) {
    f.push_back({asigField(k), FieldType::String, 4});
    f.push_back({divField(k), FieldType::String, 1});
  }
  return f;
}

// The three tables of an older folder, in the folder `db` is open on: two
// courses, three subjects and three students.
inline void makeOlderTables(Database& db, bool alumWithOpcion = true) {
  db.createTable("cursos", oldCursos(), {{"N", "N"}, {"TNC", "TNC"}});
  db.createTable("asigcur", oldAsigcur(), {{"N", "N"}, {"TNC", "TNC"}});
  db.createTable("alum", oldAlum(alumWithOpcion), {{"N", "N"}, {"NOMBRE", "NOMBRE"}});
  // Rows go in out of N order (cursos 2 then 1, alum 7, 3, 4), so tests can tell physical order
  // from index order after the conversion.
  addRows(db, "cursos",
          {{{"N", "2"}, {"ABREV", "1E"}, {"TURNO", "D"}, {"NIVEL", "ESO"}, {"CURSO", "1"}, {"TNC", "DESO1"}},
           {{"N", "1"}, {"ABREV", "2B"}, {"TURNO", "N"}, {"NIVEL", "BACHI"}, {"CURSO", "2"}, {"TNC", "NBACHI2"}}});
  // Only the first row sets VIEJO; the third leaves CUENTA, MOSTRAR and CONTADOR unset.
  addRows(db, "asigcur",
          {{{"N", "1"}, {"TNC", "DESO1"}, {"ASIG", "MAT"}, {"HORAS", "4.5"}, {"CUENTA", "T"},
            {"MOSTRAR", "T"}, {"CONTADOR", "3"}, {"VIEJO", "x"}},
           {{"N", "2"}, {"TNC", "DESO1"}, {"ASIG", "MÚS"}, {"HORAS", "3"}, {"CUENTA", "F"},
            {"MOSTRAR", "F"}, {"CONTADOR", "0"}},
           {{"N", "3"}, {"TNC", "NBACHI2"}, {"ASIG", "ÉTIC"}, {"HORAS", "2"}}});
  Row full = {{"N", "7"}, {"EXPED", "E-001"}, {"NOMBRE", "Núñez Álvarez, María"}, {"GRUPO", "A"},
              {"TNC", "DESO1"}, {"REPITE", "T"}};
  if (alumWithOpcion) full.push_back({"OPCION", "B"});
  // Every slot of the full student is filled: ASIGk is "S" followed by k, DIVk is 'A' + k % 26, so
  // slot 20 gets "S20" and "U".
  for (int k = 1; k <= kSubjectSlots; ++k) {
    full.push_back({asigField(k), "S" + std::to_string(k)});
    full.push_back({divField(k), std::string(1, static_cast<char>('A' + k % 26))});
  }
  // The last student, reached by last() in the tests, sets only ASIG1 and, when the field exists,
  // OPCION "Ñ".
  Row last = {{"N", "4"}, {"NOMBRE", "Ruiz"}, {"TNC", "NBACHI2"}, {"ASIG1", "ÉTIC"}};
  if (alumWithOpcion) last.push_back({"OPCION", "Ñ"});
  addRows(db, "alum", {full, {{"N", "3"}, {"NOMBRE", "Pérez"}, {"TNC", "DESO1"}, {"ASIG1", "MÚS"}}, last});
}

class DataFolderFixture : public ::testing::Test {
 protected:
  // Each test gets its own folder under the temporary directory, named by process id and a random
  // number so that runs side by side do not collide. folder_ ends with '/' and is where db_ is
  // pointed.
  void SetUp() override {
    std::random_device rd;
    program_ = fs::temp_directory_path() /
               ("tarvel_data_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    fs::create_directories(program_ / "Datos");
    folder_ = (program_ / "Datos").string() + "/";
    pointConnectionAt(db_, folder_);
  }
  // db_ is closed before the folder is removed; removal errors go to ec, so a folder left behind
  // does not fail the test.
  void TearDown() override {
    db_.close();
    std::error_code ec;
    fs::remove_all(program_, ec);
  }
  fs::path file(const std::string& name) const { return fs::path(folder_) / name; }
  std::string programFolder() const { return program_.string() + "/"; }

  fs::path program_;
  std::string folder_;
  Database db_;
};

}  // namespace tarvel::data::test
