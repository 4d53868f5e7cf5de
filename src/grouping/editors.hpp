// The table side of the two grid editors of the types screen: the choices
// of their combo boxes, the filter each choice sets, the completion of a
// new type, one change as a grid makes it, and what the types screen re-runs
// when an editor closes. Plain C++; the editors' windows and types-run's
// "edit" use it.
//
// The editors work on tables of their own on tipos2 and tipgrup2 (the
// screen's tables see the changes at their next move); their changes reach
// tipos and tipgrup only through the merge when the types screen closes.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dbase/dbase.hpp"
#include "grouping/types.hpp"

namespace tarvel::grouping {

// The first item of both combo boxes: no filter.
inline constexpr const char* kAllChoice = "Todos";

// "Todos", then every distinct value of `field` in the table's order, each
// once, in order of first appearance (the table's filter is left off while
// it is read, and set back afterwards).
std::vector<std::string> EditorChoices(dbase::Table& table, const std::string& field);
// Filters the table to the rows whose `field` equals the choice (a whole
// value), or none for "Todos"; first row.
void ShowChoice(dbase::Table& table, const std::string& field, const std::string& choice);

// A row added in the types editor: the course, the block being shown (so
// the row stays inside the filter) and an N that neither tipos2 nor tipos
// holds.
void CompleteNewType(dbase::Table& table, TypesLogic& logic, const std::string& currentBlock);

// One value as a grid cell takes it (empty: the field cleared).
using EditValue = std::variant<std::monostate, bool, double, std::string>;
// The fields of the first row (record order) of "tipos2" or "tipgrup2" with
// that N take the values, stored as the table stores them. False when no
// row has that N; nothing is refreshed.
bool EditWorkingRow(TypesLogic& logic, const std::string& table, int n,
                    const std::vector<std::pair<std::string, EditValue>>& fields);

// What the types screen re-runs after each editor (its views are then
// reopened through afterReopen).
void AfterGroupTypeEditor(TypesLogic& logic);
void AfterTypeEditor(TypesLogic& logic);

}  // namespace tarvel::grouping
