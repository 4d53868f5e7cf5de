// The JSON face of the automatic organiser's entry: the input and answer
// format of organiser-run, shared with the benchmark. For tests and
// benchmarks only.
#pragma once

#include <nlohmann/json.hpp>

#include "organiser/organiser.hpp"

namespace tarvel::organiser::json_io {

// Reads the rows of one course; missing keys read as empty, unknown keys are
// ignored.
Input readInput(const nlohmann::json& j);
// The answer, its fields in the documented order.
nlohmann::ordered_json writeOutput(const Output& o);

} // namespace tarvel::organiser::json_io
