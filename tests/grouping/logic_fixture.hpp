// Fixture of the types screen's logic tests: a temporary data folder filled
// from JSON rows, the connection on it and a TypesLogic for course "C1".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "grouping/types.hpp"
#include "runner.hpp"

namespace tarvel::grouping::test {

namespace fs = std::filesystem;
using json = nlohmann::json;

// One field per code, named by data::familyName from `family` and the 1-based slot number.
inline json slots(const std::vector<std::string>& codes, const char* family = "ASIG%d") {
  json o = json::object();
  for (std::size_t i = 0; i < codes.size(); ++i) o[data::familyName(family, int(i) + 1)] = codes[i];
  return o;
}

// Keys of `b` overwrite the same keys of `a`.
inline json merged(json a, const json& b) {
  for (const auto& [k, v] : b.items()) a[k] = v;
  return a;
}

class TypesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // A random folder name keeps concurrent runs apart.
    dir_ = fs::temp_directory_path() / ("tarvel-grouping-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The logic built on db_ goes before db_ is closed; resetting it also makes L() build a new
    // one after a later SetUp.
    logic_.reset();
    db_.close();
    std::error_code ec;
    // Removal errors are ignored so teardown never fails a test.
    fs::remove_all(dir_, ec);
  }

  // Fills the folder with these tables and opens the connection on it.
  void build(const json& tables) {
    run::writeJsonTables(tables, dir_);
    data::pointConnectionAt(db_, dir_.string() + "/");
  }

  // Appends rows to a table of the open folder.
  void addRows(const std::string& table, const json& list) {
    dbase::Table t(&db_);
    t.setTableName(table);
    t.open();
    // A single object is taken as a one-row list.
    const json all = list.is_object() ? json::array({list}) : list;
    for (const json& row : all) {
      t.append();
      for (const auto& [k, v] : row.items()) {
        // Booleans are checked before numbers and integers before other numbers, since an integer
        // also counts as a number; nulls, arrays and objects set no field.
        if (v.is_boolean()) t.field(k).setBoolean(v.get<bool>());
        else if (v.is_number_integer()) t.field(k).setInteger(v.get<int>());
        else if (v.is_number()) t.field(k).setFloat(v.get<double>());
        else if (v.is_string()) t.field(k).setString(v.get<std::string>());
      }
      t.post();
    }
  }

  TypesLogic& L() {
    // Built lazily so a test can call build first; the same logic serves every later call until
    // TearDown.
    if (!logic_) logic_ = std::make_unique<TypesLogic>(db_, course_);
    return *logic_;
  }

  static json student(const std::string& opcion, bool repite, const std::vector<std::string>& codes,
                      bool anular = false, const std::string& tnc = "C1") {
    // Defaults: not annulled, course C1, name "alumno"; codes fill the slots in order.
    return merged({{"TNC", tnc}, {"OPCION", opcion}, {"REPITE", repite}, {"ANULAR", anular},
                   {"NOMBRE", "alumno"}},
                  slots(codes));
  }
  static json subject(const std::string& asig, double horas, bool cuenta = true, int tipo = 1,
                      const std::string& tnc = "C1") {
    return {{"TNC", tnc}, {"ASIG", asig}, {"HORAS", horas}, {"CUENTA", cuenta}, {"TIPO", tipo}};
  }
  static json type(int n, int nalum, const std::string& opcion, bool repite,
                   const std::vector<std::string>& codes, const std::string& tnc = "C1") {
    return merged({{"N", n}, {"NALUM", nalum}, {"TNC", tnc}, {"OPCION", opcion}, {"REPITE", repite}},
                  slots(codes));
  }
  // A placed type; `cells` are {code, division, connection} per slot.
  static json placed(int n, int nalum, const std::string& grupo, const std::string& opcion, bool repite,
                     const std::vector<std::array<std::string, 3>>& cells, const std::string& tnc = "C1") {
    // TNCG joins course and group, e.g. "C1" and "A" give "C1A".
    json o = {{"N", n},          {"NALUM", nalum},   {"TNC", tnc},       {"TNCG", tnc + grupo},
              {"GRUPO", grupo},  {"OPCION", opcion}, {"REPITE", repite}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Each cell fills the code, division and connection fields of slot i + 1.
      o[data::asigField(int(i) + 1)] = cells[i][0];
      o[data::divField(int(i) + 1)] = cells[i][1];
      o[data::conField(int(i) + 1)] = cells[i][2];
    }
    return o;
  }

  // Fields of every row of a table in record order.
  std::vector<std::vector<std::string>> rows(const std::string& table, const std::vector<std::string>& fields) {
    dbase::Table t(&db_);
    t.setTableName(table);
    t.open();
    std::vector<std::vector<std::string>> out;
    for (t.first(); !t.eof(); t.next()) {
      std::vector<std::string> r;
      // Every value is read back as a string, so tests compare numbers and booleans as text.
      for (const auto& f : fields) r.push_back(t.field(f).asString());
      out.push_back(std::move(r));
    }
    return out;
  }

  fs::path dir_;
  dbase::Database db_;
  std::string course_ = "C1";
  std::unique_ptr<TypesLogic> logic_;
};

}  // namespace tarvel::grouping::test
