// An independent checker of organiser-run's result: it reads the input and the
// output JSON and verifies the placement rules from the course data alone,
// without any of the engine's code.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orgtest {

// Every rule the result breaks, one line each (empty when the result is sound).
// The lines start with a short tag ("group cap", "nprof", ...) so that a test
// can tell which rule failed.
std::vector<std::string> check_result(const nlohmann::json& input, const nlohmann::json& output);

}  // namespace orgtest
