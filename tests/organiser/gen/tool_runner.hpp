// Runs organiser-run on one input and reads its JSON answer.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace orgtest {

struct ToolResult {
    int exit_code = -1;
    std::string output;          // what the tool printed
    nlohmann::json json;         // the parsed output; null when it did not parse
};

// tool: path of the organiser-run executable. The input is written to a
// temporary file that is removed afterwards.
ToolResult run_tool(const std::string& tool, const nlohmann::json& input);

}  // namespace orgtest
