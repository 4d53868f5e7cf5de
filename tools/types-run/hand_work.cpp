/*
 * Turns one scenario operation's JSON argument into the inputs that grouping's move, list and edit
 * functions take, and calls them. focusedLine reads the grid line that has focus, scriptedDialog
 * answers the move dialog from that same argument, and editValue maps JSON scalars to EditValue.
 * runHandWork picks the operation by name. Messages the dialog shows are appended to the caller's
 * vector, which the returned dialog holds by reference.
 */
#include "hand_work.hpp"

#include <algorithm>

#include "grouping/editors.hpp"
#include "grouping/moves.hpp"
#include "runner.hpp"
#include "text/text.hpp"

namespace tarvel::grouping::run {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// Gives a static null value when arg is not an object or lacks the key, so an explicit null and a
// missing key read the same.
const json& member(const json& arg, const char* key) {
  static const json none;
  return arg.is_object() && arg.contains(key) ? arg.at(key) : none;
}

// A present value of the wrong type makes get<T> throw a json type error: "count": "3" fails where
// 3 succeeds.
template <class T>
T valueOr(const json& arg, const char* key, T fallback) {
  const json& v = member(arg, key);
  return v.is_null() ? fallback : v.get<T>();
}

// With no "n" there is no focused line, so a null argument or {} gives nullopt.
std::optional<FocusedLine> focusedLine(const json& arg) {
  if (!arg.is_null() && !arg.is_object()) throw ScenarioError("los argumentos se dan como un objeto");
  const json& n = member(arg, "n");
  if (n.is_null()) return std::nullopt;
  FocusedLine line;
  line.n = n.get<int>();
  line.heading = valueOr(arg, "heading", false);
  if (const json& g = member(arg, "grupo"); !g.is_null()) line.grupo = g.get<std::string>();
  if (const json& o = member(arg, "opcion"); !o.is_null()) line.opcion = o.get<std::string>();
  if (const json& r = member(arg, "repite"); !r.is_null()) {
    if (r.is_boolean()) {
      line.repite = r.get<bool>();
    } else {
      // REPITE as text is trimmed of spaces and compared case-folded with TRUE: " true " gives
      // true, "yes" gives false. All blanks become empty, then false.
      std::string t = r.get<std::string>();
      t.erase(0, t.find_first_not_of(' '));
      t.erase(t.find_last_not_of(' ') + 1);
      line.repite = text::equalFolded(t, "TRUE");
    }
  }
  return line;
}

// The dialog as the scenario fills it in; OK runs the same test as the
// dialog's OK button.
MoveDialog scriptedDialog(const json& arg, std::vector<std::string>& messages) {
  // Holds arg and messages by reference, so it must only be called while both still exist, as it
  // is within runHandWork.
  return [&arg, &messages](const MoveRequest& request) {
    MoveAnswer a;
    // A cancelled dialog gives the default answer without any check.
    if (valueOr(arg, "cancel", false)) return a;
    a.count = valueOr(arg, "count", 0);
    // The box takes two characters; what is typed beyond them never gets in.
    a.group = text::cut(valueOr(arg, "group", std::string()), kGroupBoxWidth);
    // Checked after the cut, so only the two characters kept must be storable.
    requireStorable(a.group, "GRUPO", "tipgrup2");
    // Any reply but "ok" to the empty-group question declines it.
    const std::string answer = valueOr(arg, "empty_group_answer", std::string("ok"));
    // The first callback records a notice; the second records the question and answers it from the
    // scenario. The check's result decides ok.
    a.ok = checkMoveAnswer(
        request, a.count, a.group, [&](const std::string& text) { messages.push_back(text); },
        [&](const std::string& text) {
          messages.push_back(text);
          return answer == "ok";
        });
    return a;
  };
}

// Every number becomes a double, so 3 is passed as 3.0; arrays and objects throw.
EditValue editValue(const json& v) {
  if (v.is_null()) return std::monostate{};
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  throw ScenarioError("valor de campo no válido en «edit»");
}

}  // namespace

ojson runHandWork(TypesLogic& logic, std::vector<std::string>& messages, const std::string& name,
                  const json& arg) {
  if (name == "move_down" || name == "move_up") {
    const auto line = focusedLine(arg);
    const MoveDialog dialog = scriptedDialog(arg, messages);
    return name == "move_down" ? BAbajoClick(logic, line, dialog) : BArribaClick(logic, line, dialog);
  }
  // Both list operations return StudentLines as it stands after the call, one string per line.
  if (name == "list_group_students" || name == "list_type_students") {
    const auto line = focusedLine(arg);
    if (name == "list_group_students")
      ListGroupStudents(logic, line);
    else
      ListTypeStudents(logic, line);
    ojson lines = ojson::array();
    for (const auto& s : logic.StudentLines.items()) lines.push_back(s);
    return lines;
  }
  if (name == "edit") {
    const std::string table = valueOr(arg, "table", std::string());
    if (table != "tipos2" && table != "tipgrup2")
      throw ScenarioError("«edit» cambia «tipos2» o «tipgrup2», no «" + table + "»");
    const json& n = member(arg, "n");
    // Only a JSON integer is accepted: 3.5 or "3" is rejected.
    if (!n.is_number_integer()) throw ScenarioError("«edit» necesita el N de la fila («n»)");
    std::vector<std::pair<std::string, EditValue>> fields;
    const json& given = member(arg, "fields");
    // Fields arrive in key order, since the json object keeps its keys sorted. A missing "fields"
    // edits with none. A bad string throws before EditWorkingRow runs.
    if (given.is_object())
      for (const auto& [field, value] : given.items()) {
        if (value.is_string()) requireStorable(value.get<std::string>(), field, table);
        fields.emplace_back(field, editValue(value));
      }
    return EditWorkingRow(logic, table, n.get<int>(), fields);
  }
  throw ScenarioError("operación desconocida «" + name + "»");
}

}  // namespace tarvel::grouping::run
