// Single steps of the organiser: alphabets, permutations, the sort, types,
// loading, the working arrays and the placement tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder.hpp"
#include "organiser/engine.hpp"

namespace orgtests {
namespace {

using namespace tarvel::organiser::detail;
using org::Alphabet;

// ------------------------------------------------------------ alphabets

TEST(OrganiserAlphabets, CodesAndIndexes)
{
    struct Case {
        Alphabet alphabet;
        int index;
        std::string code;
    };
    const std::vector<Case> cases = {
        {Alphabet::UpperFirst, 0, "A"},  {Alphabet::UpperFirst, 26, "a"}, {Alphabet::UpperFirst, 61, "0"},
        {Alphabet::DigitsFirst, 0, "1"}, {Alphabet::DigitsFirst, 9, "0"}, {Alphabet::DigitsFirst, 10, "a"},
        {Alphabet::LowerFirst, 0, "a"},  {Alphabet::LowerFirst, 26, "A"}, {Alphabet::LowerFirst, 52, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(org::codeOfIndex(c.alphabet, c.index), c.code);
        EXPECT_EQ(org::indexOfCode(c.alphabet, c.code), c.index);
    }
    for (Alphabet a : {Alphabet::UpperFirst, Alphabet::DigitsFirst, Alphabet::LowerFirst})
        for (int i = 0; i < 62; ++i)
            EXPECT_EQ(org::indexOfCode(a, org::codeOfIndex(a, i)), i);
}

TEST(OrganiserAlphabets, NoneAndOutsideTheAlphabet)
{
    EXPECT_EQ(org::indexOfCode(Alphabet::UpperFirst, ""), -1);
    EXPECT_EQ(org::indexOfCode(Alphabet::UpperFirst, "*"), -1);
    EXPECT_EQ(org::indexOfCode(Alphabet::LowerFirst, "bz"), 1); // the first character decides
    EXPECT_EQ(org::codeOfIndex(Alphabet::UpperFirst, -1), "");
    EXPECT_EQ(org::codeOfIndex(Alphabet::UpperFirst, 62), ""); // no code beyond the alphabet
}

// ------------------------------------------------------------ permutations and sort

TEST(OrganiserPermutations, FactorialAndOrder)
{
    EXPECT_EQ(factorial(0), 1);
    EXPECT_EQ(factorial(1), 1);
    EXPECT_EQ(factorial(4), 24);
    const std::vector<std::vector<int>> three = {{2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};
    for (int p = 0; p < 6; ++p) {
        std::vector<int> out(3);
        nthPermutation(3, p, out.data());
        EXPECT_EQ(out, three[static_cast<std::size_t>(p)]) << "p = " << p;
    }
    int one = -1;
    nthPermutation(1, 0, &one);
    EXPECT_EQ(one, 0);
}

TEST(OrganiserSort, ExactShellSortOrderAmongEqualItems)
{
    // Sorted by the number only; the letters show where equal items end up.
    std::vector<std::pair<int, char>> v = {{1, 'a'}, {0, 'b'}, {1, 'c'}, {1, 'd'}, {0, 'e'}};
    shellSort(
        static_cast<int>(v.size()), [&](int i, int j) { return v[i].first - v[j].first; },
        [&](int i, int j) { std::swap(v[i], v[j]); });
    std::string order;
    for (auto& x : v)
        order += x.second;
    EXPECT_EQ(order, "ebadc");
}

// ------------------------------------------------------------ engine fixture

struct Loaded {
    explicit Loaded(const Course& c) : input(c.input), engine(input, callbacks)
    {
        EXPECT_TRUE(engine.loadOrganizerData());
        engine.buildTypeTable(true);
        engine.countUsedTypes();
    }
    bool build() { return engine.asignaClav(); }
    int subject(const std::string& code) const
    {
        return engine.findCourseSubject(engine.courses[0].abrev, makeCode(code));
    }

    org::Input input;
    org::Callbacks callbacks;
    Engine engine;
};

// ------------------------------------------------------------ loading and types

TEST(OrganiserLoading, PlacedRowsBecomeOneRecordPerStudent)
{
    Course c(4);
    c.optional("X", 2, 30, 2, 1, 1).common("MAT");
    c.placed(3, "B", {{"X", "a", "b"}});
    c.placed(1, "", {{"X", "a", "b"}});
    c.types(0, {"X"}).types(2, {"X"}, "", true);
    Loaded l(c);
    const Engine& e = l.engine;
    ASSERT_EQ(e.studentRowCount, 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e.studentRows[i].group, 1);
        EXPECT_EQ(e.studentRows[i].slots[0].division, 0);
        EXPECT_EQ(e.studentRows[i].slots[0].connection, 1);
        EXPECT_EQ(e.studentRows[i].selec, 0);
        EXPECT_EQ(e.studentRows[i].id, i);
    }
    // Without a group the row brings no division or connection.
    EXPECT_EQ(e.studentRows[3].group, -1);
    EXPECT_EQ(e.studentRows[3].slots[0].division, -1);
    EXPECT_EQ(e.studentRows[3].slots[0].connection, -1);
    EXPECT_EQ(e.studentRows[4].selec, 1);
    // The common subject is completed from the course, the optional one kept.
    int mat = l.subject("MAT");
    EXPECT_EQ(e.courseSubjects[mat].ndiv, 4);
    EXPECT_EQ(e.courseSubjects[mat].maxalum, 1000);
    EXPECT_EQ(e.courseSubjects[mat].nprof, 4);
}

TEST(OrganiserLoading, GroupCodesReadWithTheAlphabetInUse)
{
    Course c(12);
    c.optional("X", 1, 30, 1, 1, 1).placed(1, "0", {{"X", "", ""}}).placed(1, "a", {{"X", "", ""}});
    c.input.options.groupAlphabet = Alphabet::DigitsFirst;
    Loaded l(c);
    EXPECT_EQ(l.engine.studentRows[0].group, 9);
    EXPECT_EQ(l.engine.studentRows[1].group, 10);
}

TEST(OrganiserTypes, BuildTypeTable)
{
    struct Case {
        const char* name;
        Course course;
        std::vector<int> sizes;
    };
    std::vector<Case> cases = {
        {"equal rows make one type",
         Course(2).optional("X", 2, 30, 2, 1, 1).placed(2, "A", {{"X", "a", "a"}}).placed(3, "A", {{"X", "a", "a"}}),
         {5}},
        {"another division makes another type",
         Course(2).optional("X", 2, 30, 2, 1, 1).placed(2, "A", {{"X", "a", "a"}}).placed(3, "A", {{"X", "b", "a"}}),
         {2, 3}},
        {"an uncounted subject tells nothing apart",
         Course(2).optional("X", 2, 30, 2, 1, 1).common("MAT").types(2, {"X", "MAT"}).types(1, {"X"}), {3}},
        {"slot order tells nothing apart", Course(2).optional("X", 2, 30, 2, 1, 1).optional("Y", 2, 30, 2, 1, 1)
                                               .types(2, {"Y", "X"}).types(1, {"X", "Y"}),
         {3}},
        {"a row like an earlier one, not the one before, joins the earlier type",
         Course(2).optional("X", 2, 30, 2, 1, 1).optional("Y", 2, 30, 2, 1, 1)
             .types(2, {"X"}).types(1, {"Y"}).types(1, {"X"}),
         {3, 1}},
        {"ids in the order of first rows",
         Course(2).optional("X", 2, 30, 2, 1, 1).optional("Y", 2, 30, 2, 2, 1).types(1, {"Y"}).types(4, {"X"}).types(2, {"Y"}),
         {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l(c.course);
        std::vector<int> sizes;
        for (int t = 0; t < l.engine.typeCount; ++t) {
            sizes.push_back(l.engine.types[t].nalum);
            EXPECT_EQ(l.engine.types[t].id, t + 1);
        }
        EXPECT_EQ(sizes, c.sizes);
    }
}

// The table starts with room for few types and grows as they are made.
TEST(OrganiserTypes, ManyTypes)
{
    Course c(2);
    c.optional("X", 40, 30, 40, 1, 1);
    for (int d = 0; d < 40; ++d)
        c.placed(d % 3 + 1, "A", {{"X", org::codeOfIndex(Alphabet::LowerFirst, d), "a"}});
    Loaded l(c);
    ASSERT_EQ(l.engine.typeCount, 40);
    for (int t = 0; t < 40; ++t) {
        EXPECT_EQ(l.engine.types[t].nalum, t % 3 + 1);
        EXPECT_EQ(l.engine.types[t].slots[0].division, t);
    }
}

// Codes are looked up in the counted list once each and then remembered:
// every code keeps its own place however many there are.
TEST(OrganiserTypes, CountedPlacesAmongManyCodes)
{
    Course c(1);
    auto code = [](int i) {
        std::string s = std::to_string(i);
        return "K" + std::string(3 - s.size(), '0') + s;
    };
    for (int i = 0; i < 150; ++i)
        c.input.countedOptionalSubjects.push_back(code(i));
    Loaded l(c);
    for (int round = 0; round < 2; ++round)
        for (int i = 149; i >= 0; --i) {
            EXPECT_EQ(l.engine.counted(makeCode(code(i))), i);
            EXPECT_EQ(l.engine.counted(makeCode("k" + code(i).substr(1))), i);
        }
    EXPECT_EQ(l.engine.counted(makeCode("K150")), -1);
    EXPECT_EQ(l.engine.counted(makeCode("K150")), -1);
}

// ------------------------------------------------------------ working arrays

TEST(OrganiserWorkingArrays, IdealSizesAndRaisedMaximums)
{
    Course c(2, 20);
    c.optional("X", 2, 10, 2, 1, 1).optional("Y", 2, 30, 2, 2, 1).types(25, {"X"}).types(36, {"Y"});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    int x = l.subject("X"), y = l.subject("Y");
    EXPECT_EQ(l.engine.subjectWork[x].ideal, 13);
    EXPECT_EQ(l.engine.courseSubjects[x].maxalum, 13);
    EXPECT_EQ(l.engine.courseSubjects[y].maxalum, 30);
    EXPECT_EQ(l.engine.courseWork[0].ideal, 31);
    EXPECT_EQ(l.engine.courses[0].maxalum, 31);
}

TEST(OrganiserWorkingArrays, BlockRings)
{
    Course c(1);
    const int blopts[] = {1, 2, 3, 1, 2, 4, 1, 2};
    for (int i = 0; i < 8; ++i)
        c.optional("S" + std::to_string(i), 1, 30, 1, blopts[i], 1);
    c.types(1, {"S0"});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    std::vector<int> next;
    for (int i = 0; i < 8; ++i)
        next.push_back(l.engine.subjectWork[i].nextInBlock);
    EXPECT_EQ(next, (std::vector<int>{3, 4, 2, 6, 7, 5, 0, 1}));
}

TEST(OrganiserWorkingArrays, PlacedStudentsEnterTheCounters)
{
    Course c(3);
    c.optional("X", 2, 30, 2, 1, 1);
    c.placed(2, "C", {{"X", "", ""}}, "B"); // group 2, no division
    c.placed(1, "B", {{"X", "c", ""}}, "Z"); // a division beyond NDIV
    c.placed(1, "E", {{"X", "a", ""}});      // a group beyond NGRUP
    Loaded l(c);
    ASSERT_TRUE(l.build());
    Engine& e = l.engine;
    int x = l.subject("X");
    SubjectWork& sw = e.subjectWork[x];
    EXPECT_EQ(sw.cell(2, 2), 2);
    EXPECT_EQ(sw.cell(2, 1), 1);
    EXPECT_EQ(sw.divisionTotals[2], 3);
    EXPECT_EQ(sw.openDivisions, 0);
    EXPECT_EQ(e.courseWork[0].optionCounts[2][1], 2);
    EXPECT_EQ(e.courseWork[0].optionCounts[1], (std::array<int, 10>{}));
    EXPECT_EQ(e.courseWork[0].groupTotals[2], 2);
    EXPECT_EQ(e.unplacedCount(), 1);
    // Every student matches its type, the row without a group included.
    for (int i = 0; i < e.studentCount; ++i)
        EXPECT_GE(e.students[i].key, 1);
}

TEST(OrganiserWorkingArrays, StudentsSortedLargestTypesLast)
{
    Course c(3);
    c.optional("X", 3, 30, 3, 1, 1).optional("Y", 3, 30, 3, 2, 1).optional("Z", 3, 30, 3, 3, 1);
    c.types(5, {"X"}).types(12, {"Y"}).types(12, {"Z"});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    std::vector<int> walk; // the order in which the run meets the types
    for (int i = l.engine.studentCount - 1; i >= 0; --i)
        if (walk.empty() || walk.back() != l.engine.students[i].key)
            walk.push_back(l.engine.students[i].key);
    EXPECT_EQ(walk, (std::vector<int>{3, 2, 1}));
}

TEST(OrganiserWorkingArrays, EntriesFollowTheTypesSlotOrder)
{
    Course c(1);
    c.optional("X", 1, 30, 1, 1, 3).optional("Y", 1, 30, 1, 1, 3).optional("Z", 1, 30, 1, 1, 3);
    c.types(1, {"Z", "X", "Y"}).types(2, {"X", "Y", "Z"});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    const Engine& e = l.engine;
    for (int i = 0; i < e.studentCount; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(e.students[i].entries[static_cast<std::size_t>(k)].subject,
                      e.students[0].entries[static_cast<std::size_t>(k)].subject);
}

// Putting a student's entries in the type's order moves them and nothing else.
TEST(OrganiserWorkingArrays, EntriesKeepWhatTheyHeldInTheTypesOrder)
{
    struct Held {
        std::string code; // "" an entry without subject
        int division;
        int connection;
    };
    struct Case {
        const char* name;
        Course course;
        std::vector<std::vector<Held>> entries; // each student's, by its row
    };
    // X is spelt "x" in the placed rows, whose group E is beyond the course's
    // two: the entry has no subject, yet holds division b and connection c.
    const Course otherCase = Course(2)
                                 .optional("X", 2, 30, 2, 1, 2)
                                 .optional("Y", 2, 30, 2, 1, 2)
                                 .placed(1, "E", {{"x", "b", "c"}, {"Y", "a", "a"}})
                                 .placed(1, "E", {{"Y", "a", "a"}, {"x", "b", "c"}});
    const std::vector<Held> otherCaseEntries = {{"", 1, 2}, {"Y", 0, 0}};
    std::vector<Case> cases = {
        {"placed rows in two slot orders",
         Course(2)
             .optional("X", 2, 30, 2, 1, 2)
             .optional("Y", 2, 30, 2, 1, 2)
             .placed(1, "A", {{"X", "b", "a"}, {"Y", "a", "b"}})
             .placed(1, "A", {{"Y", "a", "b"}, {"X", "b", "a"}}),
         {{{"X", 1, 0}, {"Y", 0, 1}}, {{"X", 1, 0}, {"Y", 0, 1}}}},
        {"a counted code in another letter case, the group beyond the course's", otherCase,
         {otherCaseEntries, otherCaseEntries}},
        {"a subject listed twice is not added to a row of the type that lists it once",
         Course(2).optional("X", 2, 30, 2, 1, 3).optional("Y", 2, 30, 2, 1, 3)
             .types(1, {"X", "X", "Y"}).types(1, {"X", "Y", "Y"}),
         {{{"X", -1, -1}, {"X", -1, -1}, {"Y", -1, -1}}, {{"X", -1, -1}, {"Y", -1, -1}, {"Y", -1, -1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l(c.course);
        ASSERT_EQ(l.engine.typeCount, 1);
        ASSERT_TRUE(l.build());
        const Engine& e = l.engine;
        ASSERT_EQ(e.studentCount, static_cast<int>(c.entries.size()));
        for (int i = 0; i < e.studentCount; ++i) {
            const StudentRecord& st = e.students[i];
            EXPECT_EQ(st.key, 1);
            const std::vector<Held>& want = c.entries.at(static_cast<std::size_t>(st.sourceRow));
            for (int k = 0; k < org::kSlots; ++k) {
                SCOPED_TRACE("row " + std::to_string(st.sourceRow) + ", entry " + std::to_string(k));
                const Entry& got = st.entries[static_cast<std::size_t>(k)];
                const Held none{"", -1, -1};
                const Held& w = k < static_cast<int>(want.size()) ? want[static_cast<std::size_t>(k)] : none;
                EXPECT_EQ(got.subject, w.code.empty() ? -1 : l.subject(w.code));
                EXPECT_EQ(got.division, w.division);
                EXPECT_EQ(got.connection, w.connection);
            }
        }
    }
}

// ------------------------------------------------------------ placement tests

TEST(OrganiserTests, GroupHasRoom)
{
    struct Case {
        int own, ideal, inGroup, block, c;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {25, 30, 20, 6, 1, false}, {25, 30, 20, 6, 0, false}, {0, 30, 20, 6, 1, true},
        {0, 30, 20, 6, 0, true},   {0, 25, 20, 6, 0, false},  {0, 25, 20, 6, 1, true},
        {40, 25, 20, 11, 1, false}, // an own limit above MAXALUM is no limit
    };
    for (const auto& k : cases) {
        Course c(2, 30);
        c.optional("X", 1, 30, 1, 1, 1).types(1, {"X"}).groupLimit(1, k.own);
        Loaded l(c);
        ASSERT_TRUE(l.build());
        l.engine.courseWork[0].groupTotals[1] = k.inGroup;
        l.engine.courseWork[0].ideal = k.ideal;
        EXPECT_EQ(l.engine.groupHasRoom(0, 1, k.c, k.block), k.allowed)
            << "own " << k.own << " ideal " << k.ideal << " c " << k.c;
    }
}

TEST(OrganiserTests, OptionAllowed)
{
    struct Case {
        char inGroup;
        char letter;
        bool separate;
        int c;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {'A', 'B', true, 1, false}, {'A', 'B', true, 0, false}, {'A', 'B', false, 0, false},
        {'A', 'B', false, 1, true}, {'A', 'A', true, 0, true},  {0, 'B', true, 0, true},
        {'A', 'K', true, 0, true},
    };
    for (const auto& k : cases) {
        Course c(1);
        c.optional("X", 1, 30, 1, 1, 1).types(1, {"X"});
        Loaded l(c);
        ASSERT_TRUE(l.build());
        if (k.inGroup)
            l.engine.courseWork[0].optionCounts[0][static_cast<std::size_t>(k.inGroup - 'A')] = 3;
        EXPECT_EQ(l.engine.optionAllowed(0, 0, static_cast<unsigned char>(k.letter), k.separate, k.c), k.allowed)
            << k.letter << " separate " << k.separate << " c " << k.c;
    }
}

TEST(OrganiserTests, DivisionsAndGroups)
{
    Course c(3);
    c.optional("X", 3, 30, 3, 1, 1).types(1, {"X"});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    Engine& e = l.engine;
    SubjectWork& sw = e.subjectWork[0];
    sw.addToCell(0, 0, 4);
    sw.divisionTotals[0] = 4;
    // Without a, a division serves one group; an empty division takes any.
    EXPECT_FALSE(e.divisionTakesGroup(0, 0, 1, 0));
    EXPECT_TRUE(e.divisionTakesGroup(0, 0, 1, 1));
    EXPECT_TRUE(e.divisionTakesGroup(0, 1, 1, 0));
    // Without b, group 0 stays in its division.
    EXPECT_FALSE(e.groupKeepsDivision(0, 1, 0, 0));
    EXPECT_TRUE(e.groupKeepsDivision(0, 0, 0, 0));
    EXPECT_TRUE(e.groupKeepsDivision(0, 1, 0, 1));
    // Students without a division also keep the group out of other divisions.
    sw.addToCell(3, 2, 2);
    EXPECT_FALSE(e.groupKeepsDivision(0, 1, 2, 0));
}

TEST(OrganiserTests, ConnectionStaircase)
{
    Course c(3);
    c.optional("X", 3, 30, 3, 1, 2).types(1, {"X"});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    Engine& e = l.engine;
    SubjectWork& sw = e.subjectWork[0];
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(e.connectionAllowed(0, 0, 0, k, 0, 0, 0));
    sw.addToCell(0, 0, 1);
    sw.setCommitted(0, 0, 0);
    EXPECT_FALSE(e.connectionAllowed(0, 1, 1, 0, 0, 0, 0));
    EXPECT_TRUE(e.connectionAllowed(0, 1, 1, 1, 0, 0, 0));
    sw.addToCell(1, 1, 1);
    sw.setCommitted(1, 1, 1);
    EXPECT_TRUE(e.connectionAllowed(0, 2, 2, 0, 0, 0, 0));
    EXPECT_TRUE(e.connectionAllowed(0, 2, 2, 1, 0, 0, 0));
    EXPECT_FALSE(e.connectionAllowed(0, 2, 2, 2, 0, 0, 0));
    EXPECT_TRUE(e.connectionAllowed(0, 2, 2, 2, 1, 1, 1));
    // A third connection in the groups before: none is left for group 2,
    // however recently the same group was asked about.
    sw.addToCell(2, 0, 1);
    sw.setCommitted(2, 0, 2);
    EXPECT_FALSE(e.connectionAllowed(0, 2, 2, 0, 0, 0, 0));
    EXPECT_FALSE(e.connectionAllowed(0, 2, 2, 2, 0, 0, 0));
    // And back to two when it leaves.
    sw.addToCell(2, 0, -1);
    sw.setCommitted(2, 0, -1);
    EXPECT_TRUE(e.connectionAllowed(0, 2, 2, 0, 0, 0, 0));
}

// The cells that run with one cell in one connection: the groups of a real
// division, and a group's rows across the block; the no-division row joins
// no groups, and another block or connection is never reached.
TEST(OrganiserTests, ConnectionMarkReachesWhatRunsTogether)
{
    Course c(4);
    c.optional("X", 2, 30, 2, 1, 2).optional("Y", 2, 30, 2, 1, 2).optional("Z", 2, 30, 2, 2, 1);
    c.types(1, {"X", "Y", "Z"});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    Engine& e = l.engine;
    const int x = l.subject("X"), y = l.subject("Y"), z = l.subject("Z");
    struct Cell {
        int s, d, g, k;
        bool marked;
    };
    const std::vector<Cell> cells = {
        {x, 0, 0, 0, true},  // the first cell: marked, since others run with it
        {x, 0, 1, 0, true},  // its division in another group
        {y, 1, 1, 0, true},  // that group's row of the other subject
        {y, 1, 2, 0, true},  // that division in another group
        {x, 2, 2, 0, true},  // that group without a division
        {y, 2, 0, 0, true},  // the first group without a division
        {x, 2, 3, 0, false}, // the no-division row does not join group 3
        {y, 2, 3, 0, false},
        {x, 1, 1, 1, false}, // another connection
        {z, 0, 0, 0, false}, // another block
    };
    for (int s = 0; s < e.courseSubjectCount; ++s)
        std::fill(e.subjectWork[s].marks.begin(), e.subjectWork[s].marks.end(), -1);
    for (const Cell& cell : cells)
        e.subjectWork[cell.s].workingAt(cell.d, cell.g) = cell.k;
    EXPECT_TRUE(e.propagateConnectionMark(x, 0, 0, 0, 7));
    for (const Cell& cell : cells)
        EXPECT_EQ(e.subjectWork[cell.s].markAt(cell.d, cell.g), cell.marked ? 7 : -1)
            << "cell " << cell.s << " " << cell.d << " " << cell.g;
    // A cell that runs with no other is left unmarked.
    e.subjectWork[z].workingAt(1, 2) = 3;
    EXPECT_FALSE(e.propagateConnectionMark(z, 1, 2, 3, 8));
    EXPECT_EQ(e.subjectWork[z].markAt(1, 2), -1);
}

// A regeneration numbers the stored connections afresh, block by block from 0,
// walking each subject's rows before its groups. Here X's division b in group
// A runs with Y's shared division a (stored "f"), X's division a in group B
// runs alone (stored "d") and keeps a number of its own; W is another block.
TEST(OrganiserTests, RegenerationRenumbersConnectionsBlockByBlock)
{
    Course c(2);
    c.optional("X", 2, 30, 2, 1, 2).optional("Y", 1, 30, 1, 1, 2).optional("W", 1, 30, 1, 2, 1);
    c.placed(1, "A", {{"X", "b", "f"}, {"Y", "a", "f"}, {"W", "a", "h"}});
    c.placed(1, "B", {{"X", "a", "d"}, {"Y", "a", "f"}});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    Engine& e = l.engine;
    ASSERT_TRUE(e.prepareRegeneration(e.courses[0].abrev));
    const int x = l.subject("X"), y = l.subject("Y"), w = l.subject("W");
    SubjectWork& sx = e.subjectWork[x];
    SubjectWork& sy = e.subjectWork[y];
    EXPECT_EQ(sx.committedAt(0, 1), 0);
    EXPECT_EQ(sx.committedAt(1, 0), 1);
    EXPECT_EQ(sy.committedAt(0, 0), 1);
    EXPECT_EQ(sy.committedAt(0, 1), 1);
    EXPECT_EQ(e.subjectWork[w].committedAt(0, 0), 0);
    // The students carry the new numbers of their cells.
    for (int i = 0; i < e.studentCount; ++i) {
        const StudentRecord& st = e.students[i];
        EXPECT_TRUE(st.fixed);
        for (const Entry& en : st.entries) {
            if (en.subject < 0)
                continue;
            EXPECT_EQ(en.connection, e.subjectWork[en.subject].committedAt(en.division, st.group))
                << "student " << i << " subject " << en.subject;
        }
    }
}

TEST(OrganiserTests, CommitConnectionRefusals)
{
    Course c(2);
    c.optional("X", 2, 30, 1, 1, 2).optional("Y", 2, 30, 2, 1, 2).types(1, {"X", "Y"});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    Engine& e = l.engine;
    auto node = e.creaArbol(2);
    ASSERT_TRUE(node);
    node->node(0).course = 0;
    node->entry(0, 0).subject = 0;
    node->entry(0, 1).subject = 1;
    int chosenDiv[org::kSlots + 1];
    int chosenCon[org::kSlots + 1];
    std::fill(std::begin(chosenDiv), std::end(chosenDiv), -1);
    std::fill(std::begin(chosenCon), std::end(chosenCon), -1);
    // Y already chosen in connection 0: X cannot take it too.
    chosenDiv[1] = 0;
    chosenCon[1] = 0;
    EXPECT_EQ(e.commitConnection(*node, 0, chosenDiv, chosenCon, 0, 0, 0, 0), -2);
    // X's division 0 runs in connection 1 in group 1: nowhere else.
    SubjectWork& x = e.subjectWork[0];
    x.addToCell(0, 1, 1);
    x.committedAt(0, 1) = x.workingAt(0, 1) = 1;
    EXPECT_EQ(e.commitConnection(*node, 0, chosenDiv, chosenCon, 0, 0, 0, 2), -2);
    // NPROF 1: X's division 1 cannot run in connection 1 beside division 0.
    SubjectWork& y = e.subjectWork[1];
    y.addToCell(0, 1, 1);
    y.committedAt(0, 1) = y.workingAt(0, 1) = 1;
    std::fill(std::begin(chosenDiv), std::end(chosenDiv), -1);
    EXPECT_EQ(e.commitConnection(*node, 0, chosenDiv, chosenCon, 0, 1, 1, 1), -1);
    EXPECT_EQ(x.workingAt(1, 1), x.committedAt(1, 1));
    EXPECT_EQ(e.commitConnection(*node, 0, chosenDiv, chosenCon, 0, 1, 0, 2), 1);
}

// Students moved out to make room and put back after their own search failed
// regain their committed connections only. The next room test must still see
// their class: here X runs division a in group A and division b in group B,
// both in connection a, and Y's only division, held by group B, would join
// the two if group A took it too; one teacher of X cannot take both.
TEST(OrganiserSearch, RoomTestSeesStudentsPutBack)
{
    for (int nprof : {1, 2}) {
        SCOPED_TRACE("NPROF of X " + std::to_string(nprof));
        Course c(2);
        c.optional("X", 2, 30, nprof, 1, 1).optional("Y", 1, 30, 1, 1, 1);
        c.placed(1, "A", {{"X", "a", "a"}}).placed(1, "B", {{"X", "b", "a"}}).placed(1, "B", {{"Y", "a", "a"}});
        c.types(1, {"Y"});
        Loaded l(c);
        ASSERT_TRUE(l.build());
        Engine& e = l.engine;
        const int x = l.subject("X");
        int inA = -1;
        for (int i = 0; i < e.studentCount; ++i)
            if (e.students[i].group == 0)
                inA = i;
        ASSERT_NE(inA, -1);

        auto node = e.creaArbol(2);
        auto moved = e.creaArbol(kNodeArrayMax);
        auto none = e.creaArbol(kNodeArrayMax);
        ASSERT_TRUE(node && moved && none);
        node->node(0).course = 0;
        node->node(0).count = 1;
        node->entry(0, 0).subject = l.subject("Y");
        e.resetCandidates(*moved);
        e.resetCandidates(*none);
        ASSERT_EQ(e.addCandidate(inA, *moved, 1), 1);

        // The X student of group A is moved out; a direct placement that finds
        // no group (a block larger than any group) copies the committed
        // connections into the working ones; the student is put back.
        e.unplaceNode(*moved, 0, true);
        node->node(0).count = 31;
        ASSERT_EQ(e.tryDirectPlacement(*node, 0, 1, 1, 1), -1);
        node->node(0).count = 1;
        e.placeNode(*moved, 0, true);
        ASSERT_EQ(e.subjectWork[x].cell(0, 0), 1);
        ASSERT_EQ(e.subjectWork[x].committedAt(0, 0), 0);

        int outDiv[org::kSlots + 1];
        int outCon[org::kSlots + 1];
        StrategyState st;
        st.resetRoomTest();
        EXPECT_EQ(e.tryPlacementInGroup(*node, 0, *none, 0, 0, st, outDiv, outCon, 1, 1, 1), nprof == 2);
    }
}

// The search finds students through lists per group and counts of the rows
// each group holds; after a run whose students were moved out of a group and
// back, both must still agree with the student records and the cells.
TEST(OrganiserSearch, IndexesFollowTheStudentsThroughARun)
{
    Course c(2, 10);
    c.groupLimit(1, 6).optional("X", 2, 30, 2, 1, 1).optional("Y", 1, 30, 1, 2, 1).types(8, {"X"}).types(7, {"Y"});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    Engine& e = l.engine;
    e.placeStudents(e.courses[0].abrev);
    ASSERT_FALSE(e.cannotPlace.has_value());

    for (int g = 0; g < 2; ++g) {
        std::vector<int> inGroup;
        for (int i = 0; i < e.studentCount; ++i)
            if (e.students[i].group == g)
                inGroup.push_back(i);
        EXPECT_EQ(e.groupStudents[static_cast<std::size_t>(g)], inGroup) << "group " << g;
        for (int s = 0; s < e.courseSubjectCount; ++s) {
            const SubjectWork& sw = e.subjectWork[s];
            int held = 0;
            for (int d = 0; d <= sw.ndiv; ++d)
                held += sw.cell(d, g) > 0 ? 1 : 0;
            EXPECT_EQ(sw.rowsHeld[g], held) << "subject " << s << ", group " << g;
        }
    }
}

TEST(OrganiserSearch, BlockSizes)
{
    struct Case {
        bool optimal;
        int previous;
        int expected;
    };
    // 40 students of one type, MAXALUM 25 and an ideal group of 20.
    const std::vector<Case> cases = {{false, 1000, 25}, {true, 1000, 20}, {false, 12, 25}};
    for (const auto& k : cases) {
        Course c(2, 25);
        c.optional("X", 2, 30, 2, 1, 1).types(40, {"X"});
        if (k.optimal)
            c.tryOptimal();
        Loaded l(c);
        ASSERT_TRUE(l.build());
        // The last student of the type: nothing of its type follows it.
        EXPECT_EQ(l.engine.computeBlockSize(39, k.previous), k.expected);
    }
    Course c(2, 25);
    c.optional("X", 2, 30, 2, 1, 1).types(40, {"X"});
    Loaded l(c);
    ASSERT_TRUE(l.build());
    // Further down the type, a block never grows from the previous one.
    EXPECT_EQ(l.engine.computeBlockSize(14, 25), 15);
    EXPECT_EQ(l.engine.computeBlockSize(30, 12), 12);
}

} // namespace
} // namespace orgtests
