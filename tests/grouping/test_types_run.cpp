// types-run on the example scenario: the log, the numbering across the
// recounts and merges, and the data folder left untouched.
#include <fstream>
#include <map>

#include "logic_fixture.hpp"

namespace tarvel::grouping::test {
namespace {

const fs::path kExamples = TYPES_RUN_EXAMPLES;

json readJson(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

std::map<std::string, std::string> folderBytes(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

std::vector<int> column(const nlohmann::ordered_json& rows, const char* field) {
  std::vector<int> out;
  for (const auto& r : rows) out.push_back(r.at(field).get<int>());
  return out;
}

TEST(TypesRun, ExampleScenarioSteps) {
  const auto before = folderBytes(kExamples / "data" / "small");
  const auto out = run::runScenario(readJson(kExamples / "small_steps.json"), kExamples);
  EXPECT_EQ(folderBytes(kExamples / "data" / "small"), before);

  EXPECT_EQ(out.at("course"), "MESO2");
  std::vector<nlohmann::ordered_json> results;
  for (const auto& e : out.at("log")) results.push_back(e.at("result"));
  ASSERT_EQ(results.size(), 18u);  // the two snapshots are not logged
  EXPECT_TRUE(results[1].is_null());  // nothing to delete, nothing asked
  EXPECT_EQ(results[5], true);        // the type grid
  EXPECT_EQ(results[7], false);       // no group types
  EXPECT_EQ(results[10], "yes");
  EXPECT_EQ(results[11], "no");
  EXPECT_EQ(results[12], "cancel");

  const auto& snaps = out.at("snapshots");
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[0].at("label"), "after the first recount");
  EXPECT_EQ(column(snaps[0].at("tables").at("tipos2"), "N"), (std::vector<int>{10000, 10001, 10002}));
  EXPECT_EQ(snaps[0].at("SGTipGrup"), nlohmann::ordered_json::array());
  // The second recount numbers above the merged types; the second merge
  // keeps the first one's rows, which the load then renumbers.
  EXPECT_EQ(column(snaps[1].at("tables").at("tipos"), "N"),
            (std::vector<int>{10000, 10001, 10002, 10003, 10004, 10005}));
  const auto& fin = out.at("final");
  EXPECT_EQ(column(fin.at("tables").at("tipos"), "N"), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(column(fin.at("tables").at("tipos2"), "N"), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(fin.at("TipoNextN"), 6);
  EXPECT_EQ(fin.at("messages"), (nlohmann::ordered_json{"Borrar tipos?", "Borrar tipos?", "Borrar tipos?"}));
  EXPECT_EQ(fin.at("checkboxes"),
            (nlohmann::ordered_json{{"mostrar_comunes", true}, {"opcion", true}, {"repite", true}}));
}

TEST(TypesRun, RefusesTheOperationsOfTheMovesForNow) {
  EXPECT_THROW(run::runScenario(readJson(kExamples / "small_meso1.json"), kExamples), run::ScenarioError);
}

}  // namespace
}  // namespace tarvel::grouping::test
