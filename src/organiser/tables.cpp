// Loading the organiser's input from the data folder and writing its result
// back into tipos and tipgrup.
#include "organiser/tables.hpp"

#include <algorithm>

#include "data/tables_aside.hpp"
#include "data/tableset.hpp"

namespace tarvel::organiser {

namespace {

// One table of the data folder, open for the duration of one operation.
// The operation closes it at its end, where the engine's report of a close
// that failed reaches the caller; after an error the table's own destructor
// lets it go without a word.
class OpenTable {
 public:
  OpenTable(dbase::Database& db, const std::string& name, const std::string& tag) : t_(&db) {
    t_.setTableName(name);
    t_.open();
    t_.setIndexName(tag);
  }
  dbase::Table* operator->() { return &t_; }
  dbase::Table& operator*() { return t_; }
  void close() { t_.close(); }

 private:
  dbase::Table t_;
};

// The rows of one course, in the order of the TNC tag.
void walkCourse(dbase::Table& t, const std::string& courseTnc, const auto& fn) {
  t.setFilter("TNC", courseTnc);
  for (t.first(); !t.eof() && !t.isEmpty(); t.next()) fn(t);
}

std::string text(dbase::Table& t, const std::string& name) { return t.field(name).asString(); }
int number(dbase::Table& t, const std::string& name) { return t.field(name).asInteger(); }

std::string recode(const std::string& code, Alphabet from, Alphabet to) {
  if (code.empty() || from == to) return code;
  int index = indexOfCode(from, code);
  return index < 0 ? code : codeOfIndex(to, index);
}

template <class Row>
void recodeSlots(Row& row, const Options& from, const Options& to) {
  for (int k = 0; k < kSlots; ++k) {
    auto i = static_cast<std::size_t>(k);
    row.div[i] = recode(row.div[i], from.divisionAlphabet, to.divisionAlphabet);
    row.con[i] = recode(row.con[i], from.connectionAlphabet, to.connectionAlphabet);
  }
}

// Every field SaveOrganizerResult writes, asked for before anything is
// deleted: a missing one throws the engine's error naming table and field.
void requireFields(dbase::Table& t, bool placed) {
  for (const char* name : {"N", "NALUM", "TNC", "OPCION", "REPITE"}) t.field(name);
  if (placed) {
    t.field("GRUPO");
    t.field("TNCG");
  }
  for (int k = 1; k <= kSlots; ++k) {
    t.field(data::asigField(k));
    if (placed) {
      t.field(data::divField(k));
      t.field(data::conField(k));
    }
  }
}

void deleteCourseRows(dbase::Table& t, const std::string& courseTnc) {
  t.setFilter("TNC", courseTnc);
  t.first();
  while (!t.isEmpty()) t.remove();
  t.clearFilter();
}

void markSelection(dbase::Database& db, const std::string& courseTnc,
                   const std::vector<int>& selected) {
  OpenTable t(db, "TIPOS2.DBF", "TNC");
  walkCourse(*t, courseTnc, [&](dbase::Table& row) {
    bool want = std::find(selected.begin(), selected.end(), number(row, "N")) != selected.end();
    if (row.field("SELEC").asBoolean() == want) return;
    row.edit();
    row.field("SELEC").setBoolean(want);
    row.post();
  });
  t.close();
}

}  // namespace

Input LoadOrganizerData(dbase::Database& db, const std::string& courseTnc,
                        const TypesScreenLists& lists, const Options& numbering) {
  Input in;
  in.options = numbering;
  in.nonCommonSubjects = lists.nonCommonSubjects;
  in.countedOptionalSubjects = lists.countedOptionalSubjects;

  {
    OpenTable t(db, "NOMASG.DBF", "ABREV");
    for (t->first(); !t->eof() && !t->isEmpty(); t->next())
      in.subjectNames.push_back({text(*t, "ABREV"), text(*t, "NOMBRE")});
    t.close();
  }
  {
    // Should the key be doubled, the course is its first row in TNC order,
    // the one a keyed search finds (the types screen and the exchange find
    // it so).
    OpenTable t(db, "CURSOS.DBF", "TNC");
    walkCourse(*t, courseTnc, [&](dbase::Table& row) {
      if (in.course) return;
      CourseRow c;
      c.abrev = text(row, "ABREV");
      c.ngrup = number(row, "NGRUP");
      c.maxalum = number(row, "MAXALUM");
      for (int k = 1; k <= kGroupLimits; ++k)
        c.nmaxal[static_cast<std::size_t>(k - 1)] = number(row, data::nmaxalField(k));
      in.course = c;
    });
    t.close();
  }
  {
    OpenTable t(db, "ASIGCUR.DBF", "TNC");
    walkCourse(*t, courseTnc, [&](dbase::Table& row) {
      CourseSubjectRow s;
      s.asig = text(row, "ASIG");
      s.ndiv = number(row, "NDIV");
      s.maxalum = number(row, "MAXALUM");
      s.nprof = number(row, "NPROF");
      s.blopt = number(row, "BLOPT");
      s.nasalum = number(row, "NASALUM");
      for (int k = 1; k <= kGroupLimits; ++k)
        s.nmaxal[static_cast<std::size_t>(k - 1)] = number(row, data::nmaxalField(k));
      in.courseSubjects.push_back(s);
    });
    t.close();
  }
  {
    OpenTable t(db, "TIPGRUP2.DBF", "TNC");
    walkCourse(*t, courseTnc, [&](dbase::Table& row) {
      PlacedRow p;
      p.nalum = number(row, "NALUM");
      if (p.nalum == 0) return;
      p.grupo = text(row, "GRUPO");
      p.opcion = text(row, "OPCION");
      p.repite = row.field("REPITE").asBoolean();
      for (int k = 1; k <= kSlots; ++k) {
        auto i = static_cast<std::size_t>(k - 1);
        p.asig[i] = text(row, data::asigField(k));
        p.div[i] = text(row, data::divField(k));
        p.con[i] = text(row, data::conField(k));
      }
      in.placedRows.push_back(std::move(p));
    });
    t.close();
  }
  // The selection goes into tipos2 before tipos2 is read for the types.
  markSelection(db, courseTnc, lists.selectedTypes);
  {
    OpenTable t(db, "TIPOS2.DBF", "TNC");
    walkCourse(*t, courseTnc, [&](dbase::Table& row) {
      TypeRow r;
      r.nalum = number(row, "NALUM");
      if (r.nalum == 0) return;
      r.selec = row.field("SELEC").asBoolean();
      r.opcion = text(row, "OPCION");
      r.repite = row.field("REPITE").asBoolean();
      for (int k = 1; k <= kSlots; ++k)
        r.asig[static_cast<std::size_t>(k - 1)] = text(row, data::asigField(k));
      in.typeRows.push_back(std::move(r));
    });
    t.close();
  }
  return in;
}

void SaveOrganizerResult(dbase::Database& db, const std::string& courseTnc, const Output& result) {
  // Both tables are made anew aside and swapped in together: a failure at
  // any write leaves the course's rows as they were, never deleted and half
  // written again, nor new types beside old group types.
  data::TablesAside aside(db, {"TIPOS.DBF", "TIPGRUP.DBF"});
  dbase::Table& tipos = aside.table("TIPOS.DBF");
  dbase::Table& tipgrup = aside.table("TIPGRUP.DBF");
  tipos.setIndexName("TNC");
  tipgrup.setIndexName("TNC");
  requireFields(tipos, false);
  requireFields(tipgrup, true);

  deleteCourseRows(tipos, courseTnc);
  deleteCourseRows(tipgrup, courseTnc);

  int n = tipos.recordCount();
  for (const SavedType& type : result.tipos) {
    dbase::Table& t = tipos;
    t.append();
    t.field("N").setInteger(n++);
    t.field("NALUM").setInteger(type.nalum);
    t.field("TNC").setString(courseTnc);
    t.field("OPCION").setString(type.opcion);
    t.field("REPITE").setBoolean(type.repite);
    for (int k = 1; k <= kSlots; ++k)
      t.field(data::asigField(k)).setString(type.asig[static_cast<std::size_t>(k - 1)]);
    t.post();
  }

  n = tipgrup.recordCount();
  for (const SavedGroupType& type : result.tipgrup) {
    dbase::Table& t = tipgrup;
    t.append();
    t.field("N").setInteger(n++);
    t.field("NALUM").setInteger(type.nalum);
    t.field("TNC").setString(courseTnc);
    t.field("GRUPO").setString(type.grupo);
    t.field("TNCG").setString(data::makeTncg(courseTnc, type.tncg));
    t.field("OPCION").setString(type.opcion);
    t.field("REPITE").setBoolean(type.repite);
    for (int k = 1; k <= kSlots; ++k) {
      auto i = static_cast<std::size_t>(k - 1);
      t.field(data::asigField(k)).setString(type.asig[i]);
      t.field(data::divField(k)).setString(type.div[i]);
      t.field(data::conField(k)).setString(type.con[i]);
    }
    t.post();
  }
  aside.commit();
}

void recodePlacedRows(std::vector<PlacedRow>& rows, const Options& from, const Options& to) {
  for (PlacedRow& row : rows) {
    row.grupo = recode(row.grupo, from.groupAlphabet, to.groupAlphabet);
    recodeSlots(row, from, to);
  }
}

void recodeResult(Output& result, const Options& from, const Options& to) {
  for (SavedGroupType& row : result.tipgrup) {
    row.grupo = recode(row.grupo, from.groupAlphabet, to.groupAlphabet);
    row.tncg = recode(row.tncg, from.groupAlphabet, to.groupAlphabet);
    recodeSlots(row, from, to);
  }
}

}  // namespace tarvel::organiser
