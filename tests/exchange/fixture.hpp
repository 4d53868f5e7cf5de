// Fixture of the exchange tests: a temporary root holding an exchange folder
// (written by the sample writer, or table by table) and a data folder, with
// helpers to read tables back and to take a snapshot of a folder's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "exchange/exchange.hpp"
#include "sample.hpp"

namespace tarvel::exchange::test {

namespace fs = std::filesystem;
using dbase::Database;
using dbase::FieldDef;
using dbase::FieldType;
using dbase::Table;
using Record = std::map<std::string, std::string>;

inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = ::pclose(p);
  if (status) *status = rc;
  return out;
}

// Every file of a folder with its bytes.
using Snapshot = std::map<std::string, std::string>;
inline Snapshot snapshot(const fs::path& folder) {
  Snapshot s;
  if (!fs::exists(folder)) return s;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    s[fs::relative(e.path(), folder).string()] = bytes.str();
  }
  return s;
}

// The names of the files that differ between two snapshots (bytes are too
// long to show).
inline std::vector<std::string> changedFiles(const Snapshot& a, const Snapshot& b) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end() || it->second != bytes) out.push_back(name);
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out.push_back(name);
  return out;
}
#define EXPECT_SAME_FILES(a, b) EXPECT_EQ(changedFiles((a), (b)), std::vector<std::string>{})

// Whether `part` is in `text`, ASCII letter case ignored (engine messages
// name files as they are spelt on disk).
inline bool mentions(std::string text, std::string part) {
  for (auto* s : {&text, &part})
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find(part) != std::string::npos;
}

inline FieldDef text(const char* name, int width) { return {name, FieldType::String, width, 0}; }

// Writes `value` as the raw characters of a field of a record (1-based) of a
// .dbf, right-aligned as numbers are stored, whatever the field's type would
// let a writer put there: what another program may leave.
inline void setRawField(const fs::path& dbf, int record, const std::string& field, const std::string& value) {
  std::fstream f(dbf, std::ios::binary | std::ios::in | std::ios::out);
  std::string head(32, '\0');
  f.read(head.data(), 32);
  const auto le16 = [&](int at) {
    return static_cast<unsigned char>(head[at]) | (static_cast<unsigned char>(head[at + 1]) << 8);
  };
  const int headerLength = le16(8), recordLength = le16(10);
  int offset = 1;
  for (int at = 32;; at += 32) {
    char desc[32];
    f.seekg(at);
    f.read(desc, 32);
    ASSERT_NE(desc[0], '\x0D') << "no field " << field;
    const int length = static_cast<unsigned char>(desc[16]);
    if (std::string(desc, strnlen(desc, 11)) == field) {
      ASSERT_LE(value.size(), static_cast<std::size_t>(length));
      f.seekp(headerLength + (record - 1) * recordLength + offset);
      f << std::string(length - value.size(), ' ') + value;
      return;
    }
    offset += length;
  }
}

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("tarvel-exchange-" + std::to_string(rd()));
    ex_ = root_ / "OTEMP";
    data_ = (root_ / "datos").string() + "/";
    fs::create_directories(ex_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string ex() const { return ex_.string(); }

  // A small school with the cases the Parts single out.
  static sample::School smallSchool() {
    sample::School s;
    s.subjects = {{"MAT", "Matemáticas", "MATEMAT"}, {"LEN", "Lengua y Literatura", "LENGUA"},
                  {"ING", "Inglés", "INGLES"}};
    s.courses = {{"1M", "M", "ESO", "1", "Primero mañana"},
                 {"1T", "T", "ESO", "1", "Primero tarde"},
                 {"2B", "M", "BACH", "2", "Segundo sin asignaturas"}};
    s.courseSubjects = {{"ESO", "1", "MAT", 4}, {"ESO", "9", "ING", 3}, {"ESO", "1", "LEN", 3.5}};
    s.groups = {{"1MA", "M", "ESO", "1", "AB"}};
    s.teachers = {{"NUÑE", "Núñez Ibáñez, Begoña", "Lengua"}};
    s.rooms = {{"A1", "Aula 1", "A"}};
    s.students = {
        {"E1", "Peña Agüero, Íñigo", "M", "ESO", "1", "A", "B", true, {"MAT", "LEN"}},
        {"E2", "Muñoz, Ana", "T", "ESO", "1", "", "", false, {"MAT"}},
        {"E3", "Sin curso, Luis", "M", "FP", "7", "", "", false, {"ING"}},
    };
    return s;
  }

  void writeSchool(const sample::School& s) { sample::writeSchool(ex(), s); }

  // The rows of a table, every field as text.
  static std::vector<Record> rows(const std::string& folder, const std::string& table) {
    Database db;
    db.addParam("Path=" + folder);
    db.open();
    Table t(&db);
    t.setTableName(table);
    t.open();
    std::vector<Record> out;
    for (t.first(); !t.eof(); t.next()) {
      Record r;
      for (int i = 0; i < t.fieldCount(); ++i) r[t.fieldDef(i).name] = t.field(i).asString();
      out.push_back(std::move(r));
    }
    return out;
  }
  std::vector<Record> dataRows(const std::string& table) const { return rows(data_, table); }
  std::vector<Record> exRows(const std::string& table) const { return rows(ex(), table); }

  // Replaces an exchange table by one of the given layout and rows (text
  // values; "T"/"F" for logical fields, numbers as text).
  void writeTable(const std::string& file, const std::vector<FieldDef>& fields,
                  const std::vector<Record>& values, const std::vector<dbase::IndexDef>& tags = {}) {
    for (const auto& e : fs::directory_iterator(ex_)) {
      if (files_stem_equal(e.path(), file)) fs::remove(e.path());
    }
    Database db;
    db.addParam("Path=" + ex());
    db.open();
    db.createTable(file, fields, tags);
    Table t(&db);
    t.setTableName(file);
    t.open();
    for (const Record& r : values) {
      t.append();
      for (const auto& [k, v] : r) {
        dbase::Field f = t.field(k);
        if (f.type() == FieldType::Boolean)
          f.setBoolean(v == "T");
        else if (f.type() == FieldType::Float || f.type() == FieldType::SmallInt)
          f.setFloat(std::stod(v));
        else
          f.setString(v);
      }
      t.post();
    }
  }

public:
  static bool files_stem_equal(const fs::path& p, const std::string& name) {
    std::string a = p.stem().string(), b = name;
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a == b;
  }

 protected:
  fs::path root_;
  fs::path ex_;
  std::string data_;
};

}  // namespace tarvel::exchange::test
