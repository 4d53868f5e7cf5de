// Data folders for the organiser's table tests and benchmark: a temporary
// folder with the table set, one course written into nomasg, cursos,
// asigcur, tipgrup2 and tipos2 from the engine's input rows, and readers of
// what the organiser saved into tipos and tipgrup.
#pragma once

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "organiser/organiser.hpp"

namespace orgtables {

namespace fs = std::filesystem;
namespace org = tarvel::organiser;
using tarvel::dbase::Database;
using tarvel::dbase::Table;

// A data folder that removes itself.
class TempDataFolder {
 public:
  TempDataFolder() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("tarvel-org-" + std::to_string(rd()));
    fs::create_directories(path_);
    tarvel::data::pointConnectionAt(db, folder());
    tarvel::data::createTables(db, folder());
  }
  ~TempDataFolder() {
    db.close();
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string folder() const { return path_.string() + "/"; }
  Database db;

 private:
  fs::path path_;
};

struct CourseKey {
  std::string turno = "M", nivel = "ESO", curso = "1", abrev = "1E";
  std::string tnc() const { return turno + nivel + curso; }
};

inline void putTexts(Table& t, const char* format, const std::array<std::string, org::kSlots>& v) {
  for (int k = 1; k <= org::kSlots; ++k)
    t.field(tarvel::data::familyName(format, k)).setString(v[static_cast<std::size_t>(k - 1)]);
}

inline void putLimits(Table& t, const std::array<int, org::kGroupLimits>& v) {
  for (int k = 1; k <= org::kGroupLimits; ++k)
    t.field(tarvel::data::nmaxalField(k)).setInteger(v[static_cast<std::size_t>(k - 1)]);
}

// Writes the rows of `in` as the course `key` (subject names only when
// `withNames`, since they are shared by every course).
inline void writeCourse(Database& db, const CourseKey& key, const org::Input& in,
                        bool withNames = true) {
  const std::string tnc = key.tnc();
  if (withNames) {
    Table t(&db);
    t.setTableName("nomasg");
    t.open();
    int n = t.recordCount();
    for (const auto& s : in.subjectNames) {
      t.append();
      t.field("N").setInteger(++n);
      t.field("ABREV").setString(s.abrev);
      t.field("NOMBRE").setString(s.nombre);
      t.post();
    }
  }
  if (in.course) {
    Table t(&db);
    t.setTableName("cursos");
    t.open();
    t.append();
    t.field("N").setInteger(t.recordCount() + 1);
    t.field("ABREV").setString(key.abrev);
    t.field("TURNO").setString(key.turno);
    t.field("NIVEL").setString(key.nivel);
    t.field("CURSO").setString(key.curso);
    t.field("TNC").setString(tnc);
    t.field("NGRUP").setInteger(in.course->ngrup);
    t.field("MAXALUM").setInteger(in.course->maxalum);
    putLimits(t, in.course->nmaxal);
    t.post();
  }
  {
    Table t(&db);
    t.setTableName("asigcur");
    t.open();
    for (const auto& s : in.courseSubjects) {
      t.append();
      t.field("N").setInteger(t.recordCount() + 1);
      t.field("TNC").setString(tnc);
      t.field("ASIG").setString(s.asig);
      t.field("NDIV").setInteger(s.ndiv);
      t.field("MAXALUM").setInteger(s.maxalum);
      t.field("NPROF").setInteger(s.nprof);
      t.field("BLOPT").setInteger(s.blopt);
      t.field("NASALUM").setInteger(s.nasalum);
      putLimits(t, s.nmaxal);
      t.post();
    }
  }
  {
    Table t(&db);
    t.setTableName("tipgrup2");
    t.open();
    for (const auto& r : in.placedRows) {
      t.append();
      t.field("N").setInteger(t.recordCount() + 1);
      t.field("NALUM").setInteger(r.nalum);
      t.field("TNC").setString(tnc);
      t.field("GRUPO").setString(r.grupo);
      t.field("TNCG").setString(tnc + r.grupo);
      t.field("OPCION").setString(r.opcion);
      t.field("REPITE").setBoolean(r.repite);
      putTexts(t, "ASIG%d", r.asig);
      putTexts(t, "DIV%d", r.div);
      putTexts(t, "CON%d", r.con);
      t.post();
    }
  }
  {
    Table t(&db);
    t.setTableName("tipos2");
    t.open();
    for (const auto& r : in.typeRows) {
      t.append();
      t.field("N").setInteger(t.recordCount() + 1);
      t.field("NALUM").setInteger(r.nalum);
      t.field("TNC").setString(tnc);
      t.field("OPCION").setString(r.opcion);
      t.field("REPITE").setBoolean(r.repite);
      t.field("SELEC").setBoolean(r.selec);
      putTexts(t, "ASIG%d", r.asig);
      t.post();
    }
  }
}

// One row of tipos or tipgrup as saved (tipos rows leave the placed fields
// empty).
struct SavedRow {
  int n = 0;
  int nalum = 0;
  std::string tncg, grupo, opcion;
  bool repite = false;
  std::array<std::string, org::kSlots> asig{}, div{}, con{};
  bool operator==(const SavedRow&) const = default;
};

// The rows of a course in tipos or tipgrup, in the order written (N).
inline std::vector<SavedRow> readSaved(Database& db, const std::string& table,
                                       const std::string& tnc) {
  Table t(&db);
  t.setTableName(table);
  t.open();
  t.setIndexName("N");
  t.setFilter("TNC", tnc);
  const bool placed = t.fieldIndex("GRUPO") >= 0;
  std::vector<SavedRow> rows;
  for (t.first(); !t.eof() && !t.isEmpty(); t.next()) {
    SavedRow r;
    r.n = t.field("N").asInteger();
    r.nalum = t.field("NALUM").asInteger();
    r.opcion = t.field("OPCION").asString();
    r.repite = t.field("REPITE").asBoolean();
    for (int k = 1; k <= org::kSlots; ++k) {
      auto i = static_cast<std::size_t>(k - 1);
      r.asig[i] = t.field(tarvel::data::asigField(k)).asString();
      if (placed) {
        r.div[i] = t.field(tarvel::data::divField(k)).asString();
        r.con[i] = t.field(tarvel::data::conField(k)).asString();
      }
    }
    if (placed) {
      r.grupo = t.field("GRUPO").asString();
      r.tncg = t.field("TNCG").asString();
    }
    rows.push_back(r);
  }
  return rows;
}

// Students by the set of their subjects (sorted, empty slots left out),
// with OPCION and REPITE: a student moved between tables or groups keeps
// its key, a lost or altered one does not.
using StudentCensus = std::map<std::string, int>;

inline std::string studentKey(const std::string& opcion, bool repite,
                              const std::array<std::string, org::kSlots>& asig) {
  std::vector<std::string> codes;
  for (const auto& a : asig)
    if (!a.empty()) codes.push_back(a);
  std::sort(codes.begin(), codes.end());
  std::string key = opcion + (repite ? "R" : "-") + ":";
  for (const auto& c : codes) key += c + ",";
  return key;
}

inline StudentCensus censusOfInput(const org::Input& in) {
  StudentCensus c;
  for (const auto& r : in.placedRows)
    if (r.nalum != 0) c[studentKey(r.opcion, r.repite, r.asig)] += r.nalum;
  for (const auto& r : in.typeRows)
    if (r.nalum != 0) c[studentKey(r.opcion, r.repite, r.asig)] += r.nalum;
  return c;
}

// tipos (placed types there with NALUM 0) and tipgrup of a course.
inline StudentCensus censusOfSaved(Database& db, const std::string& tnc) {
  StudentCensus c;
  for (const char* table : {"tipos", "tipgrup"})
    for (const SavedRow& r : readSaved(db, table, tnc))
      if (r.nalum != 0) c[studentKey(r.opcion, r.repite, r.asig)] += r.nalum;
  return c;
}

}  // namespace orgtables
