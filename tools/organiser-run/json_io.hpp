// The JSON face of the automatic organiser's entry: the input and answer
// format of organiser-run, shared with the benchmark. For tests and
// benchmarks only.
#pragma once

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "organiser/organiser.hpp"

namespace tarvel::organiser::json_io {

// A value the tables could not hold (REPITE given as text, say).
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the rows of one course as the tables give them: texts without their
// trailing blanks, REPITE true or false (anything else throws InputError).
// Missing keys read as empty, unknown keys are ignored.
Input readInput(const nlohmann::json& j);
// The answer, its fields in the documented order.
nlohmann::ordered_json writeOutput(const Output& o);

} // namespace tarvel::organiser::json_io
