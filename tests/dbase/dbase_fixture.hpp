// A scratch data folder with one open connection, for the engine's tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbase/dbase.hpp"

namespace tarvel::dbase::test {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class DbaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarvel-dbase-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    connect(db);
  }
  void TearDown() override {
    db.close();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void connect(Database& d) {
    d.setDatabaseName("Tarvel");
    d.setDriverName("STANDARD");
    d.clearParams();
    d.addParam("Path=" + dir.string());
    d.open();
  }

  // A small table of courses: N, ABREV, TNC, NGRUP (tags N, ABREV, TNC).
  void makeCursos(const std::vector<std::tuple<int, std::string, std::string>>& rows) {
    db.createTable("Cursos",
                   {{"N", FieldType::SmallInt}, {"ABREV", FieldType::String, 3},
                    {"TNC", FieldType::String, 9}, {"HORAS", FieldType::Float}},
                   {{"N", "N"}, {"ABREV", "ABREV"}, {"TNC", "TNC"}});
    Table t(&db);
    t.setTableName("cursos");
    t.open();
    for (const auto& [n, abrev, tnc] : rows) {
      t.append();
      t.field("N").setInteger(n);
      t.field("ABREV").setString(abrev);
      t.field("TNC").setString(tnc);
      t.post();
    }
    t.close();
  }

  // The values of one field in the cursor's order, from the first row on.
  static std::vector<std::string> column(Table& t, const std::string& field) {
    std::vector<std::string> out;
    for (t.first(); !t.eof(); t.next()) out.push_back(t.field(field).asString());
    return out;
  }

  fs::path dir;
  Database db;
};

}  // namespace tarvel::dbase::test
