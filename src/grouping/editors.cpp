// The grid editors' table side.
#include "grouping/editors.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace tarvel::grouping {

using dbase::FieldType;
using dbase::Table;

namespace {

// A number typed into a text cell, as it would be typed: "3", "2.5".
std::string numberText(double d) {
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
    return std::to_string(static_cast<long long>(d));
  std::ostringstream out;
  out.precision(15);
  out << d;
  return out.str();
}

}  // namespace

std::vector<std::string> EditorChoices(Table& table, const std::string& field) {
  std::vector<std::string> out = {kAllChoice};
  auto own = std::make_unique<Table>(table.database());
  own->setTableName(table.tableName());
  own->setIndexName(table.indexName());
  own->open();
  const int f = own->fieldIndex(field);
  for (own->first(); !own->eof(); own->next()) {
    std::string value = own->field(f).asString();
    if (std::find(out.begin() + 1, out.end(), value) == out.end()) out.push_back(std::move(value));
  }
  own->close();
  return out;
}

void ShowChoice(Table& table, const std::string& field, const std::string& choice) {
  table.clearFilter();
  if (choice != kAllChoice) table.setFilter(field, choice);
  table.first();
}

void CompleteNewType(Table& table, TypesLogic& logic, const std::string& currentBlock) {
  table.field("TNC").setString(logic.courseTnc());
  table.field("ASIGS").setString(currentBlock);
  table.field("N").setInteger(logic.NewTipoN());
}

bool EditWorkingRow(TypesLogic& logic, const std::string& table, int n,
                    const std::vector<std::pair<std::string, EditValue>>& fields) {
  auto t = logic.openTable(table);
  const int fN = t->fieldIndex("N");
  bool found = false;
  for (t->first(); !t->eof(); t->next()) {
    if (t->field(fN).isNull() || t->field(fN).asInteger() != n) continue;
    found = true;
    t->edit();
    for (const auto& [name, value] : fields) {
      const int i = t->fieldIndex(name);
      if (i < 0) throw dbase::DbError("La tabla " + table + " no tiene el campo " + name);
      dbase::Field f = t->field(i);
      if (std::holds_alternative<std::monostate>(value)) {
        f.clear();
      } else if (const bool* b = std::get_if<bool>(&value)) {
        f.setBoolean(*b);
      } else if (const double* d = std::get_if<double>(&value)) {
        if (f.type() == FieldType::SmallInt)
          f.setInteger(static_cast<int>(std::lround(*d)));
        else if (f.type() == FieldType::Float)
          f.setFloat(*d);
        else
          f.setString(numberText(*d));
      } else {
        // The engine reads a text for a logical field as the grids give it
        // ("T", "Yes", "TRUE", "Sí" are true).
        f.setString(std::get<std::string>(value));
      }
    }
    t->post();
    break;
  }
  t->close();
  return found;
}

// The connections are rebuilt before the group grid reads them, as in the
// refresh chain, or its hours would come from the connections before the
// edit.
void AfterGroupTypeEditor(TypesLogic& logic) {
  logic.RefreshTypeDisplay();
  logic.AssignStudentsToGroups(true);
  logic.RebuildConex();
  logic.FillGroupGrid();
  logic.openScreenTables();
}

void AfterTypeEditor(TypesLogic& logic) {
  logic.FillTypeSubjectGrid();
  logic.RefreshTypeDisplay();
  logic.AssignStudentsToGroups(true);
  logic.openScreenTables();
}

}  // namespace tarvel::grouping
