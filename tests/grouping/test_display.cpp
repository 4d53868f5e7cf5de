// The subject lists and the display strings of the types screen: the
// columns, the padding, the trailing blanks and the three check boxes; the
// common-subject rules with annulled students; the connection code order.
#include "logic_fixture.hpp"

namespace tarvel::grouping::test {
namespace {

using Row = std::vector<std::string>;

class DisplayTest : public TypesFixture {
 protected:
  // Students: LCL and MAT common to all; FRA and RMAT optional. RMAT does
  // not count for the types.
  void SetUp() override {
    TypesFixture::SetUp();
    build({{"alum",
            {student("A", false, {"LCL", "MAT", "FRA"}), student("B", true, {"RMAT", "LCL", "MAT"})}},
           {"asigcur",
            {subject("LCL", 4), subject("MAT", 4), subject("FRA", 2), subject("RMAT", 2, false)}},
           {"tipos2",
            {type(1, 1, "A", false, {"FRA", "LCL", "MAT"}), type(2, 1, "", true, {"MAT", "LCL", "RMAT"})}},
           {"tipgrup2",
            {placed(1, 1, "A", "A", false, {{"LCL", "1", "X"}, {"MAT", "", ""}, {"FRA", "2", "Y"}}),
             placed(2, 1, "A", "B", true, {{"RMAT", "1", "X"}, {"LCL", "1", ""}, {"MAT", "", ""}})}}});
  }
};

struct TypeCase {
  CheckBoxes boxes;
  Row asigs, asigsCol, asigsCu, asigsCuCol;  // one entry per tipos2 row
};

TEST_F(DisplayTest, TypeStringsUnderTheCheckBoxes) {
  const std::string sub1 = "SubTp: Op:A Rep:NO--", sub2 = "SubTp: Op:  Rep:SI--";
  const TypeCase cases[] = {
      // Common subjects hidden: FRA is column 0, RMAT column 1 of the
      // non-common subjects; RMAT is shown but not counted.
      {{false, false, false},
       {sub1 + "FRA", sub2 + "RMAT"},
       {sub1 + "FRA", sub2 + "     RMAT"},
       {"           --FRA", "           --"},
       {"           --FRA", "           --"}},
      // Every subject shown, columns in the order of first occurrence among
      // the students: LCL MAT FRA RMAT.
      {{true, false, false},
       {sub1 + "LCL  MAT  FRA", sub2 + "LCL  MAT  RMAT"},
       {sub1 + "LCL  MAT  FRA", sub2 + "LCL  MAT       RMAT"},
       {"           --LCL  MAT  FRA", "           --LCL  MAT"},
       {"           --LCL  MAT  FRA", "           --LCL  MAT"}},
      {{false, true, false},
       {sub1 + "FRA", sub2 + "RMAT"},
       {sub1 + "FRA", sub2 + "     RMAT"},
       {"Op:A       --FRA", "Op:        --"},
       {"Op:A       --FRA", "Op:        --"}},
      {{false, false, true},
       {sub1 + "FRA", sub2 + "RMAT"},
       {sub1 + "FRA", sub2 + "     RMAT"},
       {"     Rep:NO--FRA", "     Rep:SI--"},
       {"     Rep:NO--FRA", "     Rep:SI--"}},
      {{false, true, true},
       {sub1 + "FRA", sub2 + "RMAT"},
       {sub1 + "FRA", sub2 + "     RMAT"},
       {"Op:A Rep:NO--FRA", "Op:  Rep:SI--"},
       {"Op:A Rep:NO--FRA", "Op:  Rep:SI--"}},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.boxes.mostrarComunes << c.boxes.opcion << c.boxes.repite);
    L().boxes = c.boxes;
    L().RefreshTypeDisplay();
    const auto r = rows("tipos2", {"ASIGS", "ASIGSCOL", "ASIGSCU", "ASIGSCUCOL"});
    ASSERT_EQ(r.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(r[i][0], c.asigs[i]);
      EXPECT_EQ(r[i][1], c.asigsCol[i]);
      EXPECT_EQ(r[i][2], c.asigsCu[i]);
      EXPECT_EQ(r[i][3], c.asigsCuCol[i]);
    }
  }
}

TEST_F(DisplayTest, GroupTypeStringsPlaceConnectionsAndColumns) {
  struct Case {
    bool mostrar;
    Row dcm, dcm1, dcm2, dcm3;
  };
  const Case cases[] = {
      // A hidden common subject with a connection still stands in the
      // connection columns; the connection part is padded to 12 + 9 * 2.
      {false,
       {"Op:A Rep:NO--FRA .2:Y", "Op:B Rep:SI--RMAT.1:X"},
       {"Op:A Rep:NO--FRA .2:Y", "Op:B Rep:SI--         RMAT.1:X"},
       {"Op:A Rep:NO--LCL .1:X FRA .2:Y", "Op:B Rep:SI--RMAT.1:X"},
       {"Op:A Rep:NO--LCL .1:X FRA .2:Y", "Op:B Rep:SI--RMAT.1:X"}},
      {true,
       {"Op:A Rep:NO--LCL .1:X MAT . :  FRA .2:Y", "Op:B Rep:SI--LCL .1:  MAT . :  RMAT.1:X"},
       {"Op:A Rep:NO--LCL .1:X MAT . :  FRA .2:Y", "Op:B Rep:SI--LCL .1:  MAT . :           RMAT.1:X"},
       {"Op:A Rep:NO--LCL .1:X FRA .2:Y          MAT . :", "Op:B Rep:SI--RMAT.1:X          LCL .1:  MAT . :"},
       {"Op:A Rep:NO--LCL .1:X FRA .2:Y MAT . :", "Op:B Rep:SI--RMAT.1:X          LCL .1:  MAT . :"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mostrar);
    L().boxes = {c.mostrar, false, false};
    L().RefreshTypeDisplay();
    const auto r = rows("tipgrup2", {"ASIGSDCM", "ASIGSDCM1", "ASIGSDCM2", "ASIGSDCM3"});
    ASSERT_EQ(r.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(r[i][0], c.dcm[i]);
      EXPECT_EQ(r[i][1], c.dcm1[i]);
      EXPECT_EQ(r[i][2], c.dcm2[i]);
      EXPECT_EQ(r[i][3], c.dcm3[i]);
    }
  }
  EXPECT_EQ(L().ConnectionCodes.items(), (std::vector<std::string>{"X", "Y"}));
  // The view reads the strings through the calculated fields.
  auto& tg = L().TTipGrup();
  tg.first();
  EXPECT_EQ(tg.field("ASIGSDC2").asString(), "Op:A Rep:NO--LCL .1:X FRA .2:Y          MAT . :");
}

TEST_F(DisplayTest, CountersAndCountedLists) {
  L().RefreshTypeDisplay();
  EXPECT_EQ(L().AllStudentSubjects.items(), (std::vector<std::string>{"LCL", "MAT", "FRA", "RMAT"}));
  EXPECT_EQ(L().CommonSubjectsAll.items(), (std::vector<std::string>{"LCL", "MAT"}));
  EXPECT_EQ(L().NonCommonSubjectsAll.items(), (std::vector<std::string>{"FRA", "RMAT"}));
  // RMAT has CUENTA false: in neither counted list.
  EXPECT_FALSE(L().CountedSubjects.contains("RMAT"));
  EXPECT_TRUE(L().CountedOptionalSubjects.contains("FRA"));
  EXPECT_EQ(rows("asigcur", {"ASIG", "CONTADOR"}),
            (std::vector<Row>{{"LCL", "2"}, {"MAT", "2"}, {"FRA", "1"}, {"RMAT", "1"}}));
}

class CommonTest : public TypesFixture {};

TEST_F(CommonTest, AnnulledStudentsCountOnlyForTheAllLists) {
  build({{"alum",
          {student("A", false, {"A", "B", "C"}), student("A", false, {"A", "B", "D"}, true),
           student("A", false, {"A", "B", "C"}), student("A", false, {"A", "B", "C"}, false, "C2")}},
         {"asigcur", {subject("A", 1), subject("B", 1), subject("C", 1), subject("D", 1)}}});
  L().RefreshTypeDisplay();
  // D is taken only by the annulled student.
  EXPECT_EQ(L().ActiveStudentSubjects.items(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(L().AllStudentSubjects.items(), (std::vector<std::string>{"A", "B", "C", "D"}));
  // C: every active student has it, the annulled one does not.
  EXPECT_EQ(L().CommonSubjects.items(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(L().NonCommonSubjects.empty());
  EXPECT_EQ(L().CommonSubjectsAll.items(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(L().NonCommonSubjectsAll.items(), (std::vector<std::string>{"C", "D"}));
}

TEST_F(CommonTest, WithoutStudentsTheCourseSubjectsAndTypesDecide) {
  build({{"asigcur", {subject("Z", 1, true, 2), subject("A", 1, true, 1), subject("M", 1, false, 1)}},
         {"tipos2", {type(1, 3, "", false, {"A", "M"}), type(2, 1, "", false, {"A"})}}});
  L().RefreshTypeDisplay();
  EXPECT_EQ(L().AllStudentSubjects.items(), (std::vector<std::string>{"A", "M", "Z"}));
  EXPECT_EQ(L().ActiveStudentSubjects.items(), (std::vector<std::string>{"A", "M", "Z"}));
  // Counted whatever the TIPO.
  EXPECT_EQ(L().CountedOptionalSubjects.items(), (std::vector<std::string>{"A", "Z"}));
  EXPECT_EQ(L().CommonSubjectsAll.items(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(L().NonCommonSubjects.items(), (std::vector<std::string>{"M", "Z"}));
}

TEST_F(CommonTest, ListsIgnoreLetterCaseButSlotsAreExact) {
  build({{"alum", {student("", false, {"Mat", "FRA"}), student("", false, {"MAT"})}},
         {"asigcur", {subject("MAT", 1), subject("FRA", 1)}}});
  L().RefreshTypeDisplay();
  // One entry, the first form met; the exact test of "holds" finds "MAT"
  // missing from the first student.
  EXPECT_EQ(L().AllStudentSubjects.items(), (std::vector<std::string>{"Mat", "FRA"}));
  EXPECT_EQ(L().CommonSubjectsAll.items(), std::vector<std::string>{});
}

TEST(ConnectionCodes, SortIgnoringCaseBlanksDigitsLettersAccents) {
  StringList l;
  for (const char* c : {"b", "A", "1", " X", "-", "a", "10", "\xC3\xA1", "B2", "2"}) l.addSorted(c);
  EXPECT_EQ(l.items(),
            (std::vector<std::string>{" X", "-", "1", "10", "2", "A", "\xC3\xA1", "b", "B2"}));
  EXPECT_EQ(l.indexOf("x"), -1);
  EXPECT_EQ(l.indexOf(" x"), 0);
}

class WidthTest : public TypesFixture {};

TEST_F(WidthTest, PiecesBeyondTheLineAreLeftOutWhole) {
  // 50 optional subjects: ASIGSCOL keeps columns 0 to 44, ASIGSCUCOL 0 to 46.
  json students = json::array(), subjects = json::array();
  for (int i = 0; i < 50; ++i) {
    const std::string code = "S" + std::to_string(i);
    subjects.push_back(subject(code, 1));
    students.push_back(student("", false, {code}));
  }
  build({{"alum", students},
         {"asigcur", subjects},
         {"tipos2", {type(1, 1, "", false, {"S44", "S45", "S46", "S47"})}}});
  L().RefreshTypeDisplay();
  const auto r = rows("tipos2", {"ASIGS", "ASIGSCOL", "ASIGSCUCOL"});
  EXPECT_EQ(r[0][0], "SubTp: Op:  Rep:NO--S44  S45  S46  S47");
  EXPECT_EQ(r[0][1].size(), 20u + 5 * 44 + 3);
  EXPECT_EQ(r[0][1].substr(240), "S44");
  EXPECT_EQ(r[0][2].size(), 13u + 5 * 46 + 3);
  EXPECT_EQ(r[0][2].substr(243), "S46");
}

}  // namespace
}  // namespace tarvel::grouping::test
