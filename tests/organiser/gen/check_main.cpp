// organiser-check INPUT.json OUTPUT.json: prints every rule organiser-run's
// answer breaks for that input (nothing when it is sound); exit status 1 when
// some rule is broken.
#include <fstream>
#include <iostream>

#include "result_check.hpp"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: organiser-check INPUT.json OUTPUT.json\n";
        return 2;
    }
    std::ifstream in(argv[1]), out(argv[2]);
    auto input = nlohmann::json::parse(in, nullptr, false);
    auto output = nlohmann::json::parse(out, nullptr, false);
    if (input.is_discarded() || output.is_discarded()) {
        std::cerr << "organiser-check: cannot read the JSON files\n";
        return 2;
    }
    auto errors = orgtest::check_result(input, output);
    for (const auto& e : errors)
        std::cout << e << "\n";
    return errors.empty() ? 0 : 1;
}
