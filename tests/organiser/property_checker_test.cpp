// The course generator and the result checker on hand-written results: the
// checker must accept a sound result and name the rule each broken one breaks.
#include <functional>
#include <numeric>
#include <set>

#include <gtest/gtest.h>

#include "course_gen.hpp"
#include "result_check.hpp"

namespace orgtest {
namespace {

// Pads the codes to the 20 slots that each ASIG, DIV or CON list carries, using empty strings;
// texts({"X", "Y"}) gives X, Y and 18 blanks. A list longer than 20 is kept whole.
json texts(std::initializer_list<const char*> list)
{
    json a = json::array();
    for (const char* s : list)
        a.push_back(s);
    while (a.size() < 20)
        a.push_back("");
    return a;
}

json zeros30() { return json(std::vector<int>(30, 0)); }

// Builds one course_subjects row; NMAXAL is always all zeros, so a test that wants a per-group
// limit edits it afterwards.
json subject(const char* code, int ndiv, int maxalum, int nprof, int blopt, int nasalum)
{
    return {{"ASIG", code}, {"NDIV", ndiv},       {"MAXALUM", maxalum}, {"NPROF", nprof},
            {"BLOPT", blopt}, {"NASALUM", nasalum}, {"NMAXAL", zeros30()}};
}

// A student type of n students with no option letter, not selected and not repeating.
json type_row(int n, std::initializer_list<const char*> asig)
{
    return {{"NALUM", n}, {"SELEC", false}, {"OPCION", ""}, {"REPITE", false}, {"ASIG", texts(asig)}};
}

// Two groups, one block X, Y, Z of which each student takes two, and a
// common subject: 4 x XY, 3 x XZ, 2 x YZ.
json small_input()
{
    // Nine students in all (4 + 3 + 2). The cases below index course_subjects as 0 X, 1 Y, 2 Z and
    // 3 LEN. Each type row puts LEN in a different slot, while the sound output lists X, Y or Z
    // before LEN, so AcceptsSoundResult also shows that the checker accepts reordered slots.
    return {{"subject_names",
             {{{"ABREV", "LEN"}, {"NOMBRE", "Lengua"}},
              {{"ABREV", "X"}, {"NOMBRE", "Equis"}},
              {{"ABREV", "Y"}, {"NOMBRE", "Griega"}},
              {{"ABREV", "Z"}, {"NOMBRE", "Zeta"}}}},
            {"course", {{"ABREV", "1BA"}, {"NGRUP", 2}, {"MAXALUM", 10}, {"NMAXAL", zeros30()}}},
            {"course_subjects",
             {subject("X", 2, 10, 2, 1, 2), subject("Y", 2, 10, 2, 1, 2), subject("Z", 2, 10, 2, 1, 2),
              subject("LEN", 0, 0, 0, 0, 0)}},
            {"placed_rows", json::array()},
            {"type_rows",
             {type_row(4, {"LEN", "X", "Y"}), type_row(3, {"X", "LEN", "Z"}), type_row(2, {"Y", "Z", "LEN"})}},
            {"counted_optional_subjects", {"X", "Y", "Z"}},
            {"non_common_subjects", {"X", "Y", "Z"}},
            {"options",
             {{"try_optimal", false},
              {"separate_options", false},
              {"group_alphabet", 0},
              {"division_alphabet", 2},
              {"connection_alphabet", 2}}},
            {"mode", "todos"},
            {"has_group_types", false}};
}

// A placed row whose TNCG is set to the group code itself; the TncgOtherThanGroup case shows that
// a TNCG differing from GRUPO is flagged.
json tipgrup_row(int n, const char* group, std::initializer_list<const char*> asig,
                 std::initializer_list<const char*> div, std::initializer_list<const char*> con)
{
    return {{"NALUM", n},          {"GRUPO", group},   {"TNCG", group},    {"OPCION", ""},
            {"REPITE", false},     {"ASIG", texts(asig)}, {"DIV", texts(div)}, {"CON", texts(con)}};
}

// A sound result for small_input(): group A takes XY and XZ with X in one
// connection and Y, Z in the other; group B takes YZ in divisions b.
json small_output()
{
    // Every type is placed, so each tipos row keeps NALUM 0 and unplaced is 0. Group A holds 4 + 3
    // = 7 students and group B holds 2. Y uses divisions a and b across the two groups, and so
    // does Z, which stays within their NDIV of 2. Rows 0 and 1 are group A and row 2 is group B,
    // which the cases rely on.
    return {{"message", nullptr},
            {"ran", true},
            {"tipos",
             {{{"NALUM", 0}, {"OPCION", ""}, {"REPITE", false}, {"ASIG", texts({"X", "Y", "LEN"})}},
              {{"NALUM", 0}, {"OPCION", ""}, {"REPITE", false}, {"ASIG", texts({"X", "Z", "LEN"})}},
              {{"NALUM", 0}, {"OPCION", ""}, {"REPITE", false}, {"ASIG", texts({"Y", "Z", "LEN"})}}}},
            {"tipgrup",
             {tipgrup_row(4, "A", {"X", "Y", "LEN"}, {"a", "a", ""}, {"b", "a", ""}),
              tipgrup_row(3, "A", {"X", "Z", "LEN"}, {"a", "a", ""}, {"b", "a", ""}),
              tipgrup_row(2, "B", {"Y", "Z", "LEN"}, {"b", "b", ""}, {"", "", ""})}},
            {"status_text", " \n* * *   F I N   * * * "},
            {"unplaced", 0},
            {"cannot_place", nullptr}};
}

// True when an error starts with the tag followed by a colon; rfind from position 0 only tests the
// prefix, so "nprof" matches "nprof: ..." but not a line that names nprof later on.
bool has_tag(const std::vector<std::string>& errors, const std::string& tag)
{
    for (const auto& e : errors)
        if (e.rfind(tag + ":", 0) == 0)
            return true;
    return false;
}

// Puts each error on its own indented line for the failure message.
std::string joined(const std::vector<std::string>& errors)
{
    std::string s;
    for (const auto& e : errors)
        s += "\n  " + e;
    return s;
}

TEST(OrganiserChecker, AcceptsSoundResult)
{
    auto errors = check_result(small_input(), small_output());
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

TEST(OrganiserChecker, AcceptsWindowClosedWithoutRun)
{
    json in = small_input();
    // With no mode, a result that did not run and left both tables empty is accepted.
    in["mode"] = nullptr;
    json out = {{"message", nullptr}, {"ran", false},       {"tipos", json::array()}, {"tipgrup", json::array()},
                {"status_text", ""},  {"unplaced", nullptr}, {"cannot_place", nullptr}};
    EXPECT_TRUE(check_result(in, out).empty());
    // Tipos rows from a real run while ran is false are flagged under "run".
    out["tipos"] = small_output()["tipos"];
    EXPECT_TRUE(has_tag(check_result(in, out), "run"));
}

// One way to spoil the sound pair: the test name, the error tag that must then appear, and the
// edit applied to fresh copies of small_input() and small_output().
struct BrokenCase {
    const char* name;
    const char* tag;
    std::function<void(json& in, json& out)> breakit;
};

// Lets googletest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class OrganiserCheckerBroken : public testing::TestWithParam<BrokenCase> {};

// Only the presence of the expected tag is checked, so an edit that also breaks other rules still
// passes.
TEST_P(OrganiserCheckerBroken, NamesTheBrokenRule)
{
    json in = small_input();
    json out = small_output();
    GetParam().breakit(in, out);
    auto errors = check_result(in, out);
    EXPECT_TRUE(has_tag(errors, GetParam().tag)) << "got:" << joined(errors);
}

// Reference to slot k (counted from 0, so k 0 is slot 1) of ASIG, DIV or CON in a tipgrup row;
// writing through it edits the output in place.
json& slot(json& out, int row, const char* field, int k) { return out["tipgrup"][row][field][k]; }

// Rows 0 and 1 of tipgrup are group A (XY and XZ) and row 2 is group B (YZ); course_subjects 0, 1
// and 2 are X, Y and Z.
const BrokenCase kBroken[] = {
    {"GroupAboveItsOwnLimit", "group cap",
     [](json& in, json&) {
         // Group A's 7 students exceed a course maximum of 6, with NMAXAL[0] also 6.
         in["course"]["MAXALUM"] = 6;
         in["course"]["NMAXAL"][0] = 6;
     }},
    {"GroupAboveMaxalum", "group cap", [](json& in, json&) { in["course"]["MAXALUM"] = 5; }},
    {"DivisionAboveMaxalum", "division cap", [](json& in, json&) { in["course_subjects"][0]["MAXALUM"] = 5; }},
    {"DivisionAboveGroupLimit", "division cap",
     [](json& in, json&) { in["course_subjects"][0]["NMAXAL"][0] = 6; }},
    {"TwoSubjectsOfBlockInOneConnection", "block", [](json&, json& out) { slot(out, 0, "CON", 1) = "b"; }},
    {"MoreDivisionsAtOnceThanTeachers", "nprof",
     [](json& in, json& out) {
         // With one teacher for X, row 1's X moves to division b while row 0's X stays in a, and
         // both rows have X in connection b, so two X divisions meet at once.
         in["course_subjects"][0]["NPROF"] = 1;
         slot(out, 1, "DIV", 0) = "b";
     }},
    {"StudentLost", "students",
     [](json&, json& out) { out["tipgrup"][2]["NALUM"] = 1; }},
    {"StudentMadeUp", "students",
     [](json&, json& out) {
         // Adds one XY student the input never had, 10 against 9; unplaced and cannot_place are
         // set to match, so the student count is what fails.
         out["tipos"].push_back({{"NALUM", 1}, {"OPCION", ""}, {"REPITE", false}, {"ASIG", texts({"X", "Y"})}});
         out["unplaced"] = 1;
         out["cannot_place"] = "NO PUEDO";
     }},
    {"PlacedTypeMissingFromTipos", "tables", [](json&, json& out) { out["tipos"].erase(2); }},
    {"TncgOtherThanGroup", "tables", [](json&, json& out) { out["tipgrup"][0]["TNCG"] = "B"; }},
    {"UnplacedCounterWrong", "counts", [](json&, json& out) { out["unplaced"] = 2; }},
    {"StudentsLeftWithoutReport", "counts",
     [](json&, json& out) {
         // The two YZ students go back to tipos with unplaced at 2, so the count agrees, but
         // cannot_place stays null.
         out["tipos"][2]["NALUM"] = 2;
         out["tipgrup"].erase(2);
         out["unplaced"] = 2;
     }},
    {"SharedDivisionWithoutNumber", "numbering",
     [](json&, json& out) {
         // Group B's Y takes division a, which group A's Y also uses, yet carries no connection,
         // while B's Z gets connection b.
         slot(out, 2, "DIV", 0) = "a";
         slot(out, 2, "CON", 0) = "";
         slot(out, 2, "CON", 1) = "b";
     }},
    {"DivisionInTwoConnections", "connection", [](json&, json& out) { slot(out, 1, "CON", 0) = "c"; }},
    {"DivisionsWithGap", "numbering", [](json&, json& out) { slot(out, 2, "DIV", 1) = "c"; }},
    {"MoreDivisionsThanNdiv", "numbering",
     [](json& in, json&) { in["course_subjects"][1]["NDIV"] = 1; }},
    {"ConnectionNumberJoinsBlocks", "numbering",
     [](json& in, json& out) {
         // Z moves to a block of its own, and row 1 puts Z into connection b beside X of block 1,
         // so one connection number spans two blocks.
         in["course_subjects"][2]["BLOPT"] = 2;
         in["course_subjects"][2]["NASALUM"] = 1;
         slot(out, 1, "CON", 1) = "b";
     }},
    {"GroupInMoreConnectionsThanNasalum", "connections", [](json&, json& out) { slot(out, 1, "CON", 1) = "c"; }},
    {"DivisionLetterDroppedBesideAnotherClass", "division letter",
     [](json&, json& out) { slot(out, 0, "DIV", 0) = ""; }},
    {"GroupCodeOutsideAlphabet", "codes",
     [](json&, json& out) {
         // GRUPO and TNCG change together so that TNCG still equals GRUPO and only the code itself
         // is wrong.
         out["tipgrup"][0]["GRUPO"] = "?";
         out["tipgrup"][0]["TNCG"] = "?";
     }},
    {"GroupBeyondNgrup", "codes",
     [](json&, json& out) {
         // A third group while NGRUP is 2.
         out["tipgrup"][2]["GRUPO"] = "C";
         out["tipgrup"][2]["TNCG"] = "C";
     }},
    {"ConnectionInEmptySlot", "codes", [](json&, json& out) { slot(out, 0, "CON", 5) = "a"; }},
    {"OptionLettersMixedWhenSeparated", "options",
     [](json& in, json& out) {
         // With options separated, group A (rows 0 and 1) now holds option letters A and B.
         in["options"]["separate_options"] = true;
         in["type_rows"][0]["OPCION"] = "A";
         in["type_rows"][1]["OPCION"] = "B";
         out["tipos"][0]["OPCION"] = out["tipgrup"][0]["OPCION"] = "A";
         out["tipos"][1]["OPCION"] = out["tipgrup"][1]["OPCION"] = "B";
     }},
    {"RunWithMessage", "message", [](json&, json& out) { out["message"] = "Imposible generar."; }},
    {"WrongStatusText", "status", [](json&, json& out) { out["status_text"] = ""; }},
    {"FixedStudentMoved", "fixed",
     [](json& in, json& out) {
         // Regeneration in nocol mode: the YZ students leave type_rows and return as a placed row
         // already fixed in group B.
         in["mode"] = "nocol";
         in["has_group_types"] = true;
         in["type_rows"].erase(2);
         in["placed_rows"].push_back({{"NALUM", 2},
                                      {"GRUPO", "B"},
                                      {"OPCION", ""},
                                      {"REPITE", false},
                                      {"ASIG", texts({"Y", "Z", "LEN"})},
                                      {"DIV", texts({"a", "a", ""})},
                                      {"CON", texts({"a", "b", ""})}});
         // The output moves those fixed students to group A;
         // AcceptsRegenerationKeepingPlacedStudents has the same input with row 2 left in B and
         // passes.
         out["tipgrup"][2]["GRUPO"] = "A";
         out["tipgrup"][2]["TNCG"] = "A";
     }},
};

// Each case's name becomes its test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, OrganiserCheckerBroken, testing::ValuesIn(kBroken),
                         [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(OrganiserChecker, AcceptsSeparatedOptionLetters)
{
    json in = small_input();
    json out = small_output();
    in["options"]["separate_options"] = true;
    in["type_rows"][0]["OPCION"] = "A";
    // Rows 0 and 1 share group A with letters A and X, and this is accepted, unlike the A-with-B
    // case in OptionLettersMixedWhenSeparated.
    in["type_rows"][1]["OPCION"] = "X";
    in["type_rows"][2]["OPCION"] = "B";
    out["tipos"][0]["OPCION"] = out["tipgrup"][0]["OPCION"] = "A";
    out["tipos"][1]["OPCION"] = out["tipgrup"][1]["OPCION"] = "X";
    out["tipos"][2]["OPCION"] = out["tipgrup"][2]["OPCION"] = "B";
    auto errors = check_result(in, out);
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

// The regeneration shown in FixedStudentMoved is sound when the group stays.
TEST(OrganiserChecker, AcceptsRegenerationKeepingPlacedStudents)
{
    json in = small_input();
    json out = small_output();
    in["mode"] = "nocol";
    in["has_group_types"] = true;
    in["type_rows"].erase(2);
    // The placed row has divisions a, a and connections a, b, while the output row for the same
    // students shows b, b and no connections, and the result is still accepted.
    in["placed_rows"].push_back({{"NALUM", 2},
                                 {"GRUPO", "B"},
                                 {"OPCION", ""},
                                 {"REPITE", false},
                                 {"ASIG", texts({"Y", "Z", "LEN"})},
                                 {"DIV", texts({"a", "a", ""})},
                                 {"CON", texts({"a", "b", ""})}});
    auto errors = check_result(in, out);
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

// Counts both free and already placed students; small_input() gives 4 + 3 + 2 = 9.
int students_in(const json& in)
{
    int n = 0;
    for (const auto& r : in["type_rows"])
        n += r["NALUM"].get<int>();
    for (const auto& r : in["placed_rows"])
        n += r["NALUM"].get<int>();
    return n;
}

TEST(OrganiserGenerator, SameSeedSameCourse)
{
    // Seed 7 run twice must give equal JSON, and seed 8 a different one for the same shape, so a
    // failing seed can be replayed.
    CourseShape shape = random_shape(7, 150, 8);
    EXPECT_EQ(generate_course(7, shape), generate_course(7, shape));
    EXPECT_NE(generate_course(7, shape), generate_course(8, shape));
}

TEST(OrganiserGenerator, CoursesHaveTheAskedShape)
{
    // Forty seeds, each checked for its student and group counts. Every block subject must have at
    // least one division, between one teacher and NDIV teachers, and NASALUM of at least 1.
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        CourseShape shape = random_shape(seed, 300, 20);
        json in = generate_course(seed, shape);
        EXPECT_EQ(students_in(in), shape.students);
        EXPECT_EQ(in["course"]["NGRUP"].get<int>(), shape.groups);
        std::set<int> blocks;
        std::set<std::string> codes;
        for (const auto& cs : in["course_subjects"]) {
            codes.insert(cs["ASIG"].get<std::string>());
            if (cs["BLOPT"].get<int>() > 0) {
                blocks.insert(cs["BLOPT"].get<int>());
                EXPECT_GE(cs["NDIV"].get<int>(), 1);
                EXPECT_GE(cs["NPROF"].get<int>(), 1);
                EXPECT_LE(cs["NPROF"].get<int>(), cs["NDIV"].get<int>());
                EXPECT_GE(cs["NASALUM"].get<int>(), 1);
            }
        }
        // The number of distinct nonzero BLOPT values must equal the block count asked for.
        EXPECT_EQ(static_cast<int>(blocks.size()), shape.blocks);
        // Every subject a student holds is a subject of the course and has a name.
        std::set<std::string> named;
        for (const auto& n : in["subject_names"])
            named.insert(n["ABREV"].get<std::string>());
        for (const auto& r : in["type_rows"])
            for (const auto& a : r["ASIG"]) {
                auto code = a.get<std::string>();
                if (!code.empty()) {
                    EXPECT_TRUE(codes.count(code)) << code;
                    EXPECT_TRUE(named.count(code)) << code;
                }
            }
    }
}

TEST(OrganiserGenerator, RegenerationKeepsEveryStudentAndAddsSome)
{
    json in = small_input();
    json out = small_output();
    int more = 0;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        // Odd seeds regenerate in nocol mode and even ones in uno; each run must keep at least the
        // nine students.
        json again = regeneration_input(in, out, seed, seed % 2 ? "nocol" : "uno");
        EXPECT_GE(students_in(again), 9);
        more += students_in(again) - 9;
        // has_group_types must be true exactly when placed_rows is not empty.
        EXPECT_EQ(again["has_group_types"].get<bool>(), !again["placed_rows"].empty());
        // The first run's answer fed back is itself a sound starting point.
        for (const auto& p : again["placed_rows"])
            EXPECT_TRUE(p["GRUPO"] == "A" || p["GRUPO"] == "B" || p["GRUPO"] == "");
    }
    // more sums the students added over all twenty seeds, so a generator that never adds any fails
    // here.
    EXPECT_GT(more, 0);
}

}  // namespace
}  // namespace orgtest
