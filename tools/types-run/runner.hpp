// The scenario runner of types-run: a list of the types screen's operations
// run on a copy of a data folder through grouping::TypesLogic, and the
// state printed as JSON. Shared by the tool, its tests and the benchmark.
#pragma once

#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace tarvel::grouping::run {

// A scenario the runner will not run (a malformed one, or an operation it
// does not know yet). what() says which.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the scenario; `base` is the folder that its relative paths start
// from (the scenario file's folder). The data it names are never written:
// the runner works on a temporary copy, removed before it returns.
nlohmann::ordered_json runScenario(const nlohmann::json& scenario, const std::filesystem::path& base);

// ScenarioError naming the field and the table when `value` holds a
// character that Windows-1252, the tables' code page, cannot hold: the
// engine would store it as "?".
void requireStorable(const std::string& value, const std::string& field, const std::string& table);

// Fills an empty data folder with the table set, then with the tables of a
// JSON table form ({"tipos": [...]} or {"tables": {...}}).
void writeJsonTables(const nlohmann::json& tables, const std::filesystem::path& folder);

// Copies a data folder (its files, names lower-cased) into `to` and gives it
// whatever tables or index files it lacks.
void copyDataFolder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tarvel::grouping::run
