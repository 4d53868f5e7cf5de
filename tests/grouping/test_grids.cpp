// The group assignment of the students, the two summary grids with their
// hours, and the connections table.
#include "logic_fixture.hpp"

namespace tarvel::grouping::test {
namespace {

using Row = std::vector<std::string>;

class AssignTest : public TypesFixture {};

TEST_F(AssignTest, FirstComeFirstServedInNOrder) {
  build({{"alum",
          {student("A", false, {"MAT", "LEN"}), student("A", false, {"LEN", "MAT"}),
           student("A", false, {"MAT", "LEN"}, true), student("A", false, {"MAT", "LEN"}),
           student("B", false, {"MAT", "LEN"}), student("A", false, {"MAT"})}},
         {"tipgrup2",
          // N order puts group "2" first although it was added last.
          {placed(5, 2, "1", "A", false, {{"MAT", "a", ""}, {"LEN", "b", ""}}),
           placed(3, 1, "2", "A", false, {{"LEN", "c", ""}, {"MAT", "d", ""}}),
           placed(9, 1, "3", "", false, {{"ING", "", ""}})}}});
  addRows("alum", {merged(student("A", false, {"ING"}), {{"GRUPO", "Z"}, {"DIV1", "q"}})});
  L().AssignStudentsToGroups(true);
  // Annulled students take part; the divisions follow the subject, not the
  // slot; no room or no kind: no group.
  EXPECT_EQ(rows("alum", {"GRUPO", "DIV1", "DIV2"}),
            (std::vector<Row>{{"2", "d", "c"},
                              {"1", "b", "a"},
                              {"1", "a", "b"},
                              {"", "", ""},
                              {"", "", ""},
                              {"", "", ""},
                              {"", "", ""}}));
}

TEST_F(AssignTest, WithoutTheFlagUnplacedStudentsKeepTheirGroup) {
  build({{"alum", {merged(student("", false, {"X"}), {{"GRUPO", "Z"}, {"DIV1", "q"}}), student("", false, {"Y"})}},
         {"tipgrup2", {placed(1, 1, "G", "", false, {{"Y", "2", ""}})}}});
  L().AssignStudentsToGroups(false);
  EXPECT_EQ(rows("alum", {"GRUPO", "DIV1"}), (std::vector<Row>{{"Z", "q"}, {"G", "2"}}));
  L().AssignStudentsToGroups(true);
  EXPECT_EQ(rows("alum", {"GRUPO", "DIV1"}), (std::vector<Row>{{"", ""}, {"G", "2"}}));
}

class GridTest : public TypesFixture {
 protected:
  std::vector<Row> grid(const TextGrid& g) {
    std::vector<Row> out;
    for (int r = 0; r < g.rowCount(); ++r) {
      if (g.rowBlank(r)) break;
      Row row;
      for (int c = 0; c < g.colCount(); ++c) row.push_back(g.cell(c, r));
      out.push_back(row);
    }
    return out;
  }
};

TEST_F(GridTest, TypeGridCountsStudentsPerSubject) {
  build({{"alum", {student("", false, {"COM", "A"}), student("", false, {"COM", "B"})}},
         {"tipos2", {type(1, 4, "", false, {"COM", "A", "A"}), type(2, 3, "", false, {"B", "COM"})}}});
  L().RefreshTypeDisplay();
  ASSERT_TRUE(L().FillTypeSubjectGrid());
  // A subject held twice by one type counts twice; COM, common, is hidden.
  EXPECT_EQ(grid(L().SGTipos), (std::vector<Row>{{"AsigDv", "Alum"}, {"Total", "7"}, {"A", "8"}, {"B", "3"}}));
  L().boxes.mostrarComunes = true;
  L().FillTypeSubjectGrid();
  EXPECT_EQ(grid(L().SGTipos),
            (std::vector<Row>{{"AsigDv", "Alum"}, {"Total", "7"}, {"COM", "7"}, {"A", "8"}, {"B", "3"}}));
}

TEST_F(GridTest, TypeGridWithoutTypesWritesNothing) {
  build({});
  L().SGTipos.setCell(0, 5, "old");
  EXPECT_FALSE(L().FillTypeSubjectGrid());
  EXPECT_EQ(L().SGTipos.cell(0, 5), "old");
  EXPECT_TRUE(L().SGTipos.cell(0, 0).empty());
}

struct HoursCase {
  const char* what;
  bool mostrar;
  std::vector<Row> expected;
};

TEST_F(GridTest, GroupGridHoursAndConnections) {
  build({{"alum", {student("", false, {"C", "D", "A", "B", "E"}), student("", false, {"C", "D", "F"})}},
         {"asigcur",
          {subject("A", 4), subject("B", 3), subject("E", 2.5), subject("F", 3.5), subject("C", 5), subject("D", 5)}},
         {"tipgrup2",
          // A and B share connection X; E has neither division nor
          // connection; C and D (common) share connection Y.
          {placed(1, 2, "G", "", false,
                  {{"A", "1", "X"}, {"B", "1", " X"}, {"E", "", ""}, {"C", "1", "Y"}, {"D", "1", "Y"}}),
           placed(2, 1, "G", "", false, {{"A", "1", "X"}, {"F", "2", ""}, {"C", "1", "Y"}, {"D", "1", "Y"}}),
           placed(3, 5, "H", "", false, {{"A", "1", ""}})}}});
  const HoursCase cases[] = {
      // Before: 4 + 3 + 2 + 4 = 13; the X run keeps 4 of 7, F alone in
      // the empty-code run keeps its 4: 10. The hidden C and D take no
      // part in the correction.
      {"common hidden", false,
       {{"Asig", "Alum", "Horas"}, {"Total", "3", "10"}, {"A   .1", "3", "4"}, {"B   .1", "2", "3"},
        {"E   .", "2", "2"}, {"F   .2", "1", "4"}}},
      // Shown: C and D add 10, their run Y keeps 5: 15.
      {"common shown", true,
       {{"Asig", "Alum", "Horas"}, {"Total", "3", "15"}, {"A   .1", "3", "4"}, {"B   .1", "2", "3"},
        {"E   .", "2", "2"}, {"C   .1", "3", "5"}, {"D   .1", "3", "5"}, {"F   .2", "1", "4"}}},
  };
  L().RefreshTypeDisplay();
  L().RebuildConex();
  L().SelectedGroup = "G";
  for (const HoursCase& c : cases) {
    SCOPED_TRACE(c.what);
    L().boxes.mostrarComunes = c.mostrar;
    ASSERT_TRUE(L().FillGroupGrid());
    EXPECT_EQ(grid(L().SGTipGrup), c.expected);
  }
  // No group selected: rows below the titles blanked, nothing else.
  L().SelectedGroup.reset();
  EXPECT_FALSE(L().FillGroupGrid());
  EXPECT_EQ(grid(L().SGTipGrup), (std::vector<Row>{{"Asig", "Alum", "Horas"}}));
}

TEST(Hours, RoundHalfToEven) {
  const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4}, {0.5, 0}, {4.4, 4}, {4.6, 5}, {0, 0}};
  for (auto [v, want] : cases) EXPECT_EQ(roundHalfEven(v), want) << v;
}

TEST_F(GridTest, ConexHoldsEverySlotWithADivisionOrConnection) {
  build({{"tipgrup2",
          {placed(1, 4, "A", "", false, {{"MAT", "1", " X "}, {"LEN", "", ""}, {"ING", "2", ""}, {"", "3", "Z"}}),
           placed(2, 2, "B", "", false, {{"MAT", "", "X"}})}}});
  L().RebuildConex();
  EXPECT_EQ(rows("conex", {"TNC", "TNCCON", "CON", "GRUPO", "ASIGDIV", "NALUM1", "NALUM2", "NCON"}),
            (std::vector<Row>{{"C1", "C1X", "X", "A", "MAT .1", "4", "4", ""},
                              {"C1", "C1", "", "A", "ING .2", "4", "4", ""},
                              {"C1", "C1X", "X", "B", "MAT .", "2", "2", ""}}));
  // The connection code is written back without its blanks.
  EXPECT_EQ(rows("tipgrup2", {"CON1"}), (std::vector<Row>{{"X"}, {"X"}}));
}

}  // namespace
}  // namespace tarvel::grouping::test
