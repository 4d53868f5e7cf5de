#include "exchange/exchange.hpp"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "data/datafolder.hpp"
#include "data/tables_aside.hpp"
#include "data/tableset.hpp"
#include "platform/aside.hpp"
#include "platform/files.hpp"
#include "text/text.hpp"

namespace tarvel::exchange {

namespace fs = std::filesystem;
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

// Whether a field of this type serves a step. A field read as text may be of
// any type with a text form, as other readers of these tables read it (a
// course year stored as a number); one written as text must hold text.
bool kindFits(FieldType type, Kind kind, bool reading) {
  switch (kind) {
    case Kind::Text: return type == FieldType::String || (reading && type != FieldType::Unknown);
    case Kind::Number: return type == FieldType::SmallInt || type == FieldType::Float;
    case Kind::Logical: return type == FieldType::Boolean;
  }
  return false;
}

const char* kindName(Kind kind, bool reading) {
  switch (kind) {
    case Kind::Text: return reading ? "que se pueda leer como texto" : "texto";
    case Kind::Number: return "numérico";
    case Kind::Logical: return "lógico";
  }
  return "";
}

// The indexes of the fields in the table, after checking that each is there
// with a kind the step can use.
std::vector<int> checkFields(Table& t, const std::string& tableName, const FieldList& fields, bool reading) {
  std::vector<int> indexes;
  for (const FieldSpec& f : fields) {
    const int i = t.fieldIndex(f.name);
    if (i < 0) {
      throw ExchangeError("La tabla «" + tableName + "» de la carpeta de intercambio no tiene el campo «" +
                          f.name + "»");
    }
    if (!kindFits(t.fieldDef(i).type, f.kind, reading)) {
      throw ExchangeError("El campo «" + f.name + "» de la tabla «" + tableName +
                          "» de la carpeta de intercambio no es de tipo " + kindName(f.kind, reading));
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

const dbase::FieldDef& targetField(data::TableId table, std::string_view name) {
  for (const dbase::FieldDef& f : data::tableLayout(table).fields)
    if (f.name == name) return f;
  throw std::logic_error("no such field in the table set: " + std::string(name));
}

// A numeric field's text read as other dBase readers read it: blanks around
// it, a sign, a decimal comma or point, an exponent. Blank is 0. Anything
// else (the asterisks of a number that overflowed, "inf", "nan") is none.
std::optional<double> readNumber(std::string text) {
  if (text.empty()) return 0.0;
  for (char& c : text)
    if (c == ',') c = '.';
  std::string_view v = text;
  if (v.front() == '+') v.remove_prefix(1);
  if (v.empty() || !(std::isdigit(static_cast<unsigned char>(v.front())) || v.front() == '-' || v.front() == '.'))
    return std::nullopt;
  double d = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Whether a number can be stored in a numeric field of this width and
// decimals (as the engine writes it: rounded to the decimals).
bool numberFits(double value, const dbase::FieldDef& f) {
  char buf[400];
  if (std::fabs(value) >= 1e300) return false;
  const int n = std::snprintf(buf, sizeof buf, "%.*f", f.decimals, value);
  return n > 0 && n <= f.size;
}

// How the import reads one exchange table: its fields, where each text goes
// in the data folder (for the widths), the fields that name a row in
// messages, and the code whose cut values must stay distinct.
struct Stored {
  data::TableId table;
  const char* field;
};
struct ImportTable {
  const char* name;
  const FieldList& fields;
  std::vector<std::optional<Stored>> targets;  // per field; none: not stored as read
  std::vector<int> key;
  int code = -1;
};

const std::vector<ImportTable>& importTables() {
  using data::TableId;
  using S = std::optional<Stored>;
  static const std::vector<ImportTable> t = [] {
    std::vector<ImportTable> v;
    v.push_back({"AsigNomt", asigNomtFields(),
                 {S{{TableId::NomAsg, "ABREV"}}, S{{TableId::NomAsg, "NOMBRE"}}, S{{TableId::NomAsg, "ABREV8"}}},
                 {0}, 0});
    v.push_back({"Cursost", cursostFields(),
                 {S{{TableId::Cursos, "ABREV"}}, S{{TableId::Cursos, "TURNO"}}, S{{TableId::Cursos, "NIVEL"}},
                  S{{TableId::Cursos, "CURSO"}}},
                 {0}, 0});
    v.push_back({"Asigcurt", asigcurtFields(),
                 {std::nullopt, std::nullopt, S{{TableId::AsigCur, "ASIG"}}, S{{TableId::AsigCur, "HORAS"}}},
                 {0, 1, 2}});
    v.push_back({"grupt", gruptFields(),
                 {S{{TableId::Grupos, "ABREV"}}, S{{TableId::Grupos, "TURNO"}}, S{{TableId::Grupos, "NIVEL"}},
                  S{{TableId::Grupos, "CURSO"}}, S{{TableId::Grupos, "GRUPO"}}},
                 {0}});
    v.push_back({"proft", proftFields(),
                 {S{{TableId::Prof, "ABREV"}}, S{{TableId::Prof, "NOMBRE"}}, S{{TableId::Prof, "DEPART"}}},
                 {0}, 0});
    v.push_back({"aulat", aulatFields(),
                 {S{{TableId::Aulas, "ABREV"}}, S{{TableId::Aulas, "NOMBRE"}}, S{{TableId::Aulas, "EDIFICIO"}}},
                 {0}, 0});
    std::vector<S> alum = {S{{TableId::Alum, "EXPED"}}, S{{TableId::Alum, "NOMBRE"}}, std::nullopt, std::nullopt,
                           std::nullopt, S{{TableId::Alum, "OPCION"}}, std::nullopt};
    // Every ASIGk is as wide as ASIG1.
    for (int k = 1; k <= kSubjectSlots; ++k) alum.push_back(S{{TableId::Alum, "ASIG1"}});
    v.push_back({"alumnost", alumnostReadFields(), alum, {0}, 0});
    return v;
  }();
  return t;
}

const ImportTable& importTable(std::string_view name) {
  for (const ImportTable& t : importTables())
    if (t.name == name) return t;
  throw std::logic_error("no such exchange table");
}

std::string rowKey(const ImportTable& t, const std::vector<Value>& row) {
  std::string k;
  for (int i : t.key) {
    if (!k.empty()) k += ' ';
    k += row[static_cast<std::size_t>(i)].text;
  }
  return k;
}

// Reads one table and checks every value against its field in the data
// folder; the values that will be cut are added to `cuts`.
Rows readTable(Database& db, const ImportTable& spec, std::vector<CutValue>& cuts) {
  const std::string name = spec.name;
  const FieldList& fields = spec.fields;
  Table t(&db);
  t.setTableName(name);
  // Another program's table: its files, index included, must stay as they are.
  t.setReadOnly(true);
  t.open();
  const std::vector<int> idx = checkFields(t, name, fields, true);
  std::vector<const dbase::FieldDef*> target(fields.size(), nullptr);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!spec.targets[i]) continue;
    const Stored& s = *spec.targets[i];
    target[i] = &targetField(s.table, s.field);
  }
  Rows rows;
  rows.reserve(static_cast<std::size_t>(t.recordCount()));
  // The first whole code of each stored code, compared as the index
  // compares keys.
  std::map<std::string, std::string> codes;
  long recNo = 0;
  for (t.first(); !t.eof(); t.next()) {
    ++recNo;
    std::vector<Value> row(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      dbase::Field f = t.field(idx[i]);
      switch (fields[i].kind) {
        case Kind::Text:
        case Kind::Number: row[i].text = f.asText(); break;
        case Kind::Logical: row[i].logical = f.asBoolean(); break;
      }
    }
    const std::string key = rowKey(spec, row);
    const auto where = [&](std::size_t i) {
      return "El campo «" + fields[i].name + "» de la tabla «" + name + "» de la carpeta de intercambio, en la fila " +
             std::to_string(recNo) + (key.empty() ? "" : " («" + key + "»)") + ", tiene el valor «" + row[i].text +
             "»";
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].kind == Kind::Number) {
        const std::optional<double> n = readNumber(row[i].text);
        if (!n) throw ExchangeError(where(i) + ", que no es un número");
        if (target[i] && !numberFits(*n, *target[i]))
          throw ExchangeError(where(i) + ", que no cabe en la carpeta de datos (" + std::to_string(target[i]->size) +
                              " caracteres con " + std::to_string(target[i]->decimals) + " decimales)");
        row[i].number = *n;
      } else if (fields[i].kind == Kind::Text && target[i]) {
        const std::size_t width = static_cast<std::size_t>(target[i]->size);
        if (text::width(row[i].text) <= width) continue;
        const std::string stored = text::cut(row[i].text, width);
        cuts.push_back({name, fields[i].name, key, row[i].text, stored});
      }
    }
    if (spec.code >= 0 && target[static_cast<std::size_t>(spec.code)]) {
      const std::string& whole = row[static_cast<std::size_t>(spec.code)].text;
      const std::string stored =
          text::cut(whole, static_cast<std::size_t>(target[static_cast<std::size_t>(spec.code)]->size));
      const auto [it, fresh] = codes.emplace(text::collationKey(stored), whole);
      // Cut to one code, two rows would be one to every table that names
      // them, and the export could not tell them apart.
      if (!fresh && it->second != whole)
        throw ExchangeError("Los códigos «" + it->second + "» y «" + whole + "» del campo «" +
                            fields[static_cast<std::size_t>(spec.code)].name + "» de la tabla «" + name +
                            "» de la carpeta de intercambio quedarían iguales («" + stored +
                            "») en la carpeta de datos");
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

// The files of the table set as the import replaces them, in upper case as
// the program names them.
const char* const kSetOrder[] = {"NOMASG", "ASIGCUR", "CURSOS",  "GRUPOS",   "PROF",     "AULAS",
                                 "ALUM",   "TIPOS",   "TIPOS2",  "TIPGRUP",  "TIPGRUP2", "CONEX"};

// The names an import replaces in an existing data folder: every other
// entry comes into the new folder unchanged.
std::vector<std::string> setFiles() {
  std::vector<std::string> names;
  for (const char* table : kSetOrder) {
    names.push_back(std::string(table) + ".DBF");
    names.push_back(std::string(table) + ".MDX");
  }
  // tipgrup2's memo file belongs to the table the import makes anew.
  names.push_back("TIPGRUP2.DBT");
  return names;
}

// The six copies and the group counts into the folder the connection is
// open on; every table the copies opened is closed (and checked) here.
void fillTables(Database& db, const ExchangeData& d);

}  // namespace

std::string cutValuesText(const std::vector<CutValue>& cuts) {
  if (cuts.empty()) return {};
  std::string out = kCutValuesHeading;
  for (const CutValue& c : cuts)
    out += "\n" + c.table + "." + c.field + " (" + c.key + "): «" + c.full + "» → «" + c.stored + "»";
  return out;
}

// --- Import ------------------------------------------------------------------

ExchangeData readExchange(const std::string& exchangeFolder) {
  // An export killed half way leaves its set of tables to be put back, so
  // that what is read is the old tables, whole.
  files::clearLeftovers(exchangeFolder);
  Database db;
  openExchangeFolder(db, exchangeFolder);
  // Every required table is looked for before any is read, so that the
  // message names the missing one rather than a later fault.
  for (const char* name : {"AsigNomt", "Cursost", "Asigcurt", "proft", "alumnost"}) {
    if (!db.tableExists(name))
      throw ExchangeError("No se encuentra la tabla «" + std::string(name) + "» en la carpeta de intercambio");
  }
  ExchangeData d;
  d.asigNomt = readTable(db, importTable("AsigNomt"), d.cuts);
  d.cursost = readTable(db, importTable("Cursost"), d.cuts);
  d.asigcurt = readTable(db, importTable("Asigcurt"), d.cuts);
  d.hasGrupt = db.tableExists("GRUPT");
  if (d.hasGrupt) d.grupt = readTable(db, importTable("grupt"), d.cuts);
  d.proft = readTable(db, importTable("proft"), d.cuts);
  d.hasAulat = db.tableExists("AULAT");
  if (d.hasAulat) d.aulat = readTable(db, importTable("aulat"), d.cuts);
  d.alumnost = readTable(db, importTable("alumnost"), d.cuts);
  return d;
}

namespace {

fs::path localFolder(const std::string& dataFolder) {
  std::error_code ec;
  return fs::absolute(files::toLocal(files::withoutSeparator(dataFolder)), ec);
}

}  // namespace

bool replacesFolder(const std::string& dataFolder) {
  // A folder stepped aside by a killed writer is back under its name, and
  // what was left inside the folder is gone, before anything is judged.
  const fs::path target = files::clearLeftoversAt(dataFolder);
  std::error_code ec;
  return fs::is_directory(target, ec);
}

void writeDataFolder(Database& db, const ExchangeData& d, const std::string& dataFolder) {
  std::error_code ec;
  const fs::path target = localFolder(dataFolder);
  if (!files::createDirectories(target.parent_path().string()))
    throw ExchangeError(std::string(data::kFolderNotCreated) + dataFolder);
  const bool replacing = replacesFolder(dataFolder);
  if (!replacing && fs::exists(fs::symlink_status(target, ec)))
    throw ExchangeError(std::string(data::kFolderNotCreated) + dataFolder);
  // Tables of the old folder may be open through the connection (an import
  // into the open folder); they close, with their changes on the disk,
  // before anything of them is carried over. A failure takes the
  // connection back to where it was.
  const bool wasOpen = db.isOpen();
  const fs::path previous = db.folder();
  try {
    db.close();
  } catch (const std::exception& e) {
    throw WriteError(e.what());
  }
  try {
    files::AsideFolder folder(target, "«" + target.string() + "»");
    if (replacing) folder.carryOver(setFiles());
    try {
      // Nothing of the folder built aside needs to be on the disk before
      // the end: its files are synced once each, together.
      files::SyncBatch batch;
      data::pointConnectionAt(db, folder.at().string());
      data::createTables(db, folder.at().string());
      fillTables(db, d);
      db.close();
      batch.commit();
    } catch (...) {
      // Its tables close before the folder goes.
      try {
        db.close();
      } catch (...) {
      }
      throw;
    }
    // The old folder, if any, goes only once the new one has its name and
    // that is on the disk; when the disk cannot confirm it, the old one is
    // swapped back before the failure is reported.
    folder.commit();
  } catch (const std::exception& e) {
    if (wasOpen) {
      try {
        data::pointConnectionAt(db, previous.string());
      } catch (...) {
      }
    }
    if (dynamic_cast<const WriteError*>(&e)) throw;
    throw WriteError(e.what());
  }
  data::pointConnectionAt(db, target.string());
}

namespace {

void fillTables(Database& db, const ExchangeData& d) {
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
    t.table.close();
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
    c.table.close();
    s.table.close();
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
    t.table.close();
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
    t.table.close();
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
    t.table.close();
  }
  data::computeGroupCounts(db);
}

}  // namespace

std::vector<CutValue> importDataFolder(Database& db, const std::string& exchangeFolder,
                                       const std::string& dataFolder) {
  ExchangeData d = readExchange(exchangeFolder);
  writeDataFolder(db, d, dataFolder);
  return std::move(d.cuts);
}

// --- Export ------------------------------------------------------------------

void RebuildGroupsTable(Database& db) {
  Table tipgrup(&db), cursos(&db);
  tipgrup.setTableName("TIPGRUP.DBF");
  cursos.setTableName("CURSOS.DBF");
  // Only read: a writer's open could mend them (see Source below).
  tipgrup.setReadOnly(true);
  cursos.setReadOnly(true);
  tipgrup.open();
  tipgrup.setIndexName("TNCG");
  cursos.open();
  cursos.setIndexName("TNC");

  // Built aside and swapped in: a failure leaves the old rows, never a table
  // emptied and only half filled again.
  data::TablesAside aside(db, {"GRUPOS"});
  Table& grupos = aside.table("GRUPOS");
  grupos.setIndexName("TNCG");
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
  aside.commit();
  tipgrup.close();
  cursos.close();
}

bool CopyFileBytes(const std::string& destination, const std::string& source) {
  try {
    files::copyWholeFile(files::toLocal(source), files::toLocal(destination));
    return true;
  } catch (const files::FileError&) {
    // Neither caller reports a copy that could not be made; the result says so.
    return false;
  }
}

namespace {

// Files of a table that we may not write (a read-only .dbf, .mdx or .dbt)
// are another program's say that the table is not to change.
void checkWritableFiles(Database& db, const std::string& name) {
  for (const fs::path& p : db.tableFiles(name)) {
    if (::access(p.c_str(), W_OK) != 0)
      throw ExchangeError("No se puede escribir en la tabla «" + name + "» de la carpeta de intercambio");
  }
}

// One exchange table that the export writes: its copy in the set built
// aside, opened and checked before the first write of the export.
struct ExchangeTarget {
  std::string name;
  Table table;
  std::map<std::string, int> field;  // name -> index, for the fields written

  ExchangeTarget(Database& db, std::string tableName, const FieldList& fields)
      : name(std::move(tableName)), table(&db) {
    table.setTableName(name);
    table.openExclusive();
    const std::vector<int> idx = checkFields(table, name, fields, false);
    for (std::size_t i = 0; i < fields.size(); ++i) field[fields[i].name] = idx[i];
    // The engine refuses every write to a table whose index it cannot keep
    // valid; a new row begun and dropped asks it now, before anything is
    // written, rather than half way through the export.
    table.append();
    table.cancel();
  }
  dbase::Field f(const std::string& n) { return table.field(field.at(n)); }
};

// The merge's search from the first row for the first row with the key, done
// with one scan and a map of the first row of every key. A row appended by
// the merge is entered under its key as stored, which is what a later scan
// would compare. A key the import had to cut matches the exchange row whose
// whole key it is the cut form of, when no row holds it exactly: so the
// administration program's long codes are found again, not doubled. A cut
// form is compared as the data folder reads it back, without trailing
// blanks.
class KeyedRows {
 public:
  // Each key field with the width of the data-folder field it was read into.
  KeyedRows(ExchangeTarget& t, std::vector<std::pair<std::string, int>> keyFields)
      : t_(t), keys_(std::move(keyFields)) {
    Table& tb = t_.table;
    for (tb.first(); !tb.eof(); tb.next()) enter(tb.rowIndex());
  }
  // Puts the table in edit state on the row with the key, or on a new row
  // appended at the end; true when the row is new.
  bool editOrAppend(const std::vector<std::string>& key) {
    auto it = exact_.find(join(key, false));
    if (it == exact_.end()) it = cut_.find(join(key, true));
    if (it != exact_.end() && it != cut_.end()) {
      t_.table.moveToRow(it->second);
      t_.table.edit();
      return false;
    }
    t_.table.append();
    return true;
  }
  // After the post of a new row.
  void posted(bool isNew) {
    if (isNew) enter(t_.table.rowIndex());
  }

 private:
  std::string join(const std::vector<std::string>& parts, bool cut) const {
    std::string k;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      k += cut ? text::trimRight(text::cut(parts[i], static_cast<std::size_t>(keys_[i].second))) : parts[i];
      k += '\x1f';
    }
    return k;
  }
  void enter(int row) {
    std::vector<std::string> parts;
    for (const auto& [field, width] : keys_) parts.push_back(t_.f(field).asString());
    exact_.emplace(join(parts, false), row);
    cut_.emplace(join(parts, true), row);
  }
  ExchangeTarget& t_;
  std::vector<std::pair<std::string, int>> keys_;
  std::unordered_map<std::string, int> exact_, cut_;
};

int widthOf(data::TableId table, const char* field) { return targetField(table, field).size; }

// Writes a data-folder text into an exchange field, unless the field holds a
// longer value of which the text is the cut form (the import cut it): the
// administration program keeps its whole name or code. Both sides are
// compared as a table reads text, without trailing blanks: a cut that ended
// on a blank is held in the data folder without it.
void putText(dbase::Field f, const std::string& value, int width) {
  const std::string held = f.asString();
  const auto w = static_cast<std::size_t>(width);
  if (text::width(held) > w && text::trimRight(text::cut(held, w)) == text::trimRight(value)) return;
  f.setString(value);
}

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

// A data-folder table read in stored order, row by row. Read only: a
// writer's open may mend a table's files (a stale index written again, bytes
// past its last row cut), which the export has no business doing in the
// data folder.
struct Source {
  Table table;
  Source(Database& db, const char* name) : table(&db) {
    table.setTableName(name);
    table.setReadOnly(true);
    table.open();
  }
  std::string s(const char* field) { return table.field(field).asString(); }
};

using TargetPtr = std::unique_ptr<ExchangeTarget>;

// Closes an exchange table with its changes checked, and lets it go.
void finish(TargetPtr& target, ExportReport& report) {
  target->table.close();
  report.tablesWritten.push_back(target->name);
  target.reset();
}

// The export's merges: each exchange table that is there merged (or,
// grupost, refilled) and closed.
void mergeAll(Database& db, ExportReport& report, TargetPtr& asigNomt, TargetPtr& cursost, TargetPtr& asigcurt,
              TargetPtr& grupost, TargetPtr& proft, TargetPtr& aulat, TargetPtr& alumnost) {
  using data::TableId;
  if (asigNomt) {
    Source src(db, "NOMASG");
    KeyedRows rows(*asigNomt, {{"COD", widthOf(TableId::NomAsg, "ABREV")}});
    for (src.table.first(); !src.table.eof(); src.table.next()) {
      const bool isNew = rows.editOrAppend({src.s("ABREV")});
      putText(asigNomt->f("NOMBRE"), src.s("NOMBRE"), widthOf(TableId::NomAsg, "NOMBRE"));
      if (isNew) asigNomt->f("COD").setString(src.s("ABREV"));
      putText(asigNomt->f("CODLARGO"), src.s("ABREV8"), widthOf(TableId::NomAsg, "ABREV8"));
      asigNomt->table.post();
      rows.posted(isNew);
    }
    src.table.close();
    finish(asigNomt, report);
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
      s.table.close();
    }
    const int wNivel = widthOf(TableId::Cursos, "NIVEL"), wCurso = widthOf(TableId::Cursos, "CURSO");
    KeyedRows courseRows(*cursost, {{"ABREV", widthOf(TableId::Cursos, "ABREV")}});
    KeyedRows subjectRows(*asigcurt, {{"NIVEL", wNivel}, {"CURSO", wCurso}, {"ASIG", widthOf(TableId::AsigCur, "ASIG")}});
    for (courses.table.first(); !courses.table.eof(); courses.table.next()) {
      const bool isNew = courseRows.editOrAppend({courses.s("ABREV")});
      if (isNew) cursost->f("ABREV").setString(courses.s("ABREV"));
      for (const char* f : {"TURNO", "NIVEL", "CURSO"})
        putText(cursost->f(f), courses.s(f), widthOf(TableId::Cursos, f));
      cursost->table.post();
      courseRows.posted(isNew);
      // The key as the exchange row now holds it, which may be cut, or whole
      // where the import cut it; as the import built it, to the key's width.
      const std::string nivel = cursost->f("NIVEL").asString(), curso = cursost->f("CURSO").asString();
      const std::string tnc = text::cut(data::makeTnc(cursost->f("TURNO").asString(), nivel, curso),
                                       static_cast<std::size_t>(widthOf(TableId::Cursos, "TNC")));
      for (const Subject& s : subjects) {
        if (s.tnc != tnc) continue;
        const bool newSubject = subjectRows.editOrAppend({nivel, curso, s.asig});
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
    courses.table.close();
    finish(cursost, report);
    finish(asigcurt, report);
  }

  if (grupost) {
    Source src(db, "GRUPOS");
    grupost->table.emptyTable();
    for (src.table.first(); !src.table.eof(); src.table.next()) {
      grupost->table.append();
      for (const char* f : {"ABREV", "TURNO", "NIVEL", "CURSO", "GRUPO"}) grupost->f(f).setString(src.s(f));
      grupost->table.post();
    }
    src.table.close();
    finish(grupost, report);
  }

  auto mergeThree = [&db, &report](TargetPtr& target, const char* source, TableId id, const char* second,
                                   const char* third) {
    if (!target) return;
    Source src(db, source);
    KeyedRows rows(*target, {{"ABREV", widthOf(id, "ABREV")}});
    for (src.table.first(); !src.table.eof(); src.table.next()) {
      const bool isNew = rows.editOrAppend({src.s("ABREV")});
      if (isNew) target->f("ABREV").setString(src.s("ABREV"));
      putText(target->f(second), src.s(second), widthOf(id, second));
      putText(target->f(third), src.s(third), widthOf(id, third));
      target->table.post();
      rows.posted(isNew);
    }
    src.table.close();
    finish(target, report);
  };
  mergeThree(proft, "PROF", TableId::Prof, "NOMBRE", "DEPART");
  mergeThree(aulat, "AULAS", TableId::Aulas, "NOMBRE", "EDIFICIO");

  if (alumnost) {
    // The course of a new row: the first course with the student's key.
    std::unordered_map<std::string, std::array<std::string, 3>> courseOf;
    {
      Source c(db, "Cursos");
      for (c.table.first(); !c.table.eof(); c.table.next())
        courseOf.emplace(c.s("TNC"), std::array<std::string, 3>{c.s("TURNO"), c.s("NIVEL"), c.s("CURSO")});
      c.table.close();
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
    const int wNombre = widthOf(TableId::Alum, "NOMBRE"), wOpcion = widthOf(TableId::Alum, "OPCION"),
              wAsig = widthOf(TableId::Alum, "ASIG1");
    KeyedRows rows(*alumnost, {{"EXPED", widthOf(TableId::Alum, "EXPED")}});
    for (a.first(); !a.eof(); a.next()) {
      const std::string exped = a.field(sExped).asString();
      const bool isNew = rows.editOrAppend({exped});
      if (isNew) x.field(xExped).setString(exped);
      putText(x.field(xNombre), a.field(sNombre).asString(), wNombre);
      x.field(xGrupo).setString(a.field(sGrupo).asString());
      if (isNew) {
        auto it = courseOf.find(a.field(sTnc).asString());
        if (it != courseOf.end()) {
          x.field(xTurno).setString(it->second[0]);
          x.field(xNivel).setString(it->second[1]);
          x.field(xCurso).setString(it->second[2]);
        }
      }
      putText(x.field(xOpcion), a.field(sOpcion).asString(), wOpcion);
      x.field(xRepite).setBoolean(a.field(sRepite).asBoolean());
      for (std::size_t k = 0; k < sAsig.size(); ++k) {
        putText(x.field(xAsig[k]), a.field(sAsig[k]).asString(), wAsig);
        x.field(xDiv[k]).setString(a.field(sDiv[k]).asString());
      }
      x.post();
      rows.posted(isNew);
    }
    a.close();
    finish(alumnost, report);
  }
}

// The data folder's tables that the export reads, checked through read-only
// opens before anything is written: each must have the fields of its layout
// and the tag the export orders it by. A folder that another dBase program
// left without them is refused, rather than stopping the export half way as
// if a write had failed.
void checkDataFolder(Database& db) {
  using data::TableId;
  struct Read {
    TableId id;
    const char* tag;
  };
  for (const Read& r : {Read{TableId::TipGrup, "TNCG"}, Read{TableId::Grupos, "TNCG"}, Read{TableId::Cursos, "TNC"},
                        Read{TableId::NomAsg, ""}, Read{TableId::AsigCur, ""}, Read{TableId::Prof, ""},
                        Read{TableId::Aulas, ""}, Read{TableId::Alum, ""}}) {
    const data::TableLayout& layout = data::tableLayout(r.id);
    Table t(&db);
    t.setTableName(layout.fileName);
    t.setReadOnly(true);
    t.open();
    for (const dbase::FieldDef& f : layout.fields)
      if (t.fieldIndex(f.name) < 0)
        throw ExchangeError("La tabla «" + layout.fileName + "» de la carpeta de datos no tiene el campo «" + f.name +
                            "»");
    if (*r.tag) t.setIndexName(r.tag);
  }
}

}  // namespace

ExportReport exportResults(Database& db, const std::string& dataFolder, const std::string& exchangeFolder) {
  checkDataFolder(db);
  ExportReport report;
  const bool folder = files::directoryExists(exchangeFolder);
  // A set of an export killed half way comes back whole first: what the
  // checks and the merges read is the old tables.
  if (folder) files::clearLeftovers(exchangeFolder);
  // The exchange tables rewritten aside: each held exclusively (read-only:
  // nothing is written to them) until the new ones have taken their names,
  // so that no other program changes one in between, and copied into the
  // set in which the new ones are built.
  Database ex;
  std::optional<data::TablesAside> aside;
  std::unique_ptr<ExchangeTarget> asigNomt, cursost, asigcurt, grupost, proft, aulat, alumnost;
  if (folder) {
    ex.setDatabaseName(exchangeFolder);
    ex.addParam("Path=" + exchangeFolder);
    ex.open();
    // Every table a step writes is checked before the first write: its
    // fields, its files' permissions, then (on its copy) whether the
    // engine can keep its index.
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
    std::vector<std::string> names;
    std::map<std::string, const FieldList*> fieldsOf;
    for (const Planned& p : plan) {
      if (!p.file || !exchangeFile(exchangeFolder, p.file)) continue;
      present.push_back(&p);
      names.push_back(p.name);
      fieldsOf[p.name] = &p.fields;
    }
    data::TablesAsideOptions options;
    options.check = [&ex, &fieldsOf](Table& held, const std::string& name) {
      checkFields(held, name, *fieldsOf.at(name), false);
      checkWritableFiles(ex, name);
    };
    // The copies are opened exclusively, each by its target.
    options.openCopies = false;
    try {
      aside.emplace(ex, names, std::move(options));
    } catch (const files::FileError& e) {
      throw WriteError(e.what());
    }
    for (const Planned* p : present)
      *p->target = std::make_unique<ExchangeTarget>(aside->database(), p->name, p->fields);
  }

  // From here on every failure is one of writing: the checks have passed.
  try {
    // The data folder's grupos, which any rebuild makes alike from the
    // unchanged tipgrup: a failure of the export after it leaves it new.
    RebuildGroupsTable(db);
    // The indexes of tables still open through the connection (the copies
    // take whole files).
    db.flush();
    mergeAll(db, report, asigNomt, cursost, asigcurt, grupost, proft, aulat, alumnost);
    std::vector<std::string> copied;
    if (aside) {
      for (const char* name : {"TIPGRUP.DBF", "TIPGRUP.MDX", "CONEX.DBF", "CONEX.MDX"}) {
        const fs::path source = files::findInFolder(files::toLocal(dataFolder), name);
        if (source.empty()) continue;
        aside->copyIn(source, name);
        copied.push_back(name);
      }
      // Every table and copy takes its name together, or none does.
      aside->commit();
    }
    report.filesCopied = std::move(copied);
  } catch (const ExchangeError&) {
    throw;
  } catch (const std::exception& e) {
    throw WriteError(e.what());
  }
  return report;
}

}  // namespace tarvel::exchange
