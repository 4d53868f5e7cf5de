// Accented and case-differing codes and option letters on the types screen:
// types-run over a course whose codes are "MÚS", "FÍSI", "ŠAL"/"šAL",
// "ÉTIC" and option letters "Ñ", "ñ", "É"; the keyed searches of CONTADOR
// and the hours; the order of the connection codes; what types-run refuses.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "logic_fixture.hpp"

namespace tarvel::grouping::test {
namespace {

using Row = std::vector<std::string>;
using ojson = nlohmann::ordered_json;

// Four students: two of option "Ñ" whose "ŠAL" differs in letter case, one
// of "É", one of "ñ". No subject is common to all of them.
json accentedCourse() {
  return json::parse(R"json({
    "alum": [
      {"TNC": "C1", "NOMBRE": "a", "OPCION": "Ñ", "ASIG1": "MÚS", "ASIG2": "FÍSI", "ASIG3": "ŠAL"},
      {"TNC": "C1", "NOMBRE": "b", "OPCION": "Ñ", "ASIG1": "FÍSI", "ASIG2": "šAL", "ASIG3": "MÚS"},
      {"TNC": "C1", "NOMBRE": "c", "OPCION": "É", "ASIG1": "MÚS", "ASIG2": "ÉTIC"},
      {"TNC": "C1", "NOMBRE": "d", "OPCION": "ñ", "ASIG1": "ÉTIC", "ASIG2": "FÍSI"}],
    "asigcur": [
      {"TNC": "C1", "ASIG": "MÚS", "HORAS": 2, "CUENTA": true, "TIPO": 1},
      {"TNC": "C1", "ASIG": "FÍSI", "HORAS": 5, "CUENTA": true, "TIPO": 1},
      {"TNC": "C1", "ASIG": "ŠAL", "HORAS": 3, "CUENTA": true, "TIPO": 1},
      {"TNC": "C1", "ASIG": "ÉTIC", "HORAS": 1, "CUENTA": true, "TIPO": 1}],
    "tipos": [
      {"N": 1, "NALUM": 0, "TNC": "C1", "OPCION": "Ñ", "ASIG1": "MÚS", "ASIG2": "FÍSI", "ASIG3": "ŠAL"},
      {"N": 2, "NALUM": 1, "TNC": "C1", "OPCION": "É", "ASIG1": "MÚS", "ASIG2": "ÉTIC"}],
    "tipgrup": [
      {"N": 1, "NALUM": 2, "TNC": "C1", "TNCG": "C1A", "GRUPO": "A", "OPCION": "Ñ",
       "ASIG1": "MÚS", "DIV1": "1", "CON1": "X", "ASIG2": "FÍSI", "DIV2": "1", "CON2": "X", "ASIG3": "ŠAL"},
      {"N": 2, "NALUM": 1, "TNC": "C1", "TNCG": "C1A", "GRUPO": "A", "OPCION": "ñ",
       "ASIG1": "ÉTIC", "ASIG2": "FÍSI", "DIV2": "1", "CON2": "X"}]})json");
}

ojson runOn(const json& tables, const json& operations) {
  json scenario = {{"course", "C1"},
                   {"tables", tables},
                   {"output_tables", {"asigcur", "tipos2", "tipgrup2", "conex"}},
                   {"operations", operations}};
  return run::runScenario(scenario, fs::temp_directory_path());
}

std::vector<Row> fieldsOf(const ojson& rows, const std::vector<std::string>& fields) {
  std::vector<Row> out;
  for (const auto& r : rows) {
    Row row;
    for (const auto& f : fields) row.push_back(r.at(f).is_string() ? r.at(f).get<std::string>() : r.at(f).dump());
    out.push_back(row);
  }
  return out;
}

TEST(TypesRunAccented, RecountFoldsEveryLetterButKeepsOptionLettersApart) {
  const ojson out = runOn(accentedCourse(), json::parse(R"([["load"], ["recount", "yes"], ["refresh"]])"));
  const ojson& tables = out.at("final").at("tables");
  // "ŠAL" and "šAL" are one subject; "Ñ", "ñ" and "É" three option letters.
  EXPECT_EQ(fieldsOf(tables.at("tipos2"), {"NALUM", "OPCION", "ASIG1", "ASIG2", "ASIG3"}),
            (std::vector<Row>{{"2", "Ñ", "MÚS", "FÍSI", "ŠAL"}, {"1", "É", "MÚS", "ÉTIC", ""},
                              {"1", "ñ", "ÉTIC", "FÍSI", ""}}));
  // The strings keep their columns: a 3-character code is padded to 4
  // characters, not to 4 bytes.
  EXPECT_EQ(tables.at("tipos2")[0].at("ASIGSCU"), "           --MÚS  FÍSI ŠAL");
  EXPECT_EQ(fieldsOf(tables.at("asigcur"), {"ASIG", "CONTADOR"}),
            (std::vector<Row>{{"MÚS", "2"}, {"FÍSI", "2"}, {"ŠAL", "1"}, {"ÉTIC", "2"}}));
}

TEST(TypesRunAccented, GroupGridConexAndHoursCountCharacters) {
  const ojson out = runOn(accentedCourse(), json::parse(R"([["load"], ["refresh"], ["select_group", "A"],
                                                           ["rebuild_conex"], ["fill_group_grid"]])"));
  const ojson& fin = out.at("final");
  EXPECT_EQ(fieldsOf(fin.at("tables").at("conex"), {"CON", "GRUPO", "ASIGDIV", "NALUM1"}),
            (std::vector<Row>{{"X", "A", "MÚS .1", "2"}, {"X", "A", "FÍSI.1", "2"}, {"X", "A", "FÍSI.1", "1"}}));
  // Before the correction 2 + 5 + 3 + 1; MÚS and FÍSI share connection X
  // and count with the 5 hours of FÍSI only: 9.
  EXPECT_EQ(fin.at("SGTipGrup"), ojson::parse(R"([["Asig", "Alum", "Horas"], ["Total", "3", "9"],
      ["MÚS .1", "2", "2"], ["FÍSI.1", "3", "5"], ["ŠAL .", "2", "3"], ["ÉTIC.", "1", "1"]])"));
  EXPECT_EQ(fin.at("lists").at("ConnectionCodes"), ojson::parse(R"(["X"])"));
}

class KeyedTest : public TypesFixture {};

// A code typed with a no-break space after it is the same key to the index:
// the student list, CONTADOR and the hours all find the subject's row, and
// the first row of a doubled code.
TEST_F(KeyedTest, ContadorAndHoursFindCodesAsTheIndexDoes) {
  const std::string mus = "MÚS\xC2\xA0";
  build({{"asigcur", {subject("MÚS", 2), subject("FÍSI", 5), subject("FÍSI", 3), subject("mús", 4)}},
         {"tipos2", {type(1, 1, "", false, {mus, "FÍSI"}), type(2, 1, "", false, {"MÚS"})}},
         {"tipgrup2", {placed(1, 1, "A", "", false, {{mus, "1", ""}, {"FÍSI", "2", "Y"}})}}});
  L().RefreshTypeDisplay();
  EXPECT_EQ(rows("asigcur", {"ASIG", "CONTADOR"}),
            (std::vector<Row>{{"MÚS", "2"}, {"FÍSI", "1"}, {"FÍSI", "0"}, {"mús", "0"}}));
  L().RebuildConex();
  L().SelectedGroup = "A";
  ASSERT_TRUE(L().FillGroupGrid());
  std::vector<Row> grid;
  for (int r = 0; r < 4; ++r) grid.push_back({L().SGTipGrup.cell(0, r), L().SGTipGrup.cell(2, r)});
  EXPECT_EQ(grid, (std::vector<Row>{{"Asig", "Horas"}, {"Total", "7"}, {mus + ".1", "2"}, {"FÍSI.2", "5"}}));
}

TEST(ConnectionCodes, SortAsTheIndexWithLetterCaseIgnored) {
  StringList l;
  for (const char* c : {"z", "Š", "s", "ß", "S", "Œ", "o", "ƒ", "f", "€", "–", "™", "ž", "šAL", "ŠAL", "n", "ñ"})
    l.addSorted(c);
  EXPECT_EQ(l.items(), (std::vector<std::string>{"–", "€", "™", "f", "ƒ", "n", "ñ", "o", "Œ", "s", "Š", "ß", "šAL",
                                                 "z", "ž"}));
  EXPECT_EQ(l.indexOf("ŒUF"), -1);
  EXPECT_EQ(l.indexOf("œ"), 8);
  EXPECT_EQ(l.indexOf("Ž"), 14);
}

// Inline tables of types-run: numbers rounded for integer fields, logical
// texts read as the engine reads them, and text the tables cannot hold
// refused with the field named.
TEST(TypesRunInput, NumbersAndLogicalTextsAsTheEngineStoresThem) {
  json tables = accentedCourse();
  tables["tipos"][1]["NALUM"] = 2.6;
  const ojson out =
      runOn(tables, json::parse(R"([["load"], ["edit", {"table": "tipos2", "n": 1, "fields": {"REPITE": "Yes"}}],
                                   ["edit", {"table": "tipos2", "n": 2, "fields": {"REPITE": "TRUE"}}]])"));
  EXPECT_EQ(fieldsOf(out.at("final").at("tables").at("tipos2"), {"N", "NALUM", "REPITE"}),
            (std::vector<Row>{{"1", "0", "true"}, {"2", "3", "true"}}));
}

TEST(TypesRunInput, TextTheTablesCannotHoldIsRefused) {
  struct Case {
    const char* what;
    json tables, operations;
    std::string message;
  } cases[] = {
      {"inline table", json{{"tipos", {{{"N", 1}, {"TNC", "C1"}, {"ASIG2", "ŐR"}}}}}, json::parse(R"([["load"]])"),
       "El carácter «Ő» no se puede guardar en el campo «ASIG2» de la tabla «tipos»"},
      {"edit", accentedCourse(),
       json::parse(R"([["load"], ["edit", {"table": "tipos2", "n": 1, "fields": {"OPCION": "中"}}]])"),
       "El carácter «中» no se puede guardar en el campo «OPCION» de la tabla «tipos2»"},
      {"move", accentedCourse(),
       json::parse(R"([["load"], ["move_down", {"n": 2, "count": 1, "group": "Ω"}]])"),
       "El carácter «Ω» no se puede guardar en el campo «GRUPO» de la tabla «tipgrup2»"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      runOn(c.tables, c.operations);
      ADD_FAILURE() << "not refused";
    } catch (const run::ScenarioError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(TypesRunInput, TheToolExitsWithStatus2) {
  const fs::path file = fs::temp_directory_path() / ("types-run-refused-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << json{{"course", "C1"}, {"tables", {{"tipos", {{{"ASIG1", "中"}}}}}}, {"operations", json::array()}}
                             .dump();
  const std::string command = std::string(TYPES_RUN_EXE) + " " + file.string() + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  fs::remove(file);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace tarvel::grouping::test
