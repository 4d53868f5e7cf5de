// Rows for the screens' tests: students and subjects of a course written
// straight into a data folder's tables, and reading them back from disk.
#pragma once

#include <string>
#include <vector>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "fixture.hpp"

namespace tarvel::screens::test {

struct Student {
  std::string nombre;
  std::string tnc = "MESO1";
  std::vector<std::string> asigs = {};  // ASIG1, ASIG2, ... in order
  std::string anular = "";              // "T", "F" or "" (blank)
  std::string exped = "";
  std::string grupo = "";
  std::vector<std::string> divs = {};
  int n = 0;
};

struct Subject {
  std::string tnc;
  std::string asig;
  int n = 0;
  int tipo = 0;
  int blopt = 0;
};

inline void setLogical(dbase::Field f, const std::string& v) {
  if (v.empty())
    f.clear();
  else
    f.setBoolean(v == "T");
}

inline void addStudents(dbase::Database& db, const std::vector<Student>& students) {
  dbase::Table t(&db);
  t.setTableName("alum");
  t.open();
  for (const Student& s : students) {
    t.append();
    t.field("N").setInteger(s.n);
    t.field("NOMBRE").setString(s.nombre);
    t.field("EXPED").setString(s.exped);
    t.field("TNC").setString(s.tnc);
    t.field("GRUPO").setString(s.grupo);
    setLogical(t.field("ANULAR"), s.anular);
    for (std::size_t k = 0; k < s.asigs.size(); ++k)
      t.field(data::asigField(int(k) + 1)).setString(s.asigs[k]);
    for (std::size_t k = 0; k < s.divs.size(); ++k)
      t.field(data::divField(int(k) + 1)).setString(s.divs[k]);
    t.post();
  }
}

inline void addSubjects(dbase::Database& db, const std::vector<Subject>& subjects) {
  dbase::Table t(&db);
  t.setTableName("asigcur");
  t.open();
  for (const Subject& s : subjects) {
    t.append();
    t.field("N").setInteger(s.n);
    t.field("TNC").setString(s.tnc);
    t.field("ASIG").setString(s.asig);
    t.field("TIPO").setInteger(s.tipo);
    t.field("BLOPT").setInteger(s.blopt);
    t.post();
  }
}

// Every row of a table as "F1:F2:..." for the fields asked, in the order of
// `tag` ("" = physical), read by a fresh connection from the files.
inline std::vector<std::string> onDisk(const std::string& folder, const std::string& table,
                                       const std::vector<std::string>& fields,
                                       const std::string& tag = "") {
  dbase::Database db;
  data::pointConnectionAt(db, folder);
  dbase::Table t(&db);
  t.setTableName(table);
  t.open();
  t.setIndexName(tag);
  std::vector<std::string> out;
  for (t.first(); !t.eof(); t.next()) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i)
      row += (i ? ":" : "") + t.field(fields[i]).asString();
    out.push_back(row);
  }
  return out;
}

// The rows a table cursor shows, as onDisk writes them; leaves it on its first row.
inline std::vector<std::string> shown(dbase::Table& t, const std::vector<std::string>& fields) {
  std::vector<std::string> out;
  for (t.first(); !t.eof(); t.next()) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i)
      row += (i ? ":" : "") + t.field(fields[i]).asString();
    out.push_back(row);
  }
  t.first();
  return out;
}

}  // namespace tarvel::screens::test
