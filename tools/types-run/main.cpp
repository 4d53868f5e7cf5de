// types-run SCENARIO.json: runs the types screen's operations on a copy of a
// data folder and prints the state as JSON. For tests and benchmarks only.
#include <fstream>
#include <iostream>

#include "dbase/dbase.hpp"
#include "runner.hpp"

using nlohmann::json;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: types-run SCENARIO.json\n";
    return 2;
  }
  const std::filesystem::path file = argv[1];
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "types-run: cannot open " << file.string() << "\n";
    return 2;
  }
  try {
    const json scenario = json::parse(in);
    const auto out = tarvel::grouping::run::runScenario(scenario, file.parent_path());
    std::cout << out.dump(1, ' ', false, json::error_handler_t::replace) << "\n";
  } catch (const json::exception& e) {
    std::cerr << "types-run: " << file.string() << ": " << e.what() << "\n";
    return 2;
  } catch (const tarvel::grouping::run::ScenarioError& e) {
    std::cerr << "types-run: " << e.what() << "\n";
    return 2;
  } catch (const tarvel::dbase::DbError& e) {
    std::cerr << "types-run: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
