// organiser-run [--time] INPUT.json: runs the automatic organiser on one
// course given as JSON (the rows the organiser reads) and prints the rows it
// would write. With --time, the engine's run time in seconds (the run alone,
// without reading and writing JSON) goes to standard error, so that runs can
// be compared without the process's start-up. For tests and benchmarks only.
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "json_io.hpp"

namespace org = tarvel::organiser;
using nlohmann::json;

int main(int argc, char** argv)
{
    const bool timed = argc == 3 && std::strcmp(argv[1], "--time") == 0;
    if (argc != 2 && !timed) {
        std::cerr << "usage: organiser-run [--time] INPUT.json\n";
        return 2;
    }
    const char* path = argv[argc - 1];
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "organiser-run: cannot open " << path << "\n";
        return 2;
    }
    json input;
    try {
        input = json::parse(file);
    } catch (const json::exception& e) {
        std::cerr << "organiser-run: " << path << ": " << e.what() << "\n";
        return 2;
    }
    if (!input.is_object()) {
        std::cerr << "organiser-run: " << path << ": not a JSON object\n";
        return 2;
    }
    org::Input in;
    try {
        in = org::json_io::readInput(input);
    } catch (const org::json_io::InputError& e) {
        std::cerr << "organiser-run: " << path << ": " << e.what() << "\n";
        return 2;
    }
    org::Callbacks callbacks;
    const auto start = std::chrono::steady_clock::now();
    org::Output output = org::runOrganizer(in, callbacks);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << org::json_io::writeOutput(output).dump(1, ' ', false, json::error_handler_t::replace) << "\n";
    if (timed)
        std::cerr << took.count() << "\n";
    return 0;
}
