// types-run on the example scenario with moves, lists and edits, end to
// end: what each operation answers, the students all there at every
// snapshot, the lists agreeing with the groups the students were given,
// and the merge on closing.
#include <fstream>
#include <map>

#include "logic_fixture.hpp"

namespace tarvel::grouping::test {
namespace {

using ojson = nlohmann::ordered_json;

const fs::path kExamples = TYPES_RUN_EXAMPLES;

int studentsOf(const ojson& state) {
  int sum = 0;
  for (const char* t : {"tipos2", "tipgrup2"})
    for (const auto& r : state.at("tables").at(t)) sum += r.at("NALUM").get<int>();
  return sum;
}

const ojson& snapshot(const ojson& out, const std::string& label) {
  for (const auto& s : out.at("snapshots"))
    if (s.at("label") == label) return s;
  throw std::runtime_error("no snapshot " + label);
}

std::vector<std::string> numbered(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < names.size(); ++i) out.push_back(std::to_string(i + 1) + " - " + names[i]);
  return out;
}

TEST(TypesRunMoves, ExampleScenarioEndToEnd) {
  std::ifstream in(kExamples / "small_meso1.json");
  const auto out = run::runScenario(json::parse(in), kExamples);

  std::map<std::string, std::vector<ojson>> results;
  for (const auto& e : out.at("log")) results[e.at("op").at(0).get<std::string>()].push_back(e.at("result"));
  // Into A, the whole type into A, into B; Cancel on the empty group; 9
  // where 3 are left; OK on the empty group.
  EXPECT_EQ(results["move_down"], (std::vector<ojson>{true, true, true, false, false, true}));
  EXPECT_EQ(results["move_up"], (std::vector<ojson>{true, true}));
  EXPECT_EQ(results["edit"], (std::vector<ojson>{true, true}));
  EXPECT_EQ(out.at("final").at("messages"),
            (ojson{"No se ha especificado grupo", "Número de alumnos incorrecto", "No se ha especificado grupo"}));

  const int students = studentsOf(snapshot(out, "after recount"));
  EXPECT_EQ(students, 26);
  for (const auto& s : out.at("snapshots")) EXPECT_EQ(studentsOf(s), students) << s.at("label");

  // The moves' new group types, numbered from 1 (the folder had none), and
  // the editor's connection code trimmed by the rebuild of conex.
  const auto& edited = snapshot(out, "after moves and edits");
  std::vector<std::vector<ojson>> placedRows;
  for (const auto& r : edited.at("tables").at("tipgrup2"))
    placedRows.push_back({r.at("N"), r.at("NALUM"), r.at("GRUPO"), r.at("TNCG"), r.at("DIV2"), r.at("CON8")});
  EXPECT_EQ(placedRows, (std::vector<std::vector<ojson>>{{1, 10, "A", "MESO1A", "1", "X"},
                                                         {2, 11, "A", "MESO1A", "2", "X"},
                                                         {3, 2, "B", "MESO1B", "", ""}}));
  EXPECT_EQ(edited.at("TipGrupNextN"), 3);

  // The lists agree with the groups the assignment gave: the heading of
  // group A lists its students; sub-type 10001 its students without a
  // group (the one placed in the group with the empty code among them).
  const auto& before = snapshot(out, "before the group goes back");
  std::vector<std::string> inA, unplacedA;
  for (const auto& r : before.at("tables").at("alum")) {
    if (r.at("TNC") != "MESO1") continue;
    if (r.at("GRUPO") == "A") inA.push_back(r.at("NOMBRE"));
    if (r.at("GRUPO") == "" && r.at("OPCION") == "A" && r.at("REPITE") == false) unplacedA.push_back(r.at("NOMBRE"));
  }
  ASSERT_EQ(inA.size(), 21u);
  EXPECT_EQ(results["list_group_students"].at(0), ojson(numbered(inA)));
  EXPECT_EQ(results["list_type_students"].at(0), ojson(numbered(unplacedA)));
  EXPECT_EQ(unplacedA.size(), 3u);
  EXPECT_EQ(results["list_group_students"].at(1).size(), 9u);  // what group type 2 kept

  // The whole group A went back but 9; group type 1 reached 0 and went,
  // so the merge leaves it out of tipgrup.
  const auto& fin = out.at("final");
  std::vector<int> masterNs;
  for (const auto& r : fin.at("tables").at("tipgrup")) masterNs.push_back(r.at("N"));
  EXPECT_EQ(masterNs, (std::vector<int>{2, 3, 4}));
  int inTipos = 0;
  for (const auto& r : fin.at("tables").at("tipos"))
    if (r.at("TNC") == "MESO1") inTipos += r.at("NALUM").get<int>();
  EXPECT_EQ(inTipos, 15);
  EXPECT_EQ(studentsOf(fin), students);
}

}  // namespace
}  // namespace tarvel::grouping::test
