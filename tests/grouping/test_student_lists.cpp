// The student lists under the group types: who is behind a group, a group
// type, a sub-type or a type, with annulled students, empty groups and the
// subjects that do not tell students apart.
#include "logic_fixture.hpp"
#include "grouping/moves.hpp"

namespace tarvel::grouping::test {
namespace {

using Lines = std::vector<std::string>;

FocusedLine line(int n, bool heading) { return {n, heading, {}, {}, {}}; }

class StudentListsTest : public TypesFixture {
 protected:
  void SetUp() override {
    TypesFixture::SetUp();
    auto pupil = [](const char* name, const char* grupo, const char* opcion, bool repite,
                    const std::vector<std::string>& codes, bool anular = false, const char* tnc = "C1") {
      return merged(student(opcion, repite, codes, anular, tnc), {{"NOMBRE", name}, {"GRUPO", grupo}});
    };
    build({{"asigcur",
            {subject("MAT", 4, true, 0), subject("FRA", 3), subject("ALE", 3), subject("REL", 1, false),
             subject("FRA", 3, true, 1, "C2")}},
           {"alum",
            {pupil("Ana", "A", "A", false, {"MAT", "FRA"}), pupil("Benito", "A", "B", false, {"MAT", "FRA"}),
             pupil("Carla", "A", "A", false, {"MAT", "FRA", "ALE"}),
             pupil("Dario", "A", "A", false, {"FRA", "MAT"}, true), pupil("Eva", "B", "A", false, {"MAT", "FRA"}),
             pupil("Fede", "", "A", false, {"MAT", "FRA"}), pupil("Gema", "", "B", true, {"FRA", "MAT"}),
             // REL tells sub-types apart (optional), not types (not counted).
             pupil("Hugo", "", "A", false, {"MAT", "FRA", "REL"}),
             // XYZ is no subject of the course.
             pupil("Ines", " ", "A", false, {"MAT", "FRA", "XYZ"}),
             pupil("Kike", "", "A", false, {"MAT", "FRA"}, false, "C2")}},
           {"tipos", {type(1, 2, "A", false, {"MAT", "FRA"}), type(2, 0, "B", true, {"FRA", "MAT"})}},
           {"tipgrup",
            {placed(1, 3, "A", "A", false, {{"MAT", "1", ""}, {"FRA", "1", ""}}),
             placed(2, 0, "A", "A", false, {{"MAT", "1", ""}, {"FRA", "1", ""}, {"ALE", "1", ""}})}}});
    // tipos2: N 1 and 2; tipgrup2: N 3 and 4. The students keep the groups
    // written above (no assignment runs).
    L().LoadWorkingCopies();
  }
  Lines lines() { return L().StudentLines.items(); }
};

TEST_F(StudentListsTest, GroupsAndGroupTypes) {
  struct Case {
    const char* name;
    FocusedLine focused;
    Lines expected;
  };
  FocusedLine groupB = line(3, true);
  groupB.grupo = " B";
  FocusedLine emptyGroup = line(3, true);
  emptyGroup.grupo = "C";
  FocusedLine asTheViewShows = line(3, false);
  asTheViewShows.opcion = " A ";
  asTheViewShows.repite = false;
  FocusedLine otherOption = line(3, false);
  otherOption.opcion = "B";
  const Case cases[] = {
      // Annulled students are listed too, numbered in record order.
      {"group A", line(3, true), {"1 - Ana", "2 - Benito", "3 - Carla", "4 - Dario"}},
      {"group B by its text", groupB, {"1 - Eva"}},
      {"a group nobody is in", emptyGroup, {}},
      // Only the same OPCION and exactly the same subjects.
      {"group type", line(3, false), {"1 - Ana", "2 - Dario"}},
      {"group type, texts of the view", asTheViewShows, {"1 - Ana", "2 - Dario"}},
      {"group type, other OPCION", otherOption, {"1 - Benito"}},
      {"group type at 0", line(4, false), {}},
      {"group type gone", line(99, false), {}},
      {"group gone", line(99, true), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    L().StudentLines.add("old line");
    ListGroupStudents(L(), c.focused);
    EXPECT_EQ(lines(), c.expected);
  }
}

TEST_F(StudentListsTest, SubTypesAndTypes) {
  struct Case {
    const char* name;
    FocusedLine focused;
    bool opcion, repite;  // the check boxes
    Lines expected;
  };
  const Case cases[] = {
      // Placed students never; MAT (not optional) and XYZ (not the course's)
      // play no part, REL does.
      {"sub-type", line(1, false), false, false, {"1 - Fede", "2 - Ines"}},
      {"sub-type at 0", line(2, false), true, true, {}},
      {"type, boxes unchecked", line(1, true), false, false, {"1 - Fede", "2 - Gema", "3 - Hugo", "4 - Ines"}},
      {"type, OPCION", line(1, true), true, false, {"1 - Fede", "2 - Hugo", "3 - Ines"}},
      {"type, REPITE", line(2, true), false, true, {"1 - Gema"}},
      {"type at 0 still lists", line(2, true), false, false, {"1 - Fede", "2 - Gema", "3 - Hugo", "4 - Ines"}},
      {"type gone", line(99, true), false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    L().boxes.opcion = c.opcion;
    L().boxes.repite = c.repite;
    L().StudentLines.add("old line");
    ListTypeStudents(L(), c.focused);
    EXPECT_EQ(lines(), c.expected);
  }
}

TEST_F(StudentListsTest, NothingFocusedKeepsTheLines) {
  ListGroupStudents(L(), line(3, false));
  const Lines before = lines();
  ASSERT_EQ(before.size(), 2u);
  ListGroupStudents(L(), std::nullopt);
  EXPECT_EQ(lines(), before);
  ListTypeStudents(L(), std::nullopt);
  EXPECT_EQ(lines(), before);
}

}  // namespace
}  // namespace tarvel::grouping::test
