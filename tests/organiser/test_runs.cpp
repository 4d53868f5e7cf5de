// Whole runs of the organiser on small hand-built courses: the entry's checks,
// the order and size of the blocks, the save, stops, allocation failures and
// the mended faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "builder.hpp"

namespace orgtests {
namespace {

using org::Mode;

const std::string kFin = " \n* * *   F I N   * * * ";

// ------------------------------------------------------------ entry checks

struct RefusalCase {
    const char* name;
    Course course;
    std::string message;
};

Course withoutCourse()
{
    Course c(2);
    c.optional("X", 1, 30, 1, 1, 1).types(3, {"X"});
    c.input.course.reset();
    return c;
}

TEST(OrganiserEntry, RefusesWithTheMessageAndSavesNothing)
{
    const std::string columns = "Para utilizar el organizador automático, deben rellenarse todas las columnas de "
                                "las asignaturas optativas en ASIGNATURAS POR CURSO.";
    std::vector<RefusalCase> cases = {
        {"no types", Course(2).optional("X", 1, 30, 1, 1, 1), "Imposible generar. No hay tipos."},
        {"no course", withoutCourse(), "Curso desconocido. Imposible generar."},
        {"zero groups", Course(0).optional("X", 1, 30, 1, 1, 1).types(3, {"X"}),
         "El curso tiene cero grupos. Imposible generar."},
        {"optional NPROF 0", Course(2).optional("X", 1, 30, 0, 1, 1).types(3, {"X"}), columns},
        {"optional NASALUM 0", Course(2).optional("X", 1, 30, 1, 1, 0).types(3, {"X"}), columns},
        {"optional BLOPT 0", Course(2).optional("X", 1, 30, 1, 0, 1).types(3, {"X"}), columns},
        {"too many groups", Course(51).optional("X", 1, 30, 1, 1, 1).types(3, {"X"}),
         "Número de grupos del curso fuera de límites (1 a 50). Imposible generar."},
        {"too many divisions", Course(2).optional("X", 51, 30, 1, 1, 1).types(3, {"X"}),
         "Número de divisiones fuera de límites (1 a 50) en alguna asignatura. Imposible generar."},
        {"beyond 600 students", Course(2).optional("X", 1, 30, 1, 1, 1).types(400, {"X"}).types(201, {"X"}),
         "El curso tiene más de 600 alumnos. Imposible generar."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        org::Output out = c.course.run();
        ASSERT_TRUE(out.message.has_value());
        EXPECT_EQ(*out.message, c.message);
        EXPECT_FALSE(out.ran);
        EXPECT_TRUE(out.tipos.empty());
        EXPECT_TRUE(out.tipgrup.empty());
        EXPECT_FALSE(out.statusText.has_value());
        EXPECT_FALSE(out.unplaced.has_value());
    }
}

TEST(OrganiserEntry, CommonSubjectsWithEmptyColumnsAreCompleted)
{
    // The check reads only the non-common subjects; the loading fills in the
    // common ones, so the run goes on and places everybody.
    org::Output out = Course(2).common("MAT").optional("X", 2, 30, 2, 1, 1).types(6, {"MAT", "X"}).run();
    EXPECT_FALSE(out.message.has_value());
    EXPECT_TRUE(out.ran);
    EXPECT_EQ(out.unplaced, 0);
}

TEST(OrganiserEntry, NoRunWithoutARunButton)
{
    struct Case {
        const char* name;
        Course course;
    };
    std::vector<Case> cases = {
        {"window closed", Course(2).optional("X", 1, 30, 1, 1, 1).types(4, {"X"}).mode(Mode::None)},
        {"full run hidden once the course has group types",
         Course(2).optional("X", 1, 30, 1, 1, 1).types(4, {"X"}).placed(1, "A", {{"X", "a", ""}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        org::Output out = c.course.run();
        EXPECT_FALSE(out.message.has_value());
        EXPECT_FALSE(out.ran);
        EXPECT_TRUE(out.tipos.empty());
        EXPECT_EQ(out.statusText, "");
        EXPECT_EQ(out.unplaced, 4);
    }
}

// ------------------------------------------------------------ blocks

TEST(OrganiserRun, LargestTypesFirstHigherIdFirst)
{
    // Each type fills a group of its own, so the group each type gets tells
    // the order in which the types were placed.
    org::Output out = Course(3, 12)
                          .optional("X", 3, 30, 3, 1, 1)
                          .optional("Y", 3, 30, 3, 2, 1)
                          .optional("Z", 3, 30, 3, 3, 1)
                          .types(12, {"X"})
                          .types(12, {"Y"})
                          .types(5, {"Z"})
                          .run();
    ASSERT_TRUE(out.ran);
    std::map<std::string, std::string> groupOf;
    for (const auto& r : out.tipgrup)
        groupOf[r.asig[0]] = r.grupo;
    EXPECT_EQ(groupOf["Y"], "A");
    EXPECT_EQ(groupOf["X"], "B");
    EXPECT_EQ(groupOf["Z"], "C");
}

TEST(OrganiserRun, BlockSizesFollowTheCaps)
{
    struct Case {
        const char* name;
        Course course;
        std::map<std::string, int> perGroup;
    };
    std::vector<Case> cases = {
        {"MAXALUM 25: blocks of 25 and 15", Course(2, 25).optional("X", 2, 30, 2, 1, 1).types(40, {"X"}),
         {{"A", 25}, {"B", 15}}},
        {"a small type in one block", Course(2, 25).optional("X", 2, 30, 2, 1, 1).types(10, {"X"}), {{"A", 10}}},
        {"optimal sizes: ideal 24 then 16", Course(2, 30).optional("X", 2, 40, 2, 1, 1).optional("Y", 2, 30, 2, 2, 1)
                                                 .types(40, {"X"}).types(8, {"Y"}).tryOptimal(),
         {{"A", 24}, {"B", 24}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        org::Output out = c.course.run();
        ASSERT_TRUE(out.ran);
        EXPECT_EQ(studentsPerGroup(out), c.perGroup);
        EXPECT_EQ(out.unplaced, 0);
    }
}

TEST(OrganiserRun, ABlockMakesRoomByMovingASmallerTypeAway)
{
    // X (8) fills group A first; Y (7) fits neither A (limit 10) nor B
    // (limit 6) until the X students leave A, and they then fill A up and go
    // on to B.
    org::Output out = Course(2, 10)
                          .groupLimit(1, 6)
                          .optional("X", 2, 30, 2, 1, 1)
                          .optional("Y", 1, 30, 1, 2, 1)
                          .types(8, {"X"})
                          .types(7, {"Y"})
                          .run();
    ASSERT_TRUE(out.ran);
    EXPECT_FALSE(out.cannotPlace.has_value());
    EXPECT_EQ(out.unplaced, 0);
    EXPECT_EQ(studentsPerGroup(out), (std::map<std::string, int>{{"A", 10}, {"B", 5}}));
    for (const auto& r : out.tipgrup) {
        if (r.asig[0] == "Y") {
            EXPECT_EQ(r.grupo, "A");
        }
    }
}

TEST(OrganiserRun, SeparateOptionsKeepsLettersApart)
{
    auto course = [](bool separate) {
        return Course(2, 30).optional("X", 2, 30, 2, 1, 1).types(5, {"X"}, "A").types(4, {"X"}, "B").separateOptions(separate);
    };
    org::Output apart = course(true).run();
    ASSERT_EQ(apart.tipgrup.size(), 2u);
    EXPECT_NE(apart.tipgrup[0].grupo, apart.tipgrup[1].grupo);
    org::Output mixed = course(false).run();
    EXPECT_EQ(studentsPerGroup(mixed), (std::map<std::string, int>{{"A", 9}}));
}

TEST(OrganiserRun, ABlockThatFitsNowhereEndsTheRunAndIsSaved)
{
    org::Output out = Course(1, 30).groupLimit(0, 5).optional("X", 1, 30, 1, 1, 1).types(10, {"X"}).run();
    EXPECT_TRUE(out.ran);
    EXPECT_EQ(out.cannotPlace, "\nNO PUEDO COLOCAR: 10 alumnos del tipo: \n* X  *");
    EXPECT_EQ(out.statusText, kFin);
    EXPECT_EQ(out.unplaced, 10);
    ASSERT_EQ(out.tipos.size(), 1u);
    EXPECT_EQ(out.tipos[0].nalum, 10);
    EXPECT_TRUE(out.tipgrup.empty());
}

TEST(OrganiserRun, SelectionModeStartsOnlySelectedTypes)
{
    org::Output out = Course(2, 30)
                          .optional("X", 2, 30, 2, 1, 1)
                          .optional("Y", 2, 30, 2, 2, 1)
                          .placed(1, "A", {{"X", "a", ""}})
                          .types(3, {"X"}, "", true)
                          .types(4, {"Y"}, "", false)
                          .mode(Mode::Uno)
                          .run();
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(out.unplaced, 4);
    int placedY = 0;
    for (const auto& r : out.tipgrup)
        if (r.asig[0] == "Y")
            placedY += r.nalum;
    EXPECT_EQ(placedY, 0);
    EXPECT_EQ(studentsSaved(out), 8);
}

// ------------------------------------------------------------ stop

class StopAfter : public org::Callbacks {
public:
    explicit StopAfter(int refreshes) : left_(refreshes) {}
    void refresh(int) override { --left_; }
    bool stopRequested() override { return left_ <= 0; }

private:
    int left_;
};

TEST(OrganiserRun, StopEndsTheBlockAndKeepsWhatWasPlaced)
{
    Course course = Course(2, 30)
                        .common("MAT")
                        .optional("X", 2, 30, 2, 1, 1)
                        .optional("Y", 2, 30, 2, 2, 1)
                        .types(6, {"MAT", "X"})
                        .types(3, {"Y", "MAT"});
    StopAfter now(1);
    org::Output out = course.run(now);
    EXPECT_TRUE(out.ran);
    EXPECT_EQ(out.statusText, kFin);
    ASSERT_TRUE(out.cannotPlace.has_value());
    EXPECT_EQ(out.unplaced, 9);
    EXPECT_TRUE(out.tipgrup.empty());
    // Nothing placed: the same types come back, counted subjects first.
    ASSERT_EQ(out.tipos.size(), 2u);
    std::set<std::vector<std::string>> rows;
    for (const auto& t : out.tipos)
        rows.insert({t.asig[0], t.asig[1], t.asig[2]});
    EXPECT_TRUE(rows.count({"X", "MAT", ""}));
    EXPECT_TRUE(rows.count({"Y", "MAT", ""}));

    // A stop later in the run keeps the blocks placed before it.
    StopAfter later(4);
    org::Output part = course.run(later);
    EXPECT_TRUE(part.ran);
    EXPECT_EQ(studentsSaved(part), 9);
    EXPECT_EQ(part.unplaced, 3);
}

// ------------------------------------------------------------ memory

class FailAt : public org::Callbacks {
public:
    explicit FailAt(std::string tag) : tag_(std::move(tag)) {}
    bool failAllocation(std::string_view tag) override { return tag == tag_; }
    void outOfMemory(const std::string& tag) override { reported.push_back(tag); }
    std::vector<std::string> reported;

private:
    std::string tag_;
};

TEST(OrganiserRun, AnAllocationFailureIsReportedAndNothingIsSaved)
{
    struct Case {
        std::string tag;
        bool windowOpened;
    };
    const std::vector<Case> cases = {
        {"EN MEMOFIJA 1", false},  {"EN MEMOFIJA 4", false},   {"EN MEMOFIJA 41", false},
        {"EN ASIGNACLAV 1", true}, {"EN ASIGNACLAV 31", true}, {"EN ASIGNACLAV 5", true},
        {"EN ASIGNACLAV 12", true}, {"EN ASIGNACLAV 15", true}, {"EN CREA ARBOL 1", true},
        {"EN CREA ARBOL 2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        FailAt fail(c.tag);
        org::Output out = Course(2, 30).optional("X", 2, 30, 2, 1, 1).types(6, {"X"}).run(fail);
        ASSERT_FALSE(fail.reported.empty());
        EXPECT_EQ(fail.reported.front(), c.tag);
        EXPECT_EQ(out.message, "MEMORIA INSUFICIENTE " + c.tag);
        EXPECT_FALSE(out.ran);
        EXPECT_TRUE(out.tipos.empty());
        EXPECT_TRUE(out.tipgrup.empty());
        EXPECT_EQ(out.statusText.has_value(), c.windowOpened);
    }
}

// ------------------------------------------------------------ regeneration

TEST(OrganiserRegeneration, TooManyTeachersIsRefusedBeforePlacing)
{
    // Division a of Y, shared by the three groups, ties the three divisions
    // of X into one connection; X has NPROF 2.
    org::Output out = Course(3, 30)
                          .optional("X", 3, 30, 2, 1, 1)
                          .optional("Y", 1, 30, 1, 1, 1)
                          .placed(1, "A", {{"X", "a", "a"}})
                          .placed(1, "B", {{"X", "b", "a"}})
                          .placed(1, "C", {{"X", "c", "a"}})
                          .placed(1, "A", {{"Y", "a", "a"}})
                          .placed(1, "B", {{"Y", "a", "a"}})
                          .placed(1, "C", {{"Y", "a", "a"}})
                          .types(2, {"X"})
                          .mode(Mode::NoCol)
                          .run();
    EXPECT_EQ(out.message, "Imposible generar. Se necesitan demasiados profesores en alguna asignatura");
    EXPECT_EQ(out.unplaced, 2);
    EXPECT_EQ(studentsSaved(out), 8);
}

TEST(OrganiserRegeneration, PlacedStudentsStayWhereTheyAre)
{
    org::Output out = Course(2, 30)
                          .optional("X", 2, 30, 2, 1, 1)
                          .placed(3, "B", {{"X", "b", ""}})
                          .types(2, {"X"})
                          .mode(Mode::NoCol)
                          .run();
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(out.unplaced, 0);
    EXPECT_GE(studentsPerGroup(out)["B"], 3);
    EXPECT_EQ(studentsSaved(out), 5);
}

// ------------------------------------------------------------ save

TEST(OrganiserSave, PlacedTypesGoToBothTables)
{
    org::Output out = Course(1, 30).common("MAT").optional("X", 1, 30, 1, 1, 1).types(4, {"MAT", "X"}).run();
    ASSERT_TRUE(out.ran);
    ASSERT_EQ(out.tipos.size(), 1u);
    EXPECT_EQ(out.tipos[0].nalum, 0);
    ASSERT_EQ(out.tipgrup.size(), 1u);
    EXPECT_EQ(out.tipgrup[0].nalum, 4);
    EXPECT_EQ(out.tipgrup[0].grupo, "A");
    EXPECT_EQ(out.tipgrup[0].tncg, "A");
    EXPECT_EQ(out.tipgrup[0].asig[0], "X");
    EXPECT_EQ(out.tipgrup[0].asig[1], "MAT");
}

TEST(OrganiserSave, OneClassPerGroupLosesItsDivisionLetters)
{
    org::Output out = Course(2, 30).optional("X", 2, 30, 2, 1, 1).types(20, {"X"}).tryOptimal().run();
    ASSERT_TRUE(out.ran);
    ASSERT_EQ(out.tipgrup.size(), 2u);
    for (const auto& r : out.tipgrup)
        EXPECT_EQ(slotOf(r, "X").first, "") << r.grupo;
}

TEST(OrganiserSave, DivisionsSideBySideKeepLettersRenumberedFromA)
{
    // Group A holds divisions b and d of X (and b, d of Y), linked pairwise in
    // two connections: the letters tell the classes apart and are renumbered.
    org::Output out = Course(1, 30)
                          .optional("X", 4, 30, 4, 1, 2)
                          .optional("Y", 4, 30, 4, 1, 2)
                          .placed(1, "A", {{"X", "b", "a"}, {"Y", "b", "b"}})
                          .placed(1, "A", {{"X", "d", "b"}, {"Y", "d", "a"}})
                          .mode(Mode::NoCol)
                          .run();
    ASSERT_TRUE(out.ran);
    ASSERT_EQ(out.tipgrup.size(), 2u);
    std::set<std::string> xDivs, yDivs;
    for (const auto& r : out.tipgrup) {
        xDivs.insert(slotOf(r, "X").first);
        yDivs.insert(slotOf(r, "Y").first);
        EXPECT_NE(slotOf(r, "X").second, slotOf(r, "Y").second);
    }
    EXPECT_EQ(xDivs, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(yDivs, (std::set<std::string>{"a", "b"}));
}

TEST(OrganiserSave, BlocksTakeConnectionNumbersFromOneCounter)
{
    // In each block the two subjects run side by side in the group's one
    // connection; the second block's connection must not reuse the first's
    // number, although the search numbers each block from 0.
    org::Output out = Course(1, 30)
                          .optional("X", 1, 30, 1, 1, 1)
                          .optional("Y", 1, 30, 1, 1, 1)
                          .optional("Z", 1, 30, 1, 2, 1)
                          .optional("W", 1, 30, 1, 2, 1)
                          .types(3, {"X", "Z"})
                          .types(2, {"Y", "W"})
                          .run();
    ASSERT_TRUE(out.ran);
    ASSERT_EQ(out.tipgrup.size(), 2u);
    for (const auto& r : out.tipgrup) {
        const bool first = r.asig[0] == "X";
        EXPECT_EQ(slotOf(r, first ? "X" : "Y").second, "a") << r.asig[0];
        EXPECT_EQ(slotOf(r, first ? "Z" : "W").second, "b") << r.asig[0];
    }
}

// ------------------------------------------------------------ mended faults

TEST(OrganiserMends, OneTypeInSeveralSlotOrdersSharesItsCells)
{
    // The same type listed in two slot orders: every student must still get
    // X, Y and Z in three connections of their own, in the same cells.
    org::Output out = Course(1, 30)
                          .optional("X", 1, 30, 1, 1, 3)
                          .optional("Y", 1, 30, 1, 1, 3)
                          .optional("Z", 1, 30, 1, 1, 3)
                          .types(1, {"Z", "X", "Y"})
                          .types(2, {"X", "Y", "Z"})
                          .run();
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(out.unplaced, 0);
    ASSERT_EQ(out.tipgrup.size(), 1u);
    EXPECT_EQ(out.tipgrup[0].nalum, 3);
}

TEST(OrganiserMends, ALoneConnectionKeepsItsNumberInARegeneration)
{
    org::Output out = Course(1, 30)
                          .optional("X", 2, 30, 2, 1, 2)
                          .optional("Y", 2, 30, 2, 1, 2)
                          .optional("Z", 2, 30, 2, 1, 2)
                          .placed(1, "A", {{"X", "a", "a"}, {"Y", "a", "b"}})
                          .types(3, {"X", "Z"})
                          .types(2, {"Y", "Z"})
                          .mode(Mode::NoCol)
                          .run();
    ASSERT_TRUE(out.ran);
    bool seen = false;
    for (const auto& r : out.tipgrup) {
        auto x = slotOf(r, "X");
        auto y = slotOf(r, "Y");
        auto z = slotOf(r, "Z");
        if (!x.second.empty() && !y.second.empty()) {
            EXPECT_NE(x.second, y.second);
            seen = true;
        }
        if (!x.second.empty() && !z.second.empty()) {
            EXPECT_NE(x.second, z.second);
        }
        if (!y.second.empty() && !z.second.empty()) {
            EXPECT_NE(y.second, z.second);
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(studentsSaved(out), 6);
}

TEST(OrganiserMends, ARowWithoutAGroupLosesNoStudent)
{
    org::Output out = Course(2, 30)
                          .optional("X", 2, 30, 2, 1, 1)
                          .placed(3, "", {{"X", "a", "a"}})
                          .types(2, {"X"})
                          .mode(Mode::NoCol)
                          .run();
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(studentsSaved(out), 5);
    EXPECT_EQ(out.unplaced, 0);
}

TEST(OrganiserMends, ARegenerationKeepsTheDivisionOfACodeInAnotherCase)
{
    // The placed rows spell TEC "tEC" and their groups M, g and n read beyond
    // the course's two, so all their students are placed anew. The four of
    // "tEC" keep the division and connection their rows gave that subject,
    // which tells the three of M from the one of g when students are moved:
    // with them the four go to b beside the new TEC students (4 and 6); with
    // the entry emptied they all went to a (8 and 2).
    Course c = Course(2, 10)
                   .common("EF")
                   .optional("ELE", 3, 5, 1, 1, 1)
                   .optional("TEC", 2, 10, 2, 1, 1)
                   .placed(3, "M", {{"EF", "", ""}, {"tEC", "a", "b"}})
                   .placed(1, "g", {{"EF", "", ""}, {"tEC", "c", "c"}})
                   .placed(3, "n", {{"EF", "", ""}, {"ELE", "b", "c"}})
                   .types(3, {"EF", "TEC"}, "", true)
                   .tryOptimal()
                   .mode(Mode::NoCol);
    c.input.options.groupAlphabet = org::Alphabet::LowerFirst;
    c.input.options.divisionAlphabet = org::Alphabet::UpperFirst;
    org::Output out = c.run();
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(out.unplaced, 0);
    EXPECT_EQ(studentsPerGroup(out), (std::map<std::string, int>{{"a", 4}, {"b", 6}}));
}

TEST(OrganiserMends, EmptySlotsTakeNoConnectionNumber)
{
    // Types Q (K, L) share Z, types R (M, N) share W, all in one group; P has
    // two counted subjects, so Q and R carry an empty slot among the numbered
    // ones. Z and W get the next free numbers, one after the other.
    org::Output out = Course(1, 30)
                          .optional("X", 1, 30, 1, 1, 1)
                          .optional("Y", 1, 30, 1, 2, 1)
                          .optional("Z", 1, 30, 1, 3, 1)
                          .optional("W", 1, 30, 1, 4, 1)
                          .types(2, {"X", "Y"})
                          .types(1, {"Z"}, "K")
                          .types(1, {"Z"}, "L")
                          .types(1, {"W"}, "M")
                          .types(1, {"W"}, "N")
                          .run();
    ASSERT_TRUE(out.ran);
    std::set<std::string> z, w;
    for (const auto& r : out.tipgrup) {
        if (!slotOf(r, "Z").second.empty())
            z.insert(slotOf(r, "Z").second);
        if (!slotOf(r, "W").second.empty())
            w.insert(slotOf(r, "W").second);
        EXPECT_EQ(r.con[1].empty() && r.asig[1].empty(), r.asig[1].empty());
    }
    EXPECT_EQ(z, (std::set<std::string>{"b"}));
    EXPECT_EQ(w, (std::set<std::string>{"c"}));
}

} // namespace
} // namespace orgtests
