// The data side of the listings: title, subjects text, line filter and the
// rows each listing reads, on a real alum table.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "listings/listing.hpp"
#include "students.hpp"

namespace tarvel::listings::test {
namespace {

class ListingDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    makeDataFolder(db, dir.path().toStdString() + "/");
  }

  // The one-list data set on these students; the cursor on the first row.
  dbase::Table& open(const std::vector<Student>& students) {
    addStudents(db, students);
    alum.onCalcFields = [this](dbase::Table& t) {
      t.field("ASIGS").setString(subjectsText(t, filter));
    };
    openOneListData(alum, "MESO1");
    alum.first();
    return alum;
  }

  QTemporaryDir dir;
  dbase::Database db;
  dbase::Table alum{&db};
  ListingFilter filter;
};

TEST(ListingTitle, NamesWhatTheFilterKeeps) {
  struct Case {
    const char* group;
    const char* subject;
    const char* division;
    const char* title;
  };
  const Case cases[] = {
      {"", "", "", "Listado de alumnos de MESO1"},
      {"1A", "", "", "Listado de alumnos de MESO1 del grupo 1A"},
      {"", "MAT", "", "Listado de alumnos de MESO1 con la asignatura MAT"},
      {"", "MAT", "b", "Listado de alumnos de MESO1 con la asignatura MAT división b"},
      // A division alone selects nobody and is not mentioned.
      {"", "", "b", "Listado de alumnos de MESO1"},
      {"A", "ING", "a", "Listado de alumnos de MESO1 del grupo A con la asignatura ING división a"},
  };
  for (const Case& c : cases) {
    ListingFilter f{c.group, c.subject, c.division, true};
    EXPECT_EQ(listingTitle("MESO1", f), c.title);
  }
}

TEST_F(ListingDataTest, SubjectsAreJoinedInSlotOrderWithoutGaps) {
  dbase::Table& t = open({{"ANA", "A", "MESO1", {{"", ""}, {"ING", "a"}, {"", ""}, {"MAT", "b"}}}});
  EXPECT_EQ(t.field("ASIGS").asString(), "ING, MAT");
  filter.ShowSubjects = false;
  EXPECT_EQ(subjectsText(t, filter), "");
}

TEST_F(ListingDataTest, SubjectsTextIsCutAtOneHundredCharacters) {
  // Twenty codes of four characters, accented ones among them: 118
  // characters joined, more bytes than characters.
  Student s{"ANA", "A", "MESO1", {}};
  for (int k = 1; k <= 20; ++k)
    s.subjects.emplace_back((k % 2 ? "ÑA" : "AB") + std::to_string(10 + k), "");
  dbase::Table& t = open({s});
  const QString text = QString::fromStdString(t.field("ASIGS").asString());
  EXPECT_EQ(text.size(), 100);
  EXPECT_TRUE(text.startsWith("ÑA11, AB12, ÑA13"));
  EXPECT_EQ(text.right(6), ", ÑA27");  // the 17th code whole, nothing after it
}

// Whether the line filter prints the current student, case by case.
struct LineCase {
  const char* group;
  const char* subject;
  const char* division;
  bool printed;
};
template <std::size_t N>
void expectPrinted(dbase::Table& t, const LineCase (&cases)[N]) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::string(c.group) + "|" + c.subject + "|" + c.division);
    EXPECT_EQ(linePrinted(t, {c.group, c.subject, c.division, true}), c.printed);
  }
}

TEST_F(ListingDataTest, LineFilter) {
  // ANA has MAT in slot 3 with division a, and b only in slot 1's division.
  dbase::Table& t = open(
      {{"ANA", "1A", "MESO1", {{"ING", "b"}, {"LEN", "a"}, {"MAT", "a"}, {"MÚS", "Ñ"}}}});
  const LineCase cases[] = {
      {"", "", "", true},       {"1A", "", "", true},
      {"1a", "", "", false},   // case counts
      {" 1A", "", "", false},  // so does a leading blank
      {"1A ", "", "", true},   // a trailing one is not stored
      {"", "MAT ", "a ", true}, {"", "MÚS", "Ñ", true},
      {"", "MUS", "", false},  {"", "mús", "", false},  {"", "MÚS", "ñ", false},
      {"1B", "MAT", "", false}, {"", "MAT", "", true},
      {"", "MAT", "a", true},   {"", "MAT", "b", false},  // b is in another slot
      {"", "ING", "b", true},   {"", "mat", "", false},
      {"", "", "b", false},  // a division without a subject keeps nobody
      {"", "", "a", false},     {"1A", "LEN", "a", true},
  };
  expectPrinted(t, cases);
}

// Accented codes and groups are kept and compared byte for byte, as field
// values are: letter case and accents count.
TEST_F(ListingDataTest, AccentedCodesAndGroups) {
  dbase::Table& t = open({{"ANA", "Ñ", "MESO1", {{"MÚS", "b"}, {"ÉTIC", "a"}, {"ŠAL", ""}}}});
  EXPECT_EQ(t.field("ASIGS").asString(), "MÚS, ÉTIC, ŠAL");
  const LineCase cases[] = {
      {"Ñ", "", "", true},        {"ñ", "", "", false},      {"N", "", "", false},
      {"", "MÚS", "", true},      {"", "mús", "", false},    {"", "MUS", "", false},
      {"", "ÉTIC", "a", true},    {"", "ÉTIC", "b", false},  {"Ñ", "ŠAL", "", true},
      {"", "šAL", "", false},
  };
  expectPrinted(t, cases);
  EXPECT_EQ(listingTitle("MESO1", {"Ñ", "ÉTIC", "a", true}),
            "Listado de alumnos de MESO1 del grupo Ñ con la asignatura ÉTIC división a");
}

TEST_F(ListingDataTest, OneListReadsTheCourseInNameOrder) {
  dbase::Table& t = open({{"Pérez, Luis", "B", "MESO1", {}},
                          {"Álvarez, Ana", "A", "MESO2", {}},
                          {"García, Eva", "A", "MESO1", {}},
                          {"Abad, Juan", "C", "MESO1", {}}});
  std::vector<std::string> names;
  for (t.first(); !t.eof(); t.next()) names.push_back(t.field("NOMBRE").asString());
  EXPECT_EQ(names, (std::vector<std::string>{"Abad, Juan", "García, Eva", "Pérez, Luis"}));
}

TEST_F(ListingDataTest, PerGroupReadsByGroupThenName) {
  addStudents(db, {{"PEREZ", "B", "MESO1", {}},
                   {"ABAD", "B", "MESO1", {}},
                   {"ZAPATA", "A", "MESO1", {}},
                   {"OTRO", "A", "MESO2", {}},
                   {"LOPEZ", "1A", "MESO1", {}},
                   {"BRAVO", "A", "MESO1", {}}});
  auto rows = [&](const std::string& group) {
    dbase::Table q(&db);
    std::vector<std::string> out;
    for (int row : openPerGroupData(q, "MESO1", group)) {
      q.moveToRow(row);
      out.push_back(q.field("GRUPO").asString() + ":" + q.field("NOMBRE").asString());
    }
    return out;
  };
  EXPECT_EQ(rows(""),
            (std::vector<std::string>{"1A:LOPEZ", "A:BRAVO", "A:ZAPATA", "B:ABAD", "B:PEREZ"}));
  EXPECT_EQ(rows("A"), (std::vector<std::string>{"A:BRAVO", "A:ZAPATA"}));
  EXPECT_TRUE(rows("X").empty());
}

// Groups come in the program's text order, not in that of their bytes:
// lower case beside its capital, "Ñ" after "N", accented letters with their
// base letter; each group whole.
TEST_F(ListingDataTest, PerGroupOrdersGroupsAsTheProgramOrdersText) {
  addStudents(db, {{"PEREZ", "Z", "MESO1", {}},
                   {"ABAD", "Ñ", "MESO1", {}},
                   {"CANO", "b", "MESO1", {}},
                   {"DIAZ", "B", "MESO1", {}},
                   {"ORTIZ", "N", "MESO1", {}},
                   {"ROJO", "Á", "MESO1", {}},
                   {"SOTO", "a", "MESO1", {}},
                   {"VERA", "B", "MESO1", {}},
                   {"LUNA", "2", "MESO1", {}}});
  dbase::Table q(&db);
  std::vector<std::string> groups;
  for (int row : openPerGroupData(q, "MESO1", "")) {
    q.moveToRow(row);
    groups.push_back(q.field("GRUPO").asString() + ":" + q.field("NOMBRE").asString());
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"2:LUNA", "a:SOTO", "Á:ROJO", "b:CANO", "B:DIAZ", "B:VERA", "N:ORTIZ",
                                              "Ñ:ABAD", "Z:PEREZ"}));
}

}  // namespace
}  // namespace tarvel::listings::test
