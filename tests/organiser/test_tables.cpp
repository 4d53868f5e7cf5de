// The organiser over the tables of a data folder: what LoadOrganizerData
// reads, what SaveOrganizerResult writes, a round trip compared with
// organiser-run on the same course, and the students of runs that end
// early.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "course_gen.hpp"
#include "json_io.hpp"
#include "organiser/tables.hpp"
#include "tables_fixture.hpp"
#include "tool_runner.hpp"

namespace {

using namespace orgtables;
using org::Input;
using org::Output;

std::array<std::string, org::kSlots> slots(std::initializer_list<std::string> codes) {
  std::array<std::string, org::kSlots> a{};
  std::size_t i = 0;
  for (const auto& c : codes) a[i++] = c;
  return a;
}

// A small course: two groups, one common subject LEN and one block of two
// optional subjects (FRA, ALE) of which each student takes one.
Input smallCourse() {
  Input in;
  in.subjectNames = {{"LEN", "Lengua"}, {"FRA", "Francés"}, {"ALE", "Alemán"}};
  org::CourseRow c;
  c.abrev = "1E";
  c.ngrup = 2;
  c.maxalum = 30;
  in.course = c;
  in.courseSubjects = {{"LEN", 0, 0, 0, 0, 0, {}}, {"FRA", 2, 30, 2, 1, 1, {}},
                       {"ALE", 2, 30, 2, 1, 1, {}}};
  in.typeRows = {{4, false, "", false, slots({"LEN", "FRA"})},
                 {3, false, "", false, slots({"LEN", "ALE"})}};
  in.countedOptionalSubjects = {"FRA", "ALE"};
  in.nonCommonSubjects = {"FRA", "ALE"};
  return in;
}

org::TypesScreenLists listsOf(const Input& in) {
  org::TypesScreenLists l;
  l.nonCommonSubjects = in.nonCommonSubjects;
  l.countedOptionalSubjects = in.countedOptionalSubjects;
  for (std::size_t i = 0; i < in.typeRows.size(); ++i)
    if (in.typeRows[i].selec) l.selectedTypes.push_back(static_cast<int>(i) + 1);
  return l;
}

// Records the engine's messages.
struct Recorder : org::Callbacks {
  std::vector<std::string> messages;
  std::vector<std::string> memory;
  int stopAfterRefreshes = -1;
  std::string failTag;
  int refreshes = 0;
  void message(const std::string& t) override { messages.push_back(t); }
  void outOfMemory(const std::string& t) override { memory.push_back(t); }
  void refresh(int) override { ++refreshes; }
  bool stopRequested() override { return stopAfterRefreshes >= 0 && refreshes >= stopAfterRefreshes; }
  bool failAllocation(std::string_view tag) override { return !failTag.empty() && tag == failTag; }
};

// ------------------------------------------------------------------ loading

TEST(LoadOrganizerData, ReadsOnlyTheChosenCourseAndItsLiveRows) {
  TempDataFolder f;
  CourseKey a, b;
  b.curso = "2";
  b.abrev = "2E";
  Input in = smallCourse();
  in.subjectNames = {{"MAT", "Matemáticas"}, {"ALE", std::string(40, 'x')}, {"FRA", "Francés"}};
  in.placedRows = {{3, "B", "1", true, slots({"LEN", "FRA"}), slots({"", "a"}), slots({"", "b"})},
                   {0, "A", "", false, slots({"LEN", "ALE"}), {}, {}}};
  in.typeRows.push_back({0, false, "", false, slots({"LEN"})});
  writeCourse(f.db, a, in);
  Input other = smallCourse();
  other.course->ngrup = 7;
  other.placedRows = {{5, "A", "", false, slots({"LEN"}), {}, {}}};
  writeCourse(f.db, b, other, false);
  // A second cursos row with the same key: the first row, which a keyed
  // search finds, is the course.
  Input doubled;
  doubled.course = org::CourseRow{"1X", 4, 25, {}};
  CourseKey again = a;
  again.abrev = "1X";
  writeCourse(f.db, again, doubled, false);

  Input got = LoadOrganizerData(f.db, a.tnc(), listsOf(in), org::Options{});

  std::vector<std::string> names;
  for (const auto& s : got.subjectNames) names.push_back(s.abrev);
  EXPECT_EQ(names, (std::vector<std::string>{"ALE", "FRA", "MAT"}));
  EXPECT_EQ(got.subjectNames[0].nombre, std::string(40, 'x'));  // the engine cuts it
  ASSERT_TRUE(got.course);
  EXPECT_EQ(got.course->abrev, "1E");
  EXPECT_EQ(got.course->ngrup, 2);
  ASSERT_EQ(got.courseSubjects.size(), 3u);
  EXPECT_EQ(got.courseSubjects[1].asig, "FRA");
  EXPECT_EQ(got.courseSubjects[1].blopt, 1);
  ASSERT_EQ(got.placedRows.size(), 1u);  // NALUM 0 left out, other course left out
  EXPECT_EQ(got.placedRows[0].nalum, 3);
  EXPECT_EQ(got.placedRows[0].grupo, "B");
  EXPECT_EQ(got.placedRows[0].opcion, "1");
  EXPECT_TRUE(got.placedRows[0].repite);
  EXPECT_EQ(got.placedRows[0].div[1], "a");
  EXPECT_EQ(got.placedRows[0].con[1], "b");
  ASSERT_EQ(got.typeRows.size(), 2u);
  EXPECT_EQ(got.typeRows[1].asig[1], "ALE");
  EXPECT_EQ(got.nonCommonSubjects, in.nonCommonSubjects);
  EXPECT_EQ(got.countedOptionalSubjects, in.countedOptionalSubjects);
}

TEST(LoadOrganizerData, MarksExactlyTheSelectedTypesOfTheCourse) {
  TempDataFolder f;
  CourseKey a, b;
  b.curso = "2";
  Input in = smallCourse();
  in.typeRows.push_back({2, true, "", false, slots({"LEN", "FRA", "ALE"})});  // marked earlier
  writeCourse(f.db, a, in);
  Input other = smallCourse();
  other.typeRows[0].selec = true;
  writeCourse(f.db, b, other, false);

  org::TypesScreenLists lists = listsOf(in);
  lists.selectedTypes = {1};  // N of the first tipos2 row of the course
  Input got = LoadOrganizerData(f.db, a.tnc(), lists, org::Options{});
  ASSERT_EQ(got.typeRows.size(), 3u);
  EXPECT_TRUE(got.typeRows[0].selec);
  EXPECT_FALSE(got.typeRows[1].selec);
  EXPECT_FALSE(got.typeRows[2].selec);  // an earlier mark does not carry over

  // The other course's marks are its own.
  Input gotOther = LoadOrganizerData(f.db, b.tnc(), {}, org::Options{});
  ASSERT_EQ(gotOther.typeRows.size(), 2u);
  EXPECT_FALSE(gotOther.typeRows[0].selec);  // cleared by its own loading only
  Table t(&f.db);
  t.setTableName("tipos2");
  t.open();
  t.setFilter("TNC", a.tnc());
  t.first();
  EXPECT_TRUE(t.field("SELEC").asBoolean());
}

// The checks of the engine on loaded courses: what the window would show.
TEST(LoadOrganizerData, CoursesTheEngineRefusesOrCounts) {
  struct Case {
    const char* name;
    std::function<void(Input&)> change;
    std::string message;  // "" when the window opens
    int total, unplaced;
  };
  const std::vector<Case> cases = {
      {"types only", [](Input&) {}, "", 7, 7},
      {"placed rows with and without a group",
       [](Input& in) {
         in.placedRows = {{3, "B", "", false, slots({"LEN", "FRA"}), slots({"", "a"}), slots({"", "b"})},
                          {2, "", "", false, slots({"LEN", "ALE"}), {}, {}}};
       },
       "", 12, 9},
      {"group code outside every alphabet",
       [](Input& in) { in.placedRows = {{2, "#", "", false, slots({"LEN", "FRA"}), {}, {}}}; }, "", 9, 9},
      {"no types", [](Input& in) { in.typeRows.clear(); }, "Imposible generar. No hay tipos.", 0, 0},
      {"course missing", [](Input& in) { in.course.reset(); }, "Curso desconocido. Imposible generar.", 0, 0},
      {"no groups", [](Input& in) { in.course->ngrup = 0; }, "El curso tiene cero grupos. Imposible generar.", 0, 0},
      {"optional subject without NPROF", [](Input& in) { in.courseSubjects[2].nprof = 0; },
       "Para utilizar el organizador automático, deben rellenarse todas las columnas de las "
       "asignaturas optativas en ASIGNATURAS POR CURSO.",
       0, 0},
      {"more students than the engine holds",
       [](Input& in) { in.typeRows.push_back({600, false, "", false, slots({"LEN", "FRA"})}); },
       "El curso tiene más de 600 alumnos. Imposible generar.", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDataFolder f;
    CourseKey key;
    Input in = smallCourse();
    c.change(in);
    writeCourse(f.db, key, in);
    Input got = LoadOrganizerData(f.db, key.tnc(), listsOf(in), org::Options{});
    Recorder rec;
    Output out = org::runOrganizer(got, rec);
    if (c.message.empty()) {
      EXPECT_TRUE(rec.messages.empty());
      ASSERT_TRUE(out.statusText);
      EXPECT_EQ(out.totalStudents, c.total);
      EXPECT_EQ(out.unplaced.value_or(-1), c.unplaced);
    } else {
      EXPECT_EQ(rec.messages, std::vector<std::string>{c.message});
      EXPECT_FALSE(out.statusText);
    }
  }
}

// ------------------------------------------------------------------- saving

Output sampleResult() {
  Output o;
  o.ran = true;
  o.tipos = {{0, "", false, slots({"FRA", "LEN"})}, {2, "1", true, slots({"ALE", "LEN"})}};
  org::SavedGroupType g;
  g.nalum = 4;
  g.grupo = "A";
  g.tncg = "A";
  g.asig = slots({"FRA", "LEN"});
  g.div = slots({"a", ""});
  g.con = slots({"b", ""});
  o.tipgrup = {g};
  return o;
}

void addRows(Database& db, const std::string& table, const std::string& tnc, int count) {
  Table t(&db);
  t.setTableName(table);
  t.open();
  for (int i = 0; i < count; ++i) {
    t.append();
    t.field("N").setInteger(100 + i);
    t.field("NALUM").setInteger(1 + i);
    t.field("TNC").setString(tnc);
    t.field("ASIG1").setString("LEN");
    t.post();
  }
}

TEST(SaveOrganizerResult, ReplacesTheCourseRowsAndLeavesTheOthers) {
  TempDataFolder f;
  const std::string tnc = "MESO1", other = "MESO2";
  addRows(f.db, "tipos", other, 2);
  addRows(f.db, "tipos", tnc, 3);
  addRows(f.db, "tipgrup", tnc, 2);
  addRows(f.db, "tipgrup", other, 1);
  const auto otherTipos = readSaved(f.db, "tipos", other);
  const auto otherTipgrup = readSaved(f.db, "tipgrup", other);

  SaveOrganizerResult(f.db, tnc, sampleResult());

  EXPECT_EQ(readSaved(f.db, "tipos", other), otherTipos);
  EXPECT_EQ(readSaved(f.db, "tipgrup", other), otherTipgrup);
  const auto tipos = readSaved(f.db, "tipos", tnc);
  ASSERT_EQ(tipos.size(), 2u);
  EXPECT_EQ(tipos[0].n, 2);  // numbered from the rows left
  EXPECT_EQ(tipos[0].nalum, 0);
  EXPECT_EQ(tipos[1].n, 3);
  EXPECT_EQ(tipos[1].nalum, 2);
  EXPECT_EQ(tipos[1].opcion, "1");
  EXPECT_TRUE(tipos[1].repite);
  EXPECT_EQ(tipos[1].asig[0], "ALE");
  const auto tipgrup = readSaved(f.db, "tipgrup", tnc);
  ASSERT_EQ(tipgrup.size(), 1u);
  EXPECT_EQ(tipgrup[0].n, 1);
  EXPECT_EQ(tipgrup[0].nalum, 4);
  EXPECT_EQ(tipgrup[0].grupo, "A");
  EXPECT_EQ(tipgrup[0].tncg, "MESO1A");
  EXPECT_EQ(tipgrup[0].div[0], "a");
  EXPECT_EQ(tipgrup[0].con[0], "b");

  // Saved again (a second run): the course's rows are replaced, not added to.
  SaveOrganizerResult(f.db, tnc, sampleResult());
  EXPECT_EQ(readSaved(f.db, "tipos", tnc).size(), 2u);
  EXPECT_EQ(readSaved(f.db, "tipgrup", tnc).size(), 1u);
  EXPECT_EQ(readSaved(f.db, "tipos", other), otherTipos);
}

TEST(SaveOrganizerResult, ATableOfAnotherLayoutIsRefusedBeforeAnyRowGoes) {
  TempDataFolder f;
  const std::string tnc = "MESO1";
  auto layout = tarvel::data::tableLayout(tarvel::data::TableId::TipGrup);
  layout.fields.pop_back();  // CON20
  f.db.createTable("tipgrup", layout.fields, layout.indexes);
  addRows(f.db, "tipos", tnc, 3);
  const auto before = readSaved(f.db, "tipos", tnc);
  EXPECT_THROW(SaveOrganizerResult(f.db, tnc, sampleResult()), tarvel::dbase::DbError);
  EXPECT_EQ(readSaved(f.db, "tipos", tnc), before);
}

TEST(Recode, CodesMoveBetweenAlphabetsAndUnknownOnesStay) {
  org::Options upper, digits;
  digits.groupAlphabet = org::Alphabet::DigitsFirst;
  digits.divisionAlphabet = org::Alphabet::UpperFirst;
  Output o = sampleResult();
  o.tipgrup.push_back(o.tipgrup[0]);
  o.tipgrup[1].grupo = o.tipgrup[1].tncg = "#";
  recodeResult(o, upper, digits);
  EXPECT_EQ(o.tipgrup[0].grupo, "1");
  EXPECT_EQ(o.tipgrup[0].tncg, "1");
  EXPECT_EQ(o.tipgrup[0].div[0], "A");
  EXPECT_EQ(o.tipgrup[0].con[0], "b");  // same alphabet both sides
  EXPECT_EQ(o.tipgrup[1].grupo, "#");

  std::vector<org::PlacedRow> rows = {{1, "0", "", false, {}, slots({"A"}), slots({"c"})}};
  recodePlacedRows(rows, digits, upper);
  EXPECT_EQ(rows[0].grupo, org::codeOfIndex(org::Alphabet::UpperFirst, 9));
  EXPECT_EQ(rows[0].div[0], "a");
}

// ---------------------------------------------------- against organiser-run

// The course through the tables (write, load, run, save, read back) and the
// same course given to organiser-run as JSON must come out row for row alike.
void expectSameAsTool(const nlohmann::json& course) {
  const Input in = org::json_io::readInput(course);
  TempDataFolder f;
  CourseKey key;
  writeCourse(f.db, key, in);
  Input loaded = LoadOrganizerData(f.db, key.tnc(), listsOf(in), in.options);
  loaded.mode = in.mode;
  loaded.hasGroupTypes = in.hasGroupTypes;
  org::Callbacks quiet;
  Output out = org::runOrganizer(loaded, quiet);
  ASSERT_TRUE(out.ran);
  SaveOrganizerResult(f.db, key.tnc(), out);

  orgtest::ToolResult tool = orgtest::run_tool(ORGANISER_RUN, course);
  ASSERT_EQ(tool.exit_code, 0) << tool.output;
  const auto& want = tool.json;
  const auto tipos = readSaved(f.db, "tipos", key.tnc());
  const auto tipgrup = readSaved(f.db, "tipgrup", key.tnc());
  ASSERT_EQ(tipos.size(), want["tipos"].size());
  ASSERT_EQ(tipgrup.size(), want["tipgrup"].size());
  for (std::size_t i = 0; i < tipos.size(); ++i) {
    SCOPED_TRACE("tipos row " + std::to_string(i));
    const auto& w = want["tipos"][i];
    EXPECT_EQ(tipos[i].n, static_cast<int>(i));
    EXPECT_EQ(tipos[i].nalum, w["NALUM"].get<int>());
    EXPECT_EQ(tipos[i].opcion, w["OPCION"].get<std::string>());
    EXPECT_EQ(tipos[i].repite, w["REPITE"].get<bool>());
    for (int k = 0; k < org::kSlots; ++k) EXPECT_EQ(tipos[i].asig[k], w["ASIG"][k].get<std::string>());
  }
  for (std::size_t i = 0; i < tipgrup.size(); ++i) {
    SCOPED_TRACE("tipgrup row " + std::to_string(i));
    const auto& w = want["tipgrup"][i];
    EXPECT_EQ(tipgrup[i].nalum, w["NALUM"].get<int>());
    EXPECT_EQ(tipgrup[i].grupo, w["GRUPO"].get<std::string>());
    EXPECT_EQ(tipgrup[i].tncg, key.tnc() + w["TNCG"].get<std::string>());
    for (int k = 0; k < org::kSlots; ++k) {
      EXPECT_EQ(tipgrup[i].asig[k], w["ASIG"][k].get<std::string>());
      EXPECT_EQ(tipgrup[i].div[k], w["DIV"][k].get<std::string>());
      EXPECT_EQ(tipgrup[i].con[k], w["CON"][k].get<std::string>());
    }
  }
  EXPECT_EQ(censusOfSaved(f.db, key.tnc()), censusOfInput(in));
}

TEST(OrganiserTables, RoundTripMatchesOrganiserRun) {
  for (std::uint64_t seed : {3u, 17u, 42u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    orgtest::CourseShape shape = orgtest::random_shape(seed, 120, 4);
    nlohmann::json course = orgtest::generate_course(seed, shape);
    expectSameAsTool(course);

    // A regeneration of the first run's result, unplaced or selected only.
    org::Callbacks quiet;
    Output first = org::runOrganizer(org::json_io::readInput(course), quiet);
    nlohmann::json firstOut = org::json_io::writeOutput(first);
    for (const char* mode : {"nocol", "uno"}) {
      SCOPED_TRACE(mode);
      expectSameAsTool(orgtest::regeneration_input(course, firstOut, seed, mode));
    }
  }
}

// -------------------------------------------------- runs that end early

TEST(OrganiserTables, RunsThatEndEarlyLoseNoStudent) {
  struct Case {
    const char* name;
    std::function<void(Input&, Recorder&)> setUp;
    bool saved;
    bool cannotPlace = false;
  };
  const std::vector<Case> cases = {
      {"stopped in the middle", [](Input&, Recorder& r) { r.stopAfterRefreshes = 40; }, true},
      {"a block that fits nowhere",
       [](Input& in, Recorder&) {
         // Room for a few students a group: the first big block fits nowhere.
         in.course->maxalum = 3;
         in.course->nmaxal.fill(3);
       },
       true, true},
      {"out of memory in the search tree", [](Input&, Recorder& r) { r.failTag = "EN CREA ARBOL 1"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json course = orgtest::generate_course(7, orgtest::random_shape(7, 150, 5));
    Input in = org::json_io::readInput(course);
    Recorder rec;
    c.setUp(in, rec);
    TempDataFolder f;
    CourseKey key;
    writeCourse(f.db, key, in);
    addRows(f.db, "tipos", key.tnc(), 1);  // what the masters held before
    Input loaded = LoadOrganizerData(f.db, key.tnc(), listsOf(in), in.options);
    loaded.mode = org::Mode::Todos;
    Output out = org::runOrganizer(loaded, rec);
    ASSERT_TRUE(out.statusText);
    EXPECT_EQ(out.ran, c.saved);
    if (c.cannotPlace) {
      EXPECT_TRUE(out.cannotPlace);
    }
    if (!out.ran) {
      EXPECT_FALSE(rec.memory.empty());
      continue;  // nothing to save: the masters stay as they were
    }
    SaveOrganizerResult(f.db, key.tnc(), out);
    EXPECT_EQ(censusOfSaved(f.db, key.tnc()), censusOfInput(in));
    EXPECT_GT(out.unplaced.value_or(0), 0);
  }
}

}  // namespace

namespace {

// Slots left empty between subjects and codes the course does not have: the
// run goes through and no student is lost; the empty slots close up, and a
// code the course lacks is dropped from the saved types, as the rebuild of
// the types from the students does.
TEST(OrganiserTables, EmptySlotsAndUnknownCodes) {
  TempDataFolder f;
  CourseKey key;
  Input in = smallCourse();
  in.typeRows = {{4, false, "", false, slots({"LEN", "", "FRA"})},
                 {3, false, "", false, slots({"LEN", "ALE", "XYZ"})},
                 {2, false, "", false, slots({"", "QQQ", "FRA"})}};
  writeCourse(f.db, key, in);
  Input loaded = LoadOrganizerData(f.db, key.tnc(), listsOf(in), in.options);
  loaded.mode = org::Mode::Todos;
  Recorder rec;
  Output out = org::runOrganizer(loaded, rec);
  ASSERT_TRUE(out.ran);
  SaveOrganizerResult(f.db, key.tnc(), out);
  StudentCensus want;
  want[studentKey("", false, slots({"FRA", "LEN"}))] = 4;
  want[studentKey("", false, slots({"ALE", "LEN"}))] = 3;
  want[studentKey("", false, slots({"FRA"}))] = 2;
  EXPECT_EQ(censusOfSaved(f.db, key.tnc()), want);
}

// ------------------------------------------ accented codes and option letters

namespace accents {

using nlohmann::json;

// Replaces every whole text of the JSON found in `names` (codes and option
// letters are whole texts).
json renamed(const json& j, const std::map<std::string, std::string>& names) {
  if (j.is_string()) {
    auto it = names.find(j.get<std::string>());
    return it == names.end() ? j : json(it->second);
  }
  json out = j;
  if (j.is_array() || j.is_object())
    for (auto it = out.begin(); it != out.end(); ++it) *it = renamed(*it, names);
  return out;
}

// Two groups; a common subject and one block of two optional subjects, the
// membership lists partly in another letter case; three option letters.
json course(const std::string& common, const std::string& opt1, const std::string& opt2,
            const std::array<std::string, 2>& listForms, const std::array<std::string, 3>& options) {
  json in = json::parse(R"({"course": {"ABREV": "1E", "NGRUP": 2, "MAXALUM": 30},
                            "options": {"try_optimal": false}, "mode": "todos"})");
  in["subject_names"] = {{{"ABREV", common}, {"NOMBRE", "Común " + common}},
                         {{"ABREV", opt1}, {"NOMBRE", "Optativa " + opt1}},
                         {{"ABREV", opt2}, {"NOMBRE", "Optativa " + opt2}}};
  in["course_subjects"] = {{{"ASIG", common}},
                           {{"ASIG", opt1}, {"NDIV", 2}, {"MAXALUM", 30}, {"NPROF", 2}, {"BLOPT", 1}, {"NASALUM", 1}},
                           {{"ASIG", opt2}, {"NDIV", 2}, {"MAXALUM", 30}, {"NPROF", 2}, {"BLOPT", 1}, {"NASALUM", 1}}};
  in["counted_optional_subjects"] = {listForms[0], opt2};
  in["non_common_subjects"] = {opt1, listForms[1]};
  in["type_rows"] = {{{"NALUM", 9}, {"OPCION", options[0]}, {"ASIG", {common, opt1}}},
                     {{"NALUM", 8}, {"OPCION", options[1]}, {"ASIG", {opt2, common}}},
                     {{"NALUM", 7}, {"OPCION", options[2]}, {"ASIG", {common, opt1}}},
                     {{"NALUM", 6}, {"OPCION", ""}, {"ASIG", {opt2, common}}}};
  return in;
}

}  // namespace accents

// The organiser answers a course with accented codes and option letters
// exactly as it answers the same course spelt in ASCII: a 4-character code
// keeps its 4 characters and its block, letters that differ only in accent
// or case are kept apart, list membership ignores case. Each ASCII name
// sorts among the others as its accented name does in Windows-1252, the
// order the engine compares codes in.
TEST(OrganiserRunAccented, AnswersAsForTheSameCourseInAscii) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> toAscii;
    nlohmann::json accented;
  } cases[] = {
      {"Latin-1 letters, a 4-character code of 6 bytes",
       {{"MÚS", "MUS"}, {"ÉTIC", "ZTIC"}, {"FÍSI", "FISI"}, {"étic", "ztic"}, {"físi", "fisi"},
        {"É", "X"}, {"Ñ", "Y"}, {"ñ", "z"}},
       accents::course("MÚS", "ÉTIC", "FÍSI", {"étic", "físi"}, {"Ñ", "É", "ñ"})},
      {"letters of Windows-1252 beyond Latin-1",
       {{"ŠAL", "PAL"}, {"ŒNO", "QNO"}, {"ŽURÑ", "RURY"}, {"šal", "pal"}, {"œno", "qno"}, {"Š", "P"},
        {"š", "p"}, {"Ÿ", "S"}},
       accents::course("ŽURÑ", "ŠAL", "ŒNO", {"šal", "œno"}, {"Š", "š", "Ÿ"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto accented = orgtest::run_tool(ORGANISER_RUN, c.accented);
    const auto ascii = orgtest::run_tool(ORGANISER_RUN, accents::renamed(c.accented, c.toAscii));
    ASSERT_EQ(accented.exit_code, 0) << accented.output;
    ASSERT_EQ(ascii.exit_code, 0) << ascii.output;
    std::map<std::string, std::string> back;
    for (const auto& [from, to] : c.toAscii) back[to] = from;
    // The ASCII answer's codes and letters turned back are the accented
    // answer, byte for byte.
    EXPECT_EQ(accented.json, accents::renamed(ascii.json, back));
    EXPECT_FALSE(accented.json["tipgrup"].empty());
  }
}

// What the organiser saves and loads back through the tables keeps every
// code and option letter byte for byte, accented ones included.
TEST(OrganiserTables, AccentedCoursesRoundTrip) {
  for (std::uint64_t seed : {2u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    orgtest::CourseShape shape = orgtest::random_shape(seed, 120, 4);
    shape.accented = true;
    expectSameAsTool(orgtest::generate_course(seed, shape));
  }
  expectSameAsTool(accents::course("MÚS", "ÉTIC", "FÍSI", {"étic", "físi"}, {"Ñ", "É", "ñ"}));
}

// organiser-run refuses a text the tables could not hold, naming the field.
TEST(OrganiserRunAccented, TextTheTablesCannotHoldIsRefused) {
  nlohmann::json in = accents::course("MÚS", "ÉTIC", "FÍSI", {"étic", "físi"}, {"Ñ", "É", "ñ"});
  in["type_rows"][1]["ASIG"][0] = "ŐR";
  try {
    org::json_io::readInput(in);
    ADD_FAILURE() << "not refused";
  } catch (const org::json_io::InputError& e) {
    EXPECT_NE(std::string(e.what()).find("ASIG \"ŐR\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(orgtest::run_tool(ORGANISER_RUN, in).exit_code, 2);
}

}  // namespace
