// The working copies: load with its renumbering, the recount's answers and
// its numbering, the merge back, and the new N of the moves.
#include "logic_fixture.hpp"

namespace tarvel::grouping::test {
namespace {

using Row = std::vector<std::string>;

class CopiesTest : public TypesFixture {};

TEST_F(CopiesTest, LoadRenumbersBothMastersAndCopiesTheCourse) {
  build({{"tipos", {type(7, 2, "", false, {"A"}, "C2"), type(3, 1, "", false, {"B"}), type(9, 4, "", false, {"C"})}},
         {"tipgrup", {placed(5, 2, "A", "", false, {{"A", "1", ""}}, "C2"), placed(2, 1, "B", "", false, {{"B", "", "X"}})}},
         {"conex", {{{"TNC", "C1"}, {"CON", "X"}}}}});
  L().LoadWorkingCopies();
  // TNC order: C1 before C2; tipgrup goes on from the counter of tipos.
  EXPECT_EQ(rows("tipos", {"N", "TNC"}), (std::vector<Row>{{"3", "C2"}, {"1", "C1"}, {"2", "C1"}}));
  EXPECT_EQ(rows("tipgrup", {"N", "TNC"}), (std::vector<Row>{{"5", "C2"}, {"4", "C1"}}));
  EXPECT_EQ(rows("tipos2", {"N", "NALUM", "ASIG1"}), (std::vector<Row>{{"1", "1", "B"}, {"2", "4", "C"}}));
  EXPECT_EQ(rows("tipgrup2", {"N", "GRUPO", "CON1"}), (std::vector<Row>{{"4", "B", "X"}}));
  EXPECT_TRUE(rows("conex", {"TNC"}).empty());
  EXPECT_EQ(L().TipoNextN, 3);
  EXPECT_EQ(L().TipGrupNextN, 5);
}

TEST_F(CopiesTest, RecountFormsTypesFirstComeAndNumbersFrom10000) {
  build({{"alum",
          {student("A", false, {"MAT", "LEN", "ING"}), student("A", false, {"ING", "MAT", "LEN"}),
           student("B", false, {"MAT", "LEN", "ING"}), student("A", true, {"MAT", "LEN", "ING"}),
           student("A", false, {"mat", "LEN", "ING"}), student("A", false, {"MAT", "LEN", "ING"}, true),
           student("", false, {}), student("A", false, {"MAT"}, false, "C2")}}});
  L().LoadWorkingCopies();
  int asked = 0, working = 0;
  auto answer = L().RecountTypes(
      [&] {
        ++asked;
        return RecountAnswer::Yes;
      },
      [&] { ++working; });
  // Nothing to delete: nothing asked, and the work begins at once.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(working, 1);
  EXPECT_FALSE(answer.has_value());
  // Slot order does not matter, nor does letter case; OPCION and REPITE
  // do; the annulled student and the other course are not counted.
  EXPECT_EQ(rows("tipos2", {"N", "NALUM", "OPCION", "REPITE", "ASIG1", "ASIG3"}),
            (std::vector<Row>{{"10000", "3", "A", "False", "MAT", "ING"},
                              {"10001", "1", "B", "False", "MAT", "ING"},
                              {"10002", "1", "A", "True", "MAT", "ING"},
                              {"10003", "1", "", "False", "", ""}}));
}

TEST_F(CopiesTest, RecountAnswers) {
  const json tables = {{"alum", {student("A", false, {"X"}), student("B", false, {"Y"})}},
                       {"tipos", {type(10004, 1, "A", false, {"X"})}},
                       {"tipgrup", {placed(1, 1, "G", "A", false, {{"X", "1", "K"}})}}};
  struct Case {
    RecountAnswer answer;
    std::vector<Row> tipos2;  // N, NALUM
    std::size_t placedLeft;
  };
  // tipos holds 10004 (renumbered to 1 by the load) and tipgrup 1 (now 2).
  const Case cases[] = {
      {RecountAnswer::Cancel, {{"1", "1"}}, 1},
      // "No": the loaded type gains its student; Y forms a new type.
      {RecountAnswer::No, {{"1", "2"}, {"10000", "1"}}, 1},
      {RecountAnswer::Yes, {{"10000", "1"}, {"10001", "1"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    TearDown();
    SetUp();
    build(tables);
    L().LoadWorkingCopies();
    L().RebuildConex();
    // The work begins after the answer (the screen's hourglass), not after Cancel.
    std::string steps;
    auto answer = L().RecountTypes(
        [&] {
          steps += "asked ";
          return c.answer;
        },
        [&] { steps += "working"; });
    EXPECT_EQ(steps, c.answer == RecountAnswer::Cancel ? "asked " : "asked working");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.answer);
    EXPECT_EQ(rows("tipos2", {"N", "NALUM"}), c.tipos2);
    EXPECT_EQ(rows("tipgrup2", {"N"}).size(), c.placedLeft);
    EXPECT_EQ(rows("conex", {"TNC"}).size(), c.placedLeft);
  }
}

TEST_F(CopiesTest, ASecondRecountNeverRepeatsAnN) {
  build({{"alum", {student("A", false, {"X"})}}, {"tipos", {type(1, 1, "", false, {"Q"}, "C2")}}});
  L().LoadWorkingCopies();
  L().RecountTypes({});
  L().SaveWorkingCopies();  // tipos now holds 10000
  addRows("alum", {student("B", false, {"Y"})});
  L().RecountTypes([] { return RecountAnswer::Yes; });
  EXPECT_EQ(rows("tipos2", {"N"}), (std::vector<Row>{{"10001"}, {"10002"}}));
  L().RecountTypes([] { return RecountAnswer::No; });
  EXPECT_EQ(rows("tipos2", {"N", "NALUM"}),
            (std::vector<Row>{{"10001", "2"}, {"10002", "2"}}));
}

TEST_F(CopiesTest, SaveMergesBackByN) {
  build({{"tipos",
          {type(1, 5, "", false, {"A"}), type(2, 3, "", false, {"B"}), type(3, 8, "", false, {"Z"}, "C2")}},
         {"tipgrup", {placed(4, 2, "A", "", false, {{"A", "1", ""}}), placed(5, 1, "B", "", false, {{"B", "", ""}})}}});
  L().LoadWorkingCopies();
  // A type vanishes, one changes, one is new; a group type is deleted.
  {
    auto& t = L().TTipos();
    t.first();
    t.remove();  // N 1 (course C1 rows come first: N 1 and 2)
    t.first();
    t.edit();
    t.field("NALUM").setInteger(7);
    t.post();
    t.append();
    t.field("N").setInteger(L().NewTipoN());
    t.field("TNC").setString("C1");
    t.field("NALUM").setInteger(1);
    t.post();
    auto& g = L().TTipGrup();
    g.first();
    g.remove();
  }
  L().SaveWorkingCopies();
  EXPECT_EQ(rows("tipos", {"N", "NALUM", "TNC"}),
            (std::vector<Row>{{"2", "7", "C1"}, {"3", "8", "C2"}, {"4", "1", "C1"}}));
  EXPECT_EQ(rows("tipgrup", {"N", "GRUPO"}), (std::vector<Row>{{"5", "B"}}));
}

TEST_F(CopiesTest, NewNumbersSkipWhatTheCopyOrItsMasterHolds) {
  build({{"tipos", {type(1, 1, "", false, {"A"})}}, {"tipgrup", {placed(1, 1, "A", "", false, {})}}});
  L().LoadWorkingCopies();
  EXPECT_EQ(L().TipoNextN, 1);
  EXPECT_EQ(L().TipGrupNextN, 2);
  // Put rows in the way of the next numbers.
  {
    auto& t = L().TTipos();
    t.append();
    t.field("N").setInteger(2);
    t.post();
    dbase::Table master(&db_);
    master.setTableName("tipgrup");
    master.open();
    master.append();
    master.field("N").setInteger(3);
    master.post();
  }
  EXPECT_EQ(L().NewTipoN(), 3);
  EXPECT_EQ(L().TipoNextN, 3);
  EXPECT_EQ(L().NewTipGrupN(), 4);
  EXPECT_EQ(L().NewTipGrupN(), 5);
}

}  // namespace
}  // namespace tarvel::grouping::test
