// organiser-run INPUT.json: runs the automatic organiser on one course given
// as JSON (the rows the organiser reads) and prints the rows it would write.
// For tests and benchmarks only.
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "json_io.hpp"

namespace org = tarvel::organiser;
using nlohmann::json;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: organiser-run INPUT.json\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "organiser-run: cannot open " << argv[1] << "\n";
        return 2;
    }
    json input;
    try {
        input = json::parse(file);
    } catch (const json::exception& e) {
        std::cerr << "organiser-run: " << argv[1] << ": " << e.what() << "\n";
        return 2;
    }
    if (!input.is_object()) {
        std::cerr << "organiser-run: " << argv[1] << ": not a JSON object\n";
        return 2;
    }
    org::Callbacks callbacks;
    org::Output output = org::runOrganizer(org::json_io::readInput(input), callbacks);
    std::cout << org::json_io::writeOutput(output).dump(1, ' ', false, json::error_handler_t::replace) << "\n";
    return 0;
}
