/*
 * Builds the layouts of every table of a data folder once (fields, tags, and whether a table is
 * remade each time or has a memo file) and uses them to create, complete or re-tag a folder's
 * tables. `tableLayout` looks a layout up by the numeric value of its `TableId`, so
 * `buildTableSet` must push tables in the enum's order. It also makes the composite key strings
 * the tables use and points the shared connection at a folder, clearing what killed writers left
 * there first.
 */
#include "data/tableset.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/aside.hpp"
#include "platform/files.hpp"
#include "text/text.hpp"

namespace tarvel::data {

using dbase::FieldDef;
using dbase::FieldType;
using dbase::IndexDef;

namespace {

// Widths above kMaxTextWidth are cut to it, so any width asked for still gives a field the engine
// accepts.
FieldDef text(std::string name, int width) {
  return {std::move(name), FieldType::String, std::min(width, kMaxTextWidth), 0};
}
FieldDef smallInt(std::string name) { return {std::move(name), FieldType::SmallInt, 0, 0}; }
// Stated rather than left to the engine's defaults: the import checks the
// hours it reads against them before it writes anything.
FieldDef floatField(std::string name) { return {std::move(name), FieldType::Float, 20, 4}; }
FieldDef boolean(std::string name) { return {std::move(name), FieldType::Boolean, 0, 0}; }
FieldDef memo(std::string name) { return {std::move(name), FieldType::Memo, 0, 0}; }

// The tag's name and its expression are both the field name, so each tag indexes that one field;
// `descending` is true only for the count and counter tags below.
IndexDef tag(std::string name, bool descending = false) {
  return {name, name, descending};
}

// Appends kGroupSlots small integers named by nmaxalField(1..kGroupSlots); computeGroupCounts
// fills them with kStudentsPerGroup for the first `groups` slots and 0 for the rest.
void addNmaxal(std::vector<FieldDef>& f) {
  for (int k = 1; k <= kGroupSlots; ++k) f.push_back(smallInt(nmaxalField(k)));
}

// Each TableLayout lists the id, the file name, the table name, fields, tags, then the working
// flag and the memo flag.
std::vector<TableLayout> buildTableSet() {
  std::vector<TableLayout> set;

  {
    TableLayout t{TableId::NomAsg, "nomasg", "NomAsg", {}, {}, false, false};
    t.fields = {smallInt("N"), text("ABREV", 4), text("ABREV8", 8), text("NOMBRE", 40)};
    t.indexes = {tag("N"), tag("ABREV")};
    set.push_back(std::move(t));
  }
  {
    // testFolderLayout counts these fields: 8 plus kGroupSlots must come to 38 for a folder made
    // here to open as Current, so adding or removing a field changes that test.
    TableLayout t{TableId::Cursos, "cursos", "Cursos", {}, {}, false, false};
    t.fields = {smallInt("N"),     text("ABREV", 3), text("TURNO", 1),  text("NIVEL", 5),
                text("CURSO", 3),  text("TNC", 9),   smallInt("NGRUP"), smallInt("MAXALUM")};
    addNmaxal(t.fields);
    t.indexes = {tag("N"), tag("TNC"), tag("ABREV")};
    set.push_back(std::move(t));
  }
  {
    TableLayout t{TableId::Grupos, "grupos", "Grupos", {}, {}, false, false};
    t.fields = {smallInt("N"),    text("ABREV", 4), text("TURNO", 1), text("NIVEL", 5),
                text("CURSO", 3), text("GRUPO", 1), text("TNC", 9),   text("TNCG", 11)};
    t.indexes = {tag("N"), tag("TNC"), tag("TNCG")};
    set.push_back(std::move(t));
  }
  {
    TableLayout t{TableId::Prof, "prof", "Prof", {}, {}, false, false};
    t.fields = {smallInt("N"), text("ABREV", 4), text("NOMBRE", 40), text("DEPART", 40)};
    t.indexes = {tag("N"), tag("ABREV")};
    set.push_back(std::move(t));
  }
  {
    TableLayout t{TableId::Aulas, "aulas", "Aulas", {}, {}, false, false};
    t.fields = {smallInt("N"), text("ABREV", 4), text("NOMBRE", 40), text("EDIFICIO", 1)};
    t.indexes = {tag("N"), tag("ABREV")};
    set.push_back(std::move(t));
  }
  {
    TableLayout t{TableId::AsigCur, "asigcur", "AsigCur", {}, {}, false, false};
    t.fields = {smallInt("N"),       text("TNC", 9),      text("ASIG", 4),      floatField("HORAS"),
                boolean("CUENTA"),   boolean("MOSTRAR"),  smallInt("CONTADOR"), smallInt("NDIV"),
                smallInt("MAXALUM"), smallInt("NPROF"),   smallInt("BLOPT"),    smallInt("NASALUM"),
                smallInt("TIPO")};
    addNmaxal(t.fields);
    t.indexes = {tag("N"), tag("TNC"), tag("ASIG"), tag("CONTADOR", true)};
    set.push_back(std::move(t));
  }
  {
    TableLayout t{TableId::Alum, "alum", "Alum", {}, {}, false, false};
    t.fields = {smallInt("N"),    text("EXPED", 20), text("NOMBRE", 50), text("GRUPO", 2),
                text("TNC", 9),   text("OPCION", 1), boolean("REPITE"),  boolean("ANULAR")};
    for (int k = 1; k <= kSubjectSlots; ++k) {
      t.fields.push_back(text(asigField(k), 4));
      t.fields.push_back(text(divField(k), 1));
    }
    // GRUPO and OPCION are added by completeAlumTags.
    t.indexes = {tag("N"), tag("EXPED"), tag("NOMBRE"), tag("TNC")};
    set.push_back(std::move(t));
  }
  {
    TableLayout t{TableId::Tipos, "tipos", "Tipos", {}, {}, false, false};
    t.fields = {smallInt("N"), smallInt("NALUM"), text("TNC", 9), text("OPCION", 1),
                boolean("REPITE")};
    for (int k = 1; k <= kSubjectSlots; ++k) t.fields.push_back(text(asigField(k), 4));
    t.indexes = {tag("N"), tag("TNC"), tag("NALUM", true)};
    set.push_back(std::move(t));
  }
  {
    // Marked working: createTables deletes this table's files and makes it again, empty, on every
    // call.
    TableLayout t{TableId::Tipos2, "tipos2", "Tipos2", {}, {}, true, false};
    // The display strings are asked for with 256 and made with the widest
    // character field there is.
    t.fields = {smallInt("N"),       smallInt("NALUM"),    text("TNC", 9),
                text("OPCION", 1),   boolean("REPITE"),    text("ASIGS", 256),
                text("ASIGSCOL", 256), text("ASIGSCU", 256), text("ASIGSCUCOL", 256),
                boolean("SELEC")};
    for (int k = 1; k <= kSubjectSlots; ++k) t.fields.push_back(text(asigField(k), 4));
    t.indexes = {tag("N"), tag("TNC"), tag("NALUM", true)};
    set.push_back(std::move(t));
  }
  // Shared by tipgrup and tipgrup2; only tipgrup2 gets the four memo fields, which is why only its
  // layout sets hasMemo and has a .dbt to remove.
  auto placedTypes = [](TableLayout& t, bool withMemos) {
    t.fields = {smallInt("N"),    smallInt("NALUM"), text("TNC", 9),     text("TNCG", 11),
                text("GRUPO", 2), text("OPCION", 1), boolean("REPITE")};
    if (withMemos) {
      for (const char* m : {"ASIGSDCM", "ASIGSDCM1", "ASIGSDCM2", "ASIGSDCM3"}) t.fields.push_back(memo(m));
    }
    for (int k = 1; k <= kSubjectSlots; ++k) {
      t.fields.push_back(text(asigField(k), 4));
      t.fields.push_back(text(divField(k), 1));
      t.fields.push_back(text(conField(k), 3));
    }
    t.indexes = {tag("N"), tag("TNC"), tag("TNCG"), tag("NALUM", true)};
  };
  {
    TableLayout t{TableId::TipGrup, "tipgrup", "TipGrup", {}, {}, false, false};
    placedTypes(t, false);
    set.push_back(std::move(t));
  }
  {
    TableLayout t{TableId::TipGrup2, "tipgrup2", "TipGrup2", {}, {}, true, true};
    placedTypes(t, true);
    set.push_back(std::move(t));
  }
  {
    TableLayout t{TableId::Conex, "conex", "Conex", {}, {}, true, false};
    t.fields = {text("TNC", 9),     text("TNCCON", 12),  text("CON", 3),    text("GRUPO", 2),
                text("ASIGDIV", 6), smallInt("NALUM1"), smallInt("NALUM2"), smallInt("NCON")};
    t.indexes = {tag("TNC"), tag("TNCCON")};
    set.push_back(std::move(t));
  }
  return set;
}

}  // namespace

// A function-local static: the set is built on the first call only, and later calls return the
// same vector.
const std::vector<TableLayout>& tableSet() {
  static const std::vector<TableLayout> set = buildTableSet();
  return set;
}

// No bounds check: an id past the last table pushed reads outside the vector.
const TableLayout& tableLayout(TableId id) { return tableSet()[static_cast<size_t>(id)]; }

// snprintf cuts a result longer than 31 characters and always ends the buffer with a terminator,
// so the string returned is at most 31 characters.
std::string familyName(const char* format, int k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, k);
  return buf;
}

// Plain concatenation with no padding: "M", "ESO" and "1" give "MESO1", so the parts must already
// have the widths the keys are compared at.
std::string makeTnc(std::string_view turno, std::string_view nivel, std::string_view curso) {
  std::string key(turno);
  key += nivel;
  key += curso;
  return key;
}

std::string makeTncg(std::string_view tnc, std::string_view grupo) {
  std::string key(tnc);
  key += grupo;
  return key;
}

std::string makeTncCon(std::string_view tnc, std::string_view con) {
  std::string key(tnc);
  key += con;
  return key;
}

// The subject is padded to 4 display columns (text::width, not bytes) before the dot: "MAT" and
// "A" give "MAT .A"; a subject of 4 or more columns is neither padded nor cut.
std::string makeAsigDiv(std::string_view asig, std::string_view div) {
  std::string key(asig);
  if (const std::size_t w = text::width(asig); w < 4) key.append(4 - w, ' ');
  key += '.';
  key += div;
  return key;
}

// openDataFolder uses this to open a folder; saveDataFolderAs uses it to move to the target after
// a copy, or back to the source after a failure.
void pointConnectionAt(dbase::Database& db, const std::string& folder) {
  db.close();
  // What a killed writer left in the folder goes or comes back before any
  // of its tables is read; so does the folder itself, stepped aside.
  files::clearLeftoversAt(folder);
  db.setDatabaseName("Tarvel");
  db.setDriverName("STANDARD");
  db.clearParams();
  db.addParam("Path=" + files::toLocal(folder).string());
  db.open();
}

namespace {

// Creates the table when its .dbf is missing, and gives a .dbf without its
// .mdx its tags again.
void completeTable(dbase::Database& db, const std::string& dataFolder, const TableLayout& t) {
  const std::string dbf = files::join(dataFolder, t.dbfName());
  const std::string mdx = files::join(dataFolder, t.mdxName());
  const bool hasDbf = files::fileExists(dbf);
  const bool hasMdx = files::fileExists(mdx);
  if (hasDbf && hasMdx) return;
  if (!hasDbf) {
    // An .mdx left without its .dbf is deleted before the table is made, so the new table does not
    // meet an index file from another one.
    files::deleteFile(mdx);
    db.createTable(t.tableName, t.fields, t.indexes);
  } else {
    // The rows of a table that lost its index file are kept: only the tags
    // are made again.
    db.rebuildIndexes(t.tableName, t.indexes);
  }
}

}  // namespace

// convertM2Tables calls this after its swap; tables not marked working keep their rows and only
// get missing files back.
void createTables(dbase::Database& db, const std::string& dataFolder) {
  for (const TableLayout& t : tableSet()) {
    if (t.working) {
      files::deleteFile(files::join(dataFolder, t.dbfName()));
      files::deleteFile(files::join(dataFolder, t.mdxName()));
      // The memo file belongs to the .dbf just removed; a stale one would
      // otherwise sit beside the new table.
      if (t.hasMemo) files::deleteFile(files::join(dataFolder, t.dbtName()));
    }
    completeTable(db, dataFolder, t);
  }
}

// The same completion without wiping the working tables, so every existing row stays.
void completeTables(dbase::Database& db, const std::string& dataFolder) {
  for (const TableLayout& t : tableSet()) completeTable(db, dataFolder, t);
}

// Opened exclusively because adding a tag rewrites alum's index file; tag names are compared
// ignoring letter case, so a second call adds nothing.
void completeAlumTags(dbase::Database& db) {
  dbase::Table alum(&db);
  alum.setTableName("Alum");
  alum.openExclusive();
  std::vector<std::string> names = alum.indexTagNames();
  std::sort(names.begin(), names.end());
  auto has = [&](const char* tagName) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return files::equalsNoCase(n, tagName); });
  };
  if (!has("GRUPO")) alum.addIndex({"GRUPO", "GRUPO", false});
  if (!has("OPCION")) alum.addIndex({"OPCION", "OPCION", false});
  alum.close();
}

}  // namespace tarvel::data
