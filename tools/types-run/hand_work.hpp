// types-run's operations of the work by hand: move_down, move_up,
// list_group_students, list_type_students and edit, read from their
// scenario arguments and run through grouping's moves and editors.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "grouping/types.hpp"

namespace tarvel::grouping::run {

// Runs one of the five operations; messages shown are appended to
// `messages`. Returns the log entry's result.
nlohmann::ordered_json runHandWork(TypesLogic& logic, std::vector<std::string>& messages,
                                   const std::string& name, const nlohmann::json& arg);

}  // namespace tarvel::grouping::run
