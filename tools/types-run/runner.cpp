/*
 * Runs a types-screen scenario. It validates the JSON, then builds a temporary data folder either
 * from JSON tables or from a copy of a folder, completed with the full table set. A Runner holds a
 * Database connection and a TypesLogic on that folder, runs each operation in turn, and logs the
 * operation with its result. At the end it reports the final state: chosen tables, counters,
 * boxes, lists, grids and messages. The Runner is closed and destroyed in an inner scope, so the
 * tables are closed before the TempFolder removes the folder.
 */
#include "runner.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "grouping/types.hpp"
#include "hand_work.hpp"
#include "platform/files.hpp"
#include "text/text.hpp"

namespace tarvel::grouping::run {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

using files::toLower;

// create_directory returns false when the name already exists, so it tries fresh random suffixes
// until one is new.
fs::path makeTempFolder(const char* prefix) {
  std::random_device rd;
  for (;;) {
    fs::path p = fs::temp_directory_path() / (std::string(prefix) + std::to_string(rd()));
    if (fs::create_directory(p)) return p;
  }
}

// Removes the folder and all it holds on scope exit. The error_code overload keeps the destructor
// from throwing, and a failed removal is ignored.
struct TempFolder {
  fs::path path;
  explicit TempFolder(const char* prefix) : path(makeTempFolder(prefix)) {}
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string withSeparator(const fs::path& p) { return p.string() + "/"; }

// Gives the folder every table it lacks and the tags of a table whose index
// file is missing.
void completeFolder(const fs::path& folder) {
  // A missing table file is created with its fields and indexes. A table without its index file
  // gets the indexes rebuilt. Tables that have both are left untouched.
  dbase::Database db;
  data::pointConnectionAt(db, withSeparator(folder));
  for (const data::TableLayout& t : data::tableSet()) {
    if (!fs::exists(folder / t.dbfName()))
      db.createTable(t.tableName, t.fields, t.indexes);
    else if (!fs::exists(folder / t.mdxName()))
      db.rebuildIndexes(t.tableName, t.indexes);
  }
}

void copyFiles(const fs::path& from, const fs::path& to, bool withIndexes) {
  for (const auto& entry : fs::directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = toLower(entry.path().filename().string());
    if (!withIndexes && fs::path(name).extension() == ".mdx") continue;
    fs::copy_file(entry.path(), to / name, fs::copy_options::overwrite_existing);
  }
}

// Case-insensitive; gives null for a name outside the table set.
const data::TableLayout* layoutNamed(const std::string& name) {
  for (const data::TableLayout& t : data::tableSet())
    if (toLower(name) == t.fileName) return &t;
  return nullptr;
}

// A table's rows in record order, every field named as in the table set.
ojson tableRows(dbase::Database& db, const std::string& name) {
  dbase::Table t(&db);
  t.setTableName(name);
  t.open();
  ojson rows = ojson::array();
  const bool conex = toLower(name) == "conex";
  for (t.first(); !t.eof(); t.next()) {
    ojson row = ojson::object();
    for (int i = 0; i < t.fieldCount(); ++i) {
      const dbase::FieldDef& def = t.fieldDef(i);
      dbase::Field f = t.field(i);
      switch (def.type) {
        case dbase::FieldType::SmallInt:
          if (conex && def.name == "NCON" && f.isNull())
            row[def.name] = nullptr;
          else
            row[def.name] = f.asInteger();
          break;
        case dbase::FieldType::Float: row[def.name] = f.asFloat(); break;
        case dbase::FieldType::Boolean: row[def.name] = f.asBoolean(); break;
        default: row[def.name] = f.asString(); break;
      }
    }
    rows.push_back(std::move(row));
  }
  t.close();
  return rows;
}

// Drops trailing blank rows but keeps blank rows inside. If only rows 0 and 3 hold text, rows 0 to
// 3 come out; an all-blank grid gives [].
ojson gridRows(const TextGrid& g) {
  int last = -1;
  for (int r = 0; r < g.rowCount(); ++r)
    if (!g.rowBlank(r)) last = r;
  ojson rows = ojson::array();
  for (int r = 0; r <= last; ++r) {
    ojson row = ojson::array();
    for (int c = 0; c < g.colCount(); ++c) row.push_back(g.cell(c, r));
    rows.push_back(std::move(row));
  }
  return rows;
}

ojson listJson(const StringList& l) {
  ojson a = ojson::array();
  for (const auto& s : l.items()) a.push_back(s);
  return a;
}

// ordered_json keeps insertion order, so the lists always print in this order.
ojson listsJson(const TypesLogic& l) {
  ojson o = ojson::object();
  o["CountedOptionalSubjects"] = listJson(l.CountedOptionalSubjects);
  o["CountedSubjects"] = listJson(l.CountedSubjects);
  o["ActiveStudentSubjects"] = listJson(l.ActiveStudentSubjects);
  o["CommonSubjects"] = listJson(l.CommonSubjects);
  o["NonCommonSubjects"] = listJson(l.NonCommonSubjects);
  o["AllStudentSubjects"] = listJson(l.AllStudentSubjects);
  o["CommonSubjectsAll"] = listJson(l.CommonSubjectsAll);
  o["NonCommonSubjectsAll"] = listJson(l.NonCommonSubjectsAll);
  o["ConnectionCodes"] = listJson(l.ConnectionCodes);
  return o;
}

// Only the keys given change a box. Null changes nothing, and a non-boolean value throws a json
// type error.
void applyBoxes(CheckBoxes& boxes, const json& arg) {
  if (arg.is_null()) return;
  if (!arg.is_object()) throw ScenarioError("las casillas se dan como un objeto");
  if (arg.contains("mostrar_comunes")) boxes.mostrarComunes = arg.at("mostrar_comunes").get<bool>();
  if (arg.contains("opcion")) boxes.opcion = arg.at("opcion").get<bool>();
  if (arg.contains("repite")) boxes.repite = arg.at("repite").get<bool>();
}

// db_ is declared before logic_, so the TypesLogic is destroyed before the connection it was built
// on. messages_ collects every message across all operations and appears in each state.
class Runner {
 public:
  Runner(const fs::path& folder, std::string course, std::vector<std::string> outputTables)
      : folder_(folder), course_(std::move(course)), outputTables_(std::move(outputTables)) {
    data::pointConnectionAt(db_, withSeparator(folder_));
    logic_ = std::make_unique<TypesLogic>(db_, course_);
  }

  // Runs one operation; returns the log entry's result.
  ojson run(const std::string& name, const json& arg, bool hasArg, std::size_t position, ojson& snapshots) {
    // Returns JSON null unless the operation has a result of its own: recount's answer, a grid,
    // the combinations or hand work.
    TypesLogic& l = *logic_;
    if (name == "load") {
      l.LoadWorkingCopies();
    } else if (name == "recount" || name == "recount_click") {
      // The callback records the question and gives the same scripted answer each time it is
      // asked.
      const auto answer = parseAnswer(arg, hasArg);
      auto asked = l.RecountTypes([&] {
        messages_.push_back("Borrar tipos?");
        return answer;
      });
      // recount_click returns null whatever was asked. recount gives null when no question came
      // up, otherwise "yes", "no" or "cancel".
      if (name == "recount_click") {
        l.RefreshChain();
        return nullptr;
      }
      if (!asked) return nullptr;
      return *asked == RecountAnswer::Yes ? "yes" : *asked == RecountAnswer::No ? "no" : "cancel";
    } else if (name == "save" || name == "close") {
      // close only saves here; the connection is closed by Runner::close after the final state is
      // read.
      l.SaveWorkingCopies();
    } else if (name == "set_checkboxes") {
      applyBoxes(l.boxes, arg);
    } else if (name == "refresh") {
      // refresh with an argument sets the boxes first; set_checkboxes sets them without
      // refreshing.
      if (hasArg) applyBoxes(l.boxes, arg);
      l.RefreshTypeDisplay();
    } else if (name == "assign") {
      bool flag = true;
      // Without an object carrying "flag", students are assigned with the flag true.
      if (hasArg && arg.is_object() && arg.contains("flag")) flag = arg.at("flag").get<bool>();
      l.AssignStudentsToGroups(flag);
    } else if (name == "select_group") {
      selectGroup(arg);
    } else if (name == "fill_type_grid") {
      return l.FillTypeSubjectGrid();
    } else if (name == "fill_group_grid") {
      // {"group": null} clears the selection before the grid is filled.
      if (hasArg && arg.is_object() && arg.contains("group")) selectGroup(arg.at("group"));
      return l.FillGroupGrid();
    } else if (name == "rebuild_conex") {
      l.RebuildConex();
    } else if (name == "open") {
      l.LoadWorkingCopies();
      l.RefreshTypeDisplay();
      l.FillTypeSubjectGrid();
      l.RebuildConex();
      l.FillGroupGrid();
    } else if (name == "chain") {
      l.RefreshChain();
    } else if (name == "checkbox_click") {
      // The boxes are applied, then the display, group grid and type grid are refreshed in that
      // order.
      applyBoxes(l.boxes, arg);
      l.RefreshTypeDisplay();
      l.FillGroupGrid();
      l.FillTypeSubjectGrid();
    } else if (name == "display_combinations") {
      return displayCombinations();
    } else if (name == "snapshot") {
      ojson s = state();
      // The label is a string argument, or else the operation's 0-based position: the third
      // operation is labelled "2".
      s["label"] = hasArg && arg.is_string() ? arg.get<std::string>() : std::to_string(position);
      snapshots.push_back(std::move(s));
    } else if (name == "move_down" || name == "move_up" || name == "list_group_students" ||
               name == "list_type_students" || name == "edit") {
      return handWork(name, arg);
    } else {
      throw ScenarioError("operación desconocida «" + name + "»");
    }
    return nullptr;
  }

  // The last closes, checked: the screen's tables and the connection.
  void close() {
    // Screen tables are closed before the connection that holds them.
    logic_->closeScreenTables();
    db_.close();
  }

  ojson state() {
    ojson s = ojson::object();
    ojson tables = ojson::object();
    // Tables are read in the order that output_tables lists them.
    for (const auto& t : outputTables_) tables[t] = tableRows(db_, t);
    s["tables"] = std::move(tables);
    s["TipoNextN"] = logic_->TipoNextN;
    s["TipGrupNextN"] = logic_->TipGrupNextN;
    s["checkboxes"] = {{"mostrar_comunes", logic_->boxes.mostrarComunes},
                       {"opcion", logic_->boxes.opcion},
                       {"repite", logic_->boxes.repite}};
    s["selected_group"] = logic_->SelectedGroup ? ojson(*logic_->SelectedGroup) : ojson(nullptr);
    s["lists"] = listsJson(*logic_);
    s["StudentLines"] = listJson(logic_->StudentLines);
    s["SGTipos"] = gridRows(logic_->SGTipos);
    s["SGTipGrup"] = gridRows(logic_->SGTipGrup);
    s["messages"] = messages_;
    return s;
  }

 private:
  // No argument or null means No. A string is lower-cased, so "YES" matches. A non-string argument
  // throws a json type error.
  static RecountAnswer parseAnswer(const json& arg, bool hasArg) {
    if (!hasArg || arg.is_null()) return RecountAnswer::No;
    const std::string a = toLower(arg.get<std::string>());
    if (a == "yes") return RecountAnswer::Yes;
    if (a == "no") return RecountAnswer::No;
    if (a == "cancel") return RecountAnswer::Cancel;
    throw ScenarioError("respuesta desconocida «" + a + "» a «Borrar tipos?»");
  }

  // Null clears the selection; a non-string throws a json type error.
  void selectGroup(const json& g) {
    if (g.is_null())
      logic_->SelectedGroup.reset();
    else
      logic_->SelectedGroup = g.get<std::string>();
  }

  // RefreshTypeDisplay under each setting of the boxes, each on a copy of
  // the tables, so the state itself stays as it is.
  ojson displayCombinations() {
    // Each of the eight values of bits gives one setting: bit 4 fills the first value in the brace
    // list, bit 2 the second and bit 1 the third. The copy is taken from the working folder
    // without index files, so completeFolder rebuilds them.
    ojson out = ojson::object();
    for (int bits = 0; bits < 8; ++bits) {
      TempFolder copy("types-run-combination-");
      copyFiles(folder_, copy.path, false);
      completeFolder(copy.path);
      ojson entry = ojson::object();
      {
        // This scope closes the copy's connection before TempFolder removes the copy at the end of
        // the iteration.
        dbase::Database db;
        data::pointConnectionAt(db, withSeparator(copy.path));
        TypesLogic l(db, course_);
        l.boxes = {(bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0};
        l.RefreshTypeDisplay();
        entry["lists"] = listsJson(l);
        ojson contador = ojson::array();
        {
          dbase::Table a(&db);
          a.setTableName("asigcur");
          // Only the course's asigcur rows, each given as [ASIG, CONTADOR].
          a.setFilter("TNC", course_);
          a.open();
          for (a.first(); !a.eof(); a.next())
            contador.push_back({a.field("ASIG").asString(), a.field("CONTADOR").asInteger()});
          a.close();
        }
        entry["CONTADOR"] = std::move(contador);
        entry["tipos2"] = stringRows(db, "tipos2", {"ASIGS", "ASIGSCOL", "ASIGSCU", "ASIGSCUCOL"});
        entry["tipgrup2"] = stringRows(db, "tipgrup2", {"ASIGSDCM", "ASIGSDCM1", "ASIGSDCM2", "ASIGSDCM3"});
        l.closeScreenTables();
        db.close();
      }
      // Writes the three bits high to low as digits: bits 5 gives "101".
      const std::string key = std::string(1, char('0' + ((bits >> 2) & 1))) + char('0' + ((bits >> 1) & 1)) +
                              char('0' + (bits & 1));
      out[key] = std::move(entry);
    }
    return out;
  }

  // Each row is N followed by the named fields as strings, in record order.
  static ojson stringRows(dbase::Database& db, const std::string& name, const std::vector<std::string>& fields) {
    dbase::Table t(&db);
    t.setTableName(name);
    t.open();
    ojson rows = ojson::array();
    for (t.first(); !t.eof(); t.next()) {
      ojson row = ojson::array();
      row.push_back(t.field("N").asInteger());
      for (const auto& f : fields) row.push_back(t.field(f).asString());
      rows.push_back(std::move(row));
    }
    t.close();
    return rows;
  }

  // The moves, the student lists and one change of a grid editor.
  ojson handWork(const std::string& name, const json& arg) { return runHandWork(*logic_, messages_, name, arg); }

  fs::path folder_;
  std::string course_;
  std::vector<std::string> outputTables_;
  dbase::Database db_;
  std::unique_ptr<TypesLogic> logic_;
  std::vector<std::string> messages_;
};

}  // namespace

void requireStorable(const std::string& value, const std::string& field, const std::string& table) {
  // Only the first unstorable character is reported; appendChar turns it back into text for the
  // message.
  const auto bad = text::firstUnrepresentable(value);
  if (!bad) return;
  std::string shown;
  text::appendChar(shown, *bad);
  throw ScenarioError("El carácter «" + shown + "» no se puede guardar en el campo «" + field + "» de la tabla «" +
                      table + "»");
}

void copyDataFolder(const fs::path& from, const fs::path& to) {
  // Index files are copied too, so completeFolder rebuilds only the missing ones.
  copyFiles(from, to, true);
  completeFolder(to);
}

void writeJsonTables(const json& tables, const fs::path& folder) {
  // Accepts a bare table form or one wrapped in "tables". A form that is neither an object nor
  // null throws before the folder is touched.
  const json& form = tables.is_object() && tables.contains("tables") && tables.at("tables").is_object()
                         ? tables.at("tables")
                         : tables;
  if (!form.is_object() && !form.is_null()) throw ScenarioError("las tablas se dan como un objeto");
  completeFolder(folder);
  dbase::Database db;
  data::pointConnectionAt(db, withSeparator(folder));
  // Null still leaves the folder with the full table set, which completeFolder has just created.
  if (form.is_null()) return;
  for (const auto& [name, given] : form.items()) {
    const data::TableLayout* layout = layoutNamed(name);
    // A lone row object stands for a list of one.
    const json rows = given.is_object() ? json::array({given}) : given;
    if (!layout) continue;
    dbase::Table t(&db);
    t.setTableName(layout->fileName);
    t.open();
    // Each row is appended and posted as one record. Unknown fields are skipped, and array or
    // object values set nothing.
    for (const json& row : rows) {
      t.append();
      for (const auto& [field, value] : row.items()) {
        const int i = t.fieldIndex(field);
        if (i < 0) continue;
        dbase::Field f = t.field(i);
        if (value.is_null()) {
          f.clear();
        } else if (value.is_boolean()) {
          f.setBoolean(value.get<bool>());
        } else if (value.is_number()) {
          // A fraction given for an integer field is rounded, as the engine
          // stores any number in it.
          if (f.type() == dbase::FieldType::SmallInt || f.type() == dbase::FieldType::Float)
            f.setFloat(value.get<double>());
          else
            f.setString(value.dump());
        } else if (value.is_string()) {
          const std::string s = value.get<std::string>();
          requireStorable(s, field, name);
          f.setString(s);
        }
      }
      t.post();
    }
    t.close();
  }
}

ojson runScenario(const json& scenario, const fs::path& base) {
  if (!scenario.is_object()) throw ScenarioError("el escenario no es un objeto JSON");
  if (!scenario.contains("course") || !scenario.at("course").is_string())
    throw ScenarioError("el escenario no da el curso («course»)");
  if (!scenario.contains("operations") || !scenario.at("operations").is_array())
    throw ScenarioError("el escenario no da las operaciones («operations»)");
  const std::string course = scenario.at("course").get<std::string>();
  // output_tables replaces this list entirely, and each name in it must be in the table set.
  std::vector<std::string> outputTables = {"asigcur", "alum", "tipos", "tipos2", "tipgrup", "tipgrup2", "conex"};
  if (scenario.contains("output_tables")) outputTables = scenario.at("output_tables").get<std::vector<std::string>>();
  for (const auto& name : outputTables)
    if (!layoutNamed(name)) throw ScenarioError("tabla desconocida «" + name + "»");
  // Every operation is checked before the first runs, so an unknown one
  // stops the run before it writes anything.
  static const std::vector<std::string> known = {
      "load", "recount", "save", "set_checkboxes", "refresh", "assign", "select_group",
      "fill_type_grid", "fill_group_grid", "rebuild_conex", "open", "recount_click", "chain",
      "checkbox_click", "close", "display_combinations", "snapshot"};
  static const std::vector<std::string> handWorkOperations = {"move_down", "move_up", "list_group_students",
                                                              "list_type_students", "edit"};
  // Each operation is [name] or [name, argument]; elements past the second are ignored.
  for (const json& op : scenario.at("operations")) {
    if (!op.is_array() || op.empty() || !op.at(0).is_string())
      throw ScenarioError("cada operación es una lista [nombre] o [nombre, argumento]");
    const std::string name = op.at(0).get<std::string>();
    if (std::find(known.begin(), known.end(), name) == known.end() &&
        std::find(handWorkOperations.begin(), handWorkOperations.end(), name) == handWorkOperations.end())
      throw ScenarioError("operación desconocida «" + name + "»");
  }

  TempFolder work("types-run-");
  // "tables" wins over "data". A data folder is copied; any other path is parsed as a JSON table
  // form, and a parse error leaves as a json exception.
  if (scenario.contains("tables")) {
    writeJsonTables(scenario.at("tables"), work.path);
  } else if (scenario.contains("data") && scenario.at("data").is_string()) {
    const fs::path data = base / scenario.at("data").get<std::string>();
    if (fs::is_directory(data)) {
      copyDataFolder(data, work.path);
    } else {
      std::ifstream in(data, std::ios::binary);
      if (!in) throw ScenarioError("no se puede abrir «" + data.string() + "»");
      writeJsonTables(json::parse(in), work.path);
    }
  } else {
    throw ScenarioError("el escenario no da los datos («data» o «tables»)");
  }

  ojson out = ojson::object();
  out["course"] = course;
  ojson log = ojson::array();
  ojson snapshots = ojson::array();
  {
    // The runner lives in this scope so that close and its destructor run before the work folder
    // is removed.
    Runner runner(work.path, course, outputTables);
    const json& ops = scenario.at("operations");
    for (std::size_t i = 0; i < ops.size(); ++i) {
      const json& op = ops[i];
      const std::string name = op.at(0).get<std::string>();
      const bool hasArg = op.size() > 1;
      const json arg = hasArg ? op.at(1) : json();
      ojson result = runner.run(name, arg, hasArg, i, snapshots);
      // Snapshots are kept out of the log and go only to the "snapshots" list.
      if (name == "snapshot") continue;
      log.push_back({{"op", op}, {"result", std::move(result)}});
    }
    out["log"] = std::move(log);
    // The final state is read before close, while the tables are still open.
    out["final"] = runner.state();
    runner.close();
  }
  // "snapshots" appears only when the scenario took at least one.
  if (!snapshots.empty()) out["snapshots"] = std::move(snapshots);
  return out;
}

}  // namespace tarvel::grouping::run
