#include "exchange/exchange.hpp"

#include <unistd.h>

#include <array>
#include <map>
#include <memory>
#include <unordered_map>

#include "data/datafolder.hpp"
#include "data/tableset.hpp"
#include "platform/files.hpp"

namespace tarvel::exchange {

using dbase::Database;
using dbase::FieldType;
using dbase::Table;
using data::asigField;
using data::divField;
using data::kSubjectSlots;

namespace {

enum class Kind { Text, Number, Logical };

struct FieldSpec {
  std::string name;
  Kind kind;
};

// The fields one step reads or writes, in the order the code addresses them.
using FieldList = std::vector<FieldSpec>;

FieldList texts(std::initializer_list<const char*> names) {
  FieldList list;
  for (const char* n : names) list.push_back({n, Kind::Text});
  return list;
}

// What the import reads of each table, in the order of its Values.
const FieldList& asigNomtFields() {
  static const FieldList f = texts({"COD", "NOMBRE", "CODLARGO"});
  return f;
}
const FieldList& cursostFields() {
  static const FieldList f = texts({"ABREV", "TURNO", "NIVEL", "CURSO"});
  return f;
}
const FieldList& asigcurtFields() {
  static const FieldList f = [] {
    FieldList l = texts({"NIVEL", "CURSO", "ASIG"});
    l.push_back({"HORAS", Kind::Number});
    return l;
  }();
  return f;
}
const FieldList& gruptFields() {
  static const FieldList f = texts({"ABREV", "TURNO", "NIVEL", "CURSO", "GRUPO"});
  return f;
}
const FieldList& proftFields() {
  static const FieldList f = texts({"ABREV", "NOMBRE", "DEPART"});
  return f;
}
const FieldList& aulatFields() {
  static const FieldList f = texts({"ABREV", "NOMBRE", "EDIFICIO"});
  return f;
}
// EXPED, NOMBRE, TURNO, NIVEL, CURSO, OPCION, REPITE, ASIG1..ASIG20.
constexpr int kAlumAsig1 = 7;
const FieldList& alumnostReadFields() {
  static const FieldList f = [] {
    FieldList l = texts({"EXPED", "NOMBRE", "TURNO", "NIVEL", "CURSO", "OPCION"});
    l.push_back({"REPITE", Kind::Logical});
    for (int k = 1; k <= kSubjectSlots; ++k) l.push_back({asigField(k), Kind::Text});
    return l;
  }();
  return f;
}

bool kindFits(FieldType type, Kind kind) {
  switch (kind) {
    case Kind::Text: return type == FieldType::String;
    case Kind::Number: return type == FieldType::SmallInt || type == FieldType::Float;
    case Kind::Logical: return type == FieldType::Boolean;
  }
  return false;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Text: return "texto";
    case Kind::Number: return "numérico";
    case Kind::Logical: return "lógico";
  }
  return "";
}

// The indexes of the fields in the table, after checking that each is there
// with its kind.
std::vector<int> checkFields(Table& t, const std::string& tableName, const FieldList& fields) {
  std::vector<int> indexes;
  for (const FieldSpec& f : fields) {
    const int i = t.fieldIndex(f.name);
    if (i < 0) {
      throw ExchangeError("La tabla «" + tableName + "» de la carpeta de intercambio no tiene el campo «" +
                          f.name + "»");
    }
    if (!kindFits(t.fieldDef(i).type, f.kind)) {
      throw ExchangeError("El campo «" + f.name + "» de la tabla «" + tableName +
                          "» de la carpeta de intercambio no es de tipo " + kindName(f.kind));
    }
    indexes.push_back(i);
  }
  return indexes;
}

void openExchangeFolder(Database& db, const std::string& folder) {
  if (!files::directoryExists(folder))
    throw ExchangeError("No se encuentra la carpeta de intercambio «" + folder + "»");
  db.setDatabaseName(folder);
  db.clearParams();
  db.addParam("Path=" + folder);
  db.open();
}

Rows readTable(Database& db, const std::string& name, const FieldList& fields) {
  Table t(&db);
  t.setTableName(name);
  // Another program's table: its files, index included, must stay as they are.
  t.setReadOnly(true);
  t.open();
  const std::vector<int> idx = checkFields(t, name, fields);
  Rows rows;
  rows.reserve(static_cast<std::size_t>(t.recordCount()));
  for (t.first(); !t.eof(); t.next()) {
    std::vector<Value> row(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      dbase::Field f = t.field(idx[i]);
      switch (fields[i].kind) {
        case Kind::Text: row[i].text = f.asString(); break;
        case Kind::Number: row[i].number = f.asFloat(); break;
        case Kind::Logical: row[i].logical = f.asBoolean(); break;
      }
    }
    rows.push_back(std::move(row));
  }
  t.close();
  return rows;
}

// Field indexes of a data-folder table, resolved once for a copy's loop.
struct Target {
  Table table;
  explicit Target(Database& db, const char* name) : table(&db) {
    table.setTableName(name);
    table.open();
  }
  int operator[](const std::string& field) { return table.field(field).index(); }
  dbase::Field f(int index) { return table.field(index); }
};

const char* const kSetOrder[] = {"NOMASG", "ASIGCUR", "CURSOS",  "GRUPOS",   "PROF",     "AULAS",
                                 "ALUM",   "TIPOS",   "TIPOS2",  "TIPGRUP",  "TIPGRUP2", "CONEX"};

}  // namespace

// --- Import ------------------------------------------------------------------

ExchangeData readExchange(const std::string& exchangeFolder) {
  Database db;
  openExchangeFolder(db, exchangeFolder);
  // Every required table is looked for before any is read, so that the
  // message names the missing one rather than a later fault.
  for (const char* name : {"AsigNomt", "Cursost", "Asigcurt", "proft", "alumnost"}) {
    if (!db.tableExists(name))
      throw ExchangeError("No se encuentra la tabla «" + std::string(name) + "» en la carpeta de intercambio");
  }
  ExchangeData d;
  d.asigNomt = readTable(db, "AsigNomt", asigNomtFields());
  d.cursost = readTable(db, "Cursost", cursostFields());
  d.asigcurt = readTable(db, "Asigcurt", asigcurtFields());
  d.hasGrupt = db.tableExists("GRUPT");
  if (d.hasGrupt) d.grupt = readTable(db, "grupt", gruptFields());
  d.proft = readTable(db, "proft", proftFields());
  d.hasAulat = db.tableExists("AULAT");
  if (d.hasAulat) d.aulat = readTable(db, "aulat", aulatFields());
  d.alumnost = readTable(db, "alumnost", alumnostReadFields());
  return d;
}

std::vector<std::string> oldTableFiles(const std::string& dataFolder) {
  std::vector<std::string> found;
  for (const char* table : kSetOrder) {
    for (const char* ext : {".DBF", ".MDX"}) {
      const auto path = files::findInFolder(files::toLocal(dataFolder), std::string(table) + ext);
      if (!path.empty()) found.push_back(path.string());
    }
  }
  return found;
}

void writeDataFolder(Database& db, const ExchangeData& d, const std::string& dataFolder) {
  if (!files::directoryExists(dataFolder) && !files::createDirectories(dataFolder))
    throw ExchangeError(std::string(data::kFolderNotCreated) + dataFolder);
  // Tables of this folder may be open through the connection (an import into
  // the open folder); they close before their files go.
  db.close();
  for (const std::string& file : oldTableFiles(dataFolder)) files::deleteFile(file);
  data::pointConnectionAt(db, dataFolder);
  data::createTables(db, dataFolder);

  {  // a. subject names
    Target t(db, "NOMASG");
    const int n = t["N"], nombre = t["NOMBRE"], abrev = t["ABREV"], abrev8 = t["ABREV8"];
    int counter = 0;
    for (const auto& r : d.asigNomt) {
      t.table.append();
      t.f(n).setInteger(++counter);
      t.f(nombre).setString(r[1].text);
      t.f(abrev).setString(r[0].text);
      t.f(abrev8).setString(r[2].text);
      t.table.post();
    }
  }
  {  // b. courses, each with its subjects
    Target c(db, "Cursos"), s(db, "Asigcur");
    const int cn = c["N"], cabrev = c["ABREV"], cturno = c["TURNO"], cnivel = c["NIVEL"],
              ccurso = c["CURSO"], ngrup = c["NGRUP"], cmax = c["MAXALUM"], ctnc = c["TNC"];
    std::vector<int> cnmax, snmax;
    for (int k = 1; k <= data::kGroupSlots; ++k) {
      cnmax.push_back(c[data::nmaxalField(k)]);
      snmax.push_back(s[data::nmaxalField(k)]);
    }
    const int sn = s["N"], stnc = s["TNC"], sasig = s["ASIG"], shoras = s["HORAS"],
              scuenta = s["CUENTA"], smostrar = s["MOSTRAR"], stipo = s["TIPO"];
    int courses = 0, subjects = 0;
    for (const auto& r : d.cursost) {
      const std::string &turno = r[1].text, &nivel = r[2].text, &curso = r[3].text;
      c.table.append();
      c.f(cn).setInteger(++courses);
      c.f(cabrev).setString(r[0].text);
      c.f(cturno).setString(turno);
      c.f(cnivel).setString(nivel);
      c.f(ccurso).setString(curso);
      c.f(ngrup).setInteger(5);
      c.f(cmax).setInteger(40);
      c.f(ctnc).setString(data::makeTnc(turno, nivel, curso));
      for (int i : cnmax) c.f(i).setInteger(40);
      c.table.post();
      for (const auto& a : d.asigcurt) {
        if (a[0].text != nivel || a[1].text != curso) continue;
        s.table.append();
        s.f(sn).setInteger(++subjects);
        s.f(stnc).setString(data::makeTnc(turno, a[0].text, a[1].text));
        s.f(sasig).setString(a[2].text);
        s.f(shoras).setFloat(a[3].number);
        s.f(scuenta).setBoolean(true);
        s.f(smostrar).setBoolean(true);
        s.f(stipo).setInteger(1);
        for (int i : snmax) s.f(i).setInteger(40);
        s.table.post();
      }
    }
  }
  if (d.hasGrupt) {  // c. groups
    Target t(db, "GRUPOS");
    const int n = t["N"], abrev = t["ABREV"], turno = t["TURNO"], nivel = t["NIVEL"],
              curso = t["CURSO"], grupo = t["GRUPO"], tnc = t["TNC"], tncg = t["TNCG"];
    int counter = 0;
    for (const auto& r : d.grupt) {
      t.table.append();
      t.f(n).setInteger(++counter);
      t.f(abrev).setString(r[0].text);
      t.f(turno).setString(r[1].text);
      t.f(nivel).setString(r[2].text);
      t.f(curso).setString(r[3].text);
      t.f(grupo).setString(r[4].text);
      const std::string key = data::makeTnc(r[1].text, r[2].text, r[3].text);
      t.f(tnc).setString(key);
      t.f(tncg).setString(data::makeTncg(key, r[4].text));
      t.table.post();
    }
  }
  // d. teachers and e. rooms: the same three text fields after N.
  auto copyThree = [&db](const char* name, const Rows& rows, const FieldList& fields) {
    Target t(db, name);
    const int n = t["N"];
    std::vector<int> idx;
    for (const FieldSpec& f : fields) idx.push_back(t[f.name]);
    int counter = 0;
    for (const auto& r : rows) {
      t.table.append();
      t.f(n).setInteger(++counter);
      for (std::size_t i = 0; i < idx.size(); ++i) t.f(idx[i]).setString(r[i].text);
      t.table.post();
    }
  };
  copyThree("PROF", d.proft, proftFields());
  if (d.hasAulat) copyThree("AULAS", d.aulat, aulatFields());
  {  // f. students
    Target t(db, "ALUM");
    const int n = t["N"], exped = t["EXPED"], nombre = t["NOMBRE"], grupo = t["GRUPO"],
              tnc = t["TNC"], opcion = t["OPCION"], repite = t["REPITE"];
    std::vector<int> asig, div;
    for (int k = 1; k <= kSubjectSlots; ++k) {
      asig.push_back(t[asigField(k)]);
      div.push_back(t[divField(k)]);
    }
    int counter = 0;
    for (const auto& r : d.alumnost) {
      t.table.append();
      t.f(n).setInteger(++counter);
      t.f(exped).setString(r[0].text);
      t.f(nombre).setString(r[1].text);
      t.f(grupo).setString("");
      t.f(tnc).setString(data::makeTnc(r[2].text, r[3].text, r[4].text));
      t.f(opcion).setString(r[5].text);
      t.f(repite).setBoolean(r[6].logical);
      for (int k = 0; k < kSubjectSlots; ++k) {
        t.f(asig[static_cast<std::size_t>(k)]).setString(r[static_cast<std::size_t>(kAlumAsig1 + k)].text);
        t.f(div[static_cast<std::size_t>(k)]).setString("");
      }
      t.table.post();
    }
  }
  data::computeGroupCounts(db);
  // The batch's end: whatever a table still open through the connection
  // wrote is on the disk.
  db.flush();
}

void importDataFolder(Database& db, const std::string& exchangeFolder, const std::string& dataFolder) {
  const ExchangeData d = readExchange(exchangeFolder);
  writeDataFolder(db, d, dataFolder);
}

// --- Export ------------------------------------------------------------------

void RebuildGroupsTable(Database& db) {
  Table tipgrup(&db), grupos(&db), cursos(&db);
  tipgrup.setTableName("TIPGRUP.DBF");
  grupos.setTableName("GRUPOS.DBF");
  cursos.setTableName("CURSOS.DBF");
  tipgrup.open();
  tipgrup.setIndexName("TNCG");
  grupos.open();
  grupos.setIndexName("TNCG");
  cursos.open();
  cursos.setIndexName("TNC");

  grupos.emptyTable();
  const int tTncg = tipgrup.field("TNCG").index(), tTnc = tipgrup.field("TNC").index(),
            tGrupo = tipgrup.field("GRUPO").index();
  const int cAbrev = cursos.field("ABREV").index(), cTurno = cursos.field("TURNO").index(),
            cNivel = cursos.field("NIVEL").index(), cCurso = cursos.field("CURSO").index();
  const int gN = grupos.field("N").index(), gAbrev = grupos.field("ABREV").index(),
            gTurno = grupos.field("TURNO").index(), gNivel = grupos.field("NIVEL").index(),
            gCurso = grupos.field("CURSO").index(), gGrupo = grupos.field("GRUPO").index(),
            gTnc = grupos.field("TNC").index(), gTncg = grupos.field("TNCG").index();
  int counter = 0;
  for (tipgrup.first(); !tipgrup.eof(); tipgrup.next()) {
    const std::string tncg = tipgrup.field(tTncg).asString();
    if (grupos.findKey(tncg)) continue;
    const std::string tnc = tipgrup.field(tTnc).asString();
    if (!cursos.findKey(tnc)) continue;
    const std::string grupo = tipgrup.field(tGrupo).asString();
    grupos.append();
    grupos.field(gN).setInteger(++counter);
    grupos.field(gAbrev).setString(cursos.field(cAbrev).asString() + grupo);
    grupos.field(gTurno).setString(cursos.field(cTurno).asString());
    grupos.field(gNivel).setString(cursos.field(cNivel).asString());
    grupos.field(gCurso).setString(cursos.field(cCurso).asString());
    grupos.field(gGrupo).setString(grupo);
    grupos.field(gTnc).setString(tnc);
    grupos.field(gTncg).setString(tncg);
    grupos.post();
  }
  tipgrup.close();
  grupos.close();
  cursos.close();
}

bool CopyFileBytes(const std::string& destination, const std::string& source) {
  try {
    files::copyFileBytes(source, destination);
    return true;
  } catch (const files::FileError&) {
    // Neither caller reports a copy that could not be made; the result says so.
    return false;
  }
}

namespace {

// Files of a table that we may not write (a read-only .dbf, .mdx or .dbt)
// would stop the export half way; the engine itself would open them for
// reading only.
void checkWritableFiles(Database& db, const std::string& name) {
  const std::filesystem::path file = db.findTableFile(name);
  for (const char* ext : {"", ".mdx", ".dbt"}) {
    std::filesystem::path p = file;
    if (*ext) {
      p = files::findInFolder(file.parent_path(), file.stem().string() + ext);
      if (p.empty()) continue;
    }
    if (::access(p.c_str(), W_OK) != 0)
      throw ExchangeError("No se puede escribir en la tabla «" + name + "» de la carpeta de intercambio");
  }
}

// One exchange table that the export writes, opened and checked before the
// first write of the export.
struct ExchangeTarget {
  std::string name;
  Table table;
  std::map<std::string, int> field;  // name -> index, for the fields written

  ExchangeTarget(Database& db, std::string tableName, const FieldList& fields)
      : name(std::move(tableName)), table(&db) {
    table.setTableName(name);
    // Nobody else may change it between the check and the writes.
    table.openExclusive();
    const std::vector<int> idx = checkFields(table, name, fields);
    for (std::size_t i = 0; i < fields.size(); ++i) field[fields[i].name] = idx[i];
    // The engine refuses every write to a table whose index it cannot keep
    // valid; a new row begun and dropped asks it now, before anything is
    // written, rather than half way through the export.
    table.append();
    table.cancel();
  }
  dbase::Field f(const std::string& n) { return table.field(field.at(n)); }
};

std::string joinKey(std::initializer_list<std::string> parts) {
  std::string k;
  for (const std::string& p : parts) {
    k += p;
    k += '\x1f';
  }
  return k;
}

// The merge's search from the first row for the first row with the key, done
// with one scan and a map of the first row of every key. A row appended by
// the merge is entered under its key as stored, which is what a later scan
// would compare.
class KeyedRows {
 public:
  KeyedRows(ExchangeTarget& t, std::vector<std::string> keyFields)
      : t_(t), keys_(std::move(keyFields)) {
    Table& tb = t_.table;
    for (tb.first(); !tb.eof(); tb.next()) rows_.emplace(storedKey(), tb.rowIndex());
  }
  // Puts the table in edit state on the row with the key, or on a new row
  // appended at the end; true when the row is new.
  bool editOrAppend(const std::string& key) {
    auto it = rows_.find(key);
    if (it != rows_.end()) {
      t_.table.moveToRow(it->second);
      t_.table.edit();
      return false;
    }
    t_.table.append();
    return true;
  }
  // After the post of a new row.
  void posted(bool isNew) {
    if (isNew) rows_.emplace(storedKey(), t_.table.rowIndex());
  }

 private:
  std::string storedKey() {
    std::string k;
    for (const std::string& f : keys_) {
      k += t_.f(f).asString();
      k += '\x1f';
    }
    return k;
  }
  ExchangeTarget& t_;
  std::vector<std::string> keys_;
  std::unordered_map<std::string, int> rows_;
};

FieldList alumnostWriteFields() {
  FieldList l = texts({"EXPED", "NOMBRE", "GRUPO", "TURNO", "NIVEL", "CURSO", "OPCION"});
  l.push_back({"REPITE", Kind::Logical});
  for (int k = 1; k <= kSubjectSlots; ++k) {
    l.push_back({asigField(k), Kind::Text});
    l.push_back({divField(k), Kind::Text});
  }
  return l;
}

bool exchangeFile(const std::string& folder, const char* name) {
  return !files::findInFolder(folder, name).empty();
}

// A data-folder table read in stored order, row by row.
struct Source {
  Table table;
  Source(Database& db, const char* name) : table(&db) {
    table.setTableName(name);
    table.open();
  }
  std::string s(const char* field) { return table.field(field).asString(); }
};

}  // namespace

ExportReport exportResults(Database& db, const std::string& dataFolder, const std::string& exchangeFolder) {
  ExportReport report;
  Database ex;
  const bool folder = files::directoryExists(exchangeFolder);
  std::unique_ptr<ExchangeTarget> asigNomt, cursost, asigcurt, grupost, proft, aulat, alumnost;
  if (folder) {
    ex.setDatabaseName(exchangeFolder);
    ex.addParam("Path=" + exchangeFolder);
    ex.open();
    // Every table a step writes is checked before the first write: its
    // fields through read-only opens of them all (an open for writing may
    // already tidy a table's files, a stale index rebuilt, and nothing may
    // change when a later table fails), then the opens for writing.
    const bool courses = exchangeFile(exchangeFolder, "ASIGCURt.DBF") && exchangeFile(exchangeFolder, "CURSOSt.DBF");
    struct Planned {
      const char* file;
      const char* name;
      FieldList fields;
      std::unique_ptr<ExchangeTarget>* target;
    };
    const std::vector<Planned> plan = {
        {"AsigNomt.DBF", "AsigNomt", asigNomtFields(), &asigNomt},
        {courses ? "CURSOSt.DBF" : nullptr, "Cursost", cursostFields(), &cursost},
        {courses ? "ASIGCURt.DBF" : nullptr, "Asigcurt", asigcurtFields(), &asigcurt},
        {"GRUPOST.DBF", "grupost", gruptFields(), &grupost},
        {"PROFT.DBF", "proft", proftFields(), &proft},
        {"AULAT.DBF", "aulat", aulatFields(), &aulat},
        {"ALUMNOST.DBF", "alumnost", alumnostWriteFields(), &alumnost},
    };
    std::vector<const Planned*> present;
    for (const Planned& p : plan)
      if (p.file && exchangeFile(exchangeFolder, p.file)) present.push_back(&p);
    for (const Planned* p : present) {
      Table look(&ex);
      look.setTableName(p->name);
      look.setReadOnly(true);
      look.open();
      checkFields(look, p->name, p->fields);
      checkWritableFiles(ex, p->name);
    }
    for (const Planned* p : present) *p->target = std::make_unique<ExchangeTarget>(ex, p->name, p->fields);
  }

  RebuildGroupsTable(db);

  if (asigNomt) {
    Source src(db, "NOMASG");
    KeyedRows rows(*asigNomt, {"COD"});
    for (src.table.first(); !src.table.eof(); src.table.next()) {
      const bool isNew = rows.editOrAppend(joinKey({src.s("ABREV")}));
      asigNomt->f("NOMBRE").setString(src.s("NOMBRE"));
      if (isNew) asigNomt->f("COD").setString(src.s("ABREV"));
      asigNomt->f("CODLARGO").setString(src.s("ABREV8"));
      asigNomt->table.post();
      rows.posted(isNew);
    }
    report.tablesWritten.push_back(asigNomt->name);
    asigNomt.reset();
  }

  if (cursost) {
    Source courses(db, "Cursos");
    // The subjects of every course, read once: (TNC, ASIG, HORAS) in stored order.
    struct Subject {
      std::string tnc, asig;
      double horas;
    };
    std::vector<Subject> subjects;
    {
      Source s(db, "Asigcur");
      for (s.table.first(); !s.table.eof(); s.table.next())
        subjects.push_back({s.s("TNC"), s.s("ASIG"), s.table.field("HORAS").asFloat()});
    }
    KeyedRows courseRows(*cursost, {"ABREV"});
    KeyedRows subjectRows(*asigcurt, {"NIVEL", "CURSO", "ASIG"});
    for (courses.table.first(); !courses.table.eof(); courses.table.next()) {
      const bool isNew = courseRows.editOrAppend(joinKey({courses.s("ABREV")}));
      if (isNew) cursost->f("ABREV").setString(courses.s("ABREV"));
      cursost->f("TURNO").setString(courses.s("TURNO"));
      cursost->f("NIVEL").setString(courses.s("NIVEL"));
      cursost->f("CURSO").setString(courses.s("CURSO"));
      cursost->table.post();
      courseRows.posted(isNew);
      // The key as the exchange row now holds it, which may be cut.
      const std::string nivel = cursost->f("NIVEL").asString(), curso = cursost->f("CURSO").asString();
      const std::string tnc = data::makeTnc(cursost->f("TURNO").asString(), nivel, curso);
      for (const Subject& s : subjects) {
        if (s.tnc != tnc) continue;
        const bool newSubject = subjectRows.editOrAppend(joinKey({nivel, curso, s.asig}));
        if (newSubject) {
          asigcurt->f("NIVEL").setString(nivel);
          asigcurt->f("CURSO").setString(curso);
          asigcurt->f("ASIG").setString(s.asig);
        }
        asigcurt->f("HORAS").setFloat(s.horas);
        asigcurt->table.post();
        subjectRows.posted(newSubject);
      }
    }
    report.tablesWritten.push_back(cursost->name);
    report.tablesWritten.push_back(asigcurt->name);
    cursost.reset();
    asigcurt.reset();
  }

  if (grupost) {
    Source src(db, "GRUPOS");
    grupost->table.emptyTable();
    for (src.table.first(); !src.table.eof(); src.table.next()) {
      grupost->table.append();
      for (const char* f : {"ABREV", "TURNO", "NIVEL", "CURSO", "GRUPO"}) grupost->f(f).setString(src.s(f));
      grupost->table.post();
    }
    report.tablesWritten.push_back(grupost->name);
    grupost.reset();
  }

  auto mergeThree = [&db, &report](std::unique_ptr<ExchangeTarget>& target, const char* source,
                                   const char* second, const char* third) {
    if (!target) return;
    Source src(db, source);
    KeyedRows rows(*target, {"ABREV"});
    for (src.table.first(); !src.table.eof(); src.table.next()) {
      const bool isNew = rows.editOrAppend(joinKey({src.s("ABREV")}));
      if (isNew) target->f("ABREV").setString(src.s("ABREV"));
      target->f(second).setString(src.s(second));
      target->f(third).setString(src.s(third));
      target->table.post();
      rows.posted(isNew);
    }
    report.tablesWritten.push_back(target->name);
    target.reset();
  };
  mergeThree(proft, "PROF", "NOMBRE", "DEPART");
  mergeThree(aulat, "AULAS", "NOMBRE", "EDIFICIO");

  if (alumnost) {
    // The course of a new row: the first course with the student's key.
    std::unordered_map<std::string, std::array<std::string, 3>> courseOf;
    {
      Source c(db, "Cursos");
      for (c.table.first(); !c.table.eof(); c.table.next())
        courseOf.emplace(c.s("TNC"), std::array<std::string, 3>{c.s("TURNO"), c.s("NIVEL"), c.s("CURSO")});
    }
    Source src(db, "ALUM");
    Table& a = src.table;
    const int sExped = a.field("EXPED").index(), sNombre = a.field("NOMBRE").index(),
              sGrupo = a.field("GRUPO").index(), sTnc = a.field("TNC").index(),
              sOpcion = a.field("OPCION").index(), sRepite = a.field("REPITE").index();
    std::vector<int> sAsig, sDiv, xAsig, xDiv;
    for (int k = 1; k <= kSubjectSlots; ++k) {
      sAsig.push_back(a.field(asigField(k)).index());
      sDiv.push_back(a.field(divField(k)).index());
      xAsig.push_back(alumnost->field.at(asigField(k)));
      xDiv.push_back(alumnost->field.at(divField(k)));
    }
    Table& x = alumnost->table;
    const int xExped = alumnost->field.at("EXPED"), xNombre = alumnost->field.at("NOMBRE"),
              xGrupo = alumnost->field.at("GRUPO"), xTurno = alumnost->field.at("TURNO"),
              xNivel = alumnost->field.at("NIVEL"), xCurso = alumnost->field.at("CURSO"),
              xOpcion = alumnost->field.at("OPCION"), xRepite = alumnost->field.at("REPITE");
    KeyedRows rows(*alumnost, {"EXPED"});
    for (a.first(); !a.eof(); a.next()) {
      const std::string exped = a.field(sExped).asString();
      const bool isNew = rows.editOrAppend(joinKey({exped}));
      if (isNew) x.field(xExped).setString(exped);
      x.field(xNombre).setString(a.field(sNombre).asString());
      x.field(xGrupo).setString(a.field(sGrupo).asString());
      if (isNew) {
        auto it = courseOf.find(a.field(sTnc).asString());
        if (it != courseOf.end()) {
          x.field(xTurno).setString(it->second[0]);
          x.field(xNivel).setString(it->second[1]);
          x.field(xCurso).setString(it->second[2]);
        }
      }
      x.field(xOpcion).setString(a.field(sOpcion).asString());
      x.field(xRepite).setBoolean(a.field(sRepite).asBoolean());
      for (std::size_t k = 0; k < sAsig.size(); ++k) {
        x.field(xAsig[k]).setString(a.field(sAsig[k]).asString());
        x.field(xDiv[k]).setString(a.field(sDiv[k]).asString());
      }
      x.post();
      rows.posted(isNew);
    }
    report.tablesWritten.push_back(alumnost->name);
    alumnost.reset();
  }

  for (const char* name : {"TIPGRUP.DBF", "TIPGRUP.MDX", "CONEX.DBF", "CONEX.MDX"}) {
    const auto source = files::findInFolder(files::toLocal(dataFolder), name);
    if (source.empty()) continue;
    auto target = files::findInFolder(exchangeFolder, name);
    if (target.empty()) target = std::filesystem::path(exchangeFolder) / name;
    if (CopyFileBytes(target.string(), source.string())) report.filesCopied.push_back(name);
  }
  db.flush();
  return report;
}

}  // namespace tarvel::exchange
