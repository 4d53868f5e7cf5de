// The moves between types and groups: the four moves, the dialog's
// refusals, the same-kind rule, group codes as typed, the new N, and the
// refresh that every move ends with.
#include "logic_fixture.hpp"
#include "grouping/editors.hpp"
#include "grouping/moves.hpp"

namespace tarvel::grouping::test {
namespace {

using Row = std::vector<std::string>;

// The dialog as a test fills it in, with the OK button's test.
struct Dialog {
  bool cancel = false;
  int count = 0;
  std::string group;
  bool okOnNoGroup = true;
  std::vector<std::string> shown;    // messages and questions, in order
  std::vector<MoveRequest> requests;  // how the dialog was set up

  MoveDialog fn() {
    return [this](const MoveRequest& r) {
      requests.push_back(r);
      MoveAnswer a{false, count, group};
      if (cancel) return a;
      a.ok = checkMoveAnswer(
          r, count, group, [this](const std::string& t) { shown.push_back(t); },
          [this](const std::string& t) {
            shown.push_back(t);
            return okOnNoGroup;
          });
      return a;
    };
  }
};

Dialog answer(int count, const std::string& group = "A") {
  Dialog d;
  d.count = count;
  d.group = group;
  return d;
}

FocusedLine item(int n) { return {n, false, {}, {}, {}}; }
FocusedLine heading(int n) { return {n, true, {}, {}, {}}; }

class MovesTest : public TypesFixture {
 protected:
  // Loads the copies and runs the refresh chain, as the screen's opening
  // and first recount leave them.
  void open(const json& tables) {
    build(tables);
    L().LoadWorkingCopies();
    L().RefreshChain();
  }
  int total() {
    int sum = 0;
    for (const char* t : {"tipos2", "tipgrup2"})
      for (const auto& r : rows(t, {"NALUM"})) sum += std::stoi(r[0]);
    return sum;
  }
  // Every subject of the tests is taken by some active student, none by all.
  static json someStudents() {
    return json::array({student("A", false, {"MAT", "LEN"}), student("B", false, {"MAT", "ING"}),
                        student("A", true, {"FRA"})});
  }
  static json someSubjects() {
    json list = json::array();
    for (const char* code : {"MAT", "LEN", "ING", "FRA"}) list.push_back(subject(code, 3));
    return list;
  }
};

TEST_F(MovesTest, SubTypeIntoAGroupMakesItsGroupTypeThenAddsToIt) {
  open({{"alum", someStudents()},
        {"asigcur", someSubjects()},
        {"tipos", {type(1, 5, "A", true, {"MAT", "", "LEN"})}}});
  Dialog d = answer(3);
  EXPECT_TRUE(BAbajoClick(L(), item(1), d.fn()));
  ASSERT_EQ(d.requests.size(), 1u);
  EXPECT_EQ(d.requests[0].caption, "Trasladar SubTipo a Grupo");
  EXPECT_EQ(d.requests[0].offered, 5);
  EXPECT_EQ(d.requests[0].label, rows("tipos2", {"ASIGS"})[0][0]);
  EXPECT_TRUE(d.requests[0].askGroup());

  const std::vector<std::string> fields = {"N", "NALUM", "GRUPO", "TNCG", "TNC", "OPCION", "REPITE",
                                           "ASIG1", "ASIG2", "ASIG3", "DIV1", "CON1", "DIV3", "CON3"};
  EXPECT_EQ(rows("tipos2", {"N", "NALUM"}), (std::vector<Row>{{"1", "2"}}));
  EXPECT_EQ(rows("tipgrup2", fields),
            (std::vector<Row>{{"1", "3", "A", "C1A", "C1", "A", "True", "MAT", "", "LEN", "", "", "", ""}}));
  EXPECT_EQ(L().TipGrupNextN, 1);

  // The same kind into the same group: the row gains, nothing is made.
  Dialog again = answer(2);
  EXPECT_TRUE(BAbajoClick(L(), item(1), again.fn()));
  EXPECT_EQ(rows("tipos2", {"N", "NALUM"}), (std::vector<Row>{{"1", "0"}}));
  EXPECT_EQ(rows("tipgrup2", {"N", "NALUM"}), (std::vector<Row>{{"1", "5"}}));
  EXPECT_EQ(L().TipGrupNextN, 1);
  // The emptied sub-type stays, and is offered nothing.
  Dialog none = answer(1);
  EXPECT_FALSE(BAbajoClick(L(), item(1), none.fn()));
  EXPECT_EQ(none.requests.at(0).offered, 0);
  EXPECT_EQ(none.shown, (std::vector<std::string>{kBadCount}));
}

TEST_F(MovesTest, WholeTypeGivesSubTypeBySubTypeEachToItsOwnKind) {
  // Sub-types 1 and 2 form one type (the OPCION is not shown); 3 is another.
  open({{"alum", someStudents()},
        {"asigcur", someSubjects()},
        {"tipos", {type(1, 4, "A", false, {"MAT", "LEN"}), type(2, 5, "B", false, {"LEN", "MAT"}),
                   type(3, 3, "A", false, {"MAT", "ING"})}},
        {"tipgrup", {placed(1, 1, "A", "A", false, {{"LEN", "", ""}, {"MAT", "", ""}})}}});
  ASSERT_EQ(rows("tipos2", {"ASIGSCU"})[0], rows("tipos2", {"ASIGSCU"})[1]);
  ASSERT_NE(rows("tipos2", {"ASIGSCU"})[0], rows("tipos2", {"ASIGSCU"})[2]);
  Dialog d = answer(7);
  std::vector<int> landed;
  EXPECT_TRUE(BAbajoClick(L(), heading(1), d.fn(), &landed));
  EXPECT_EQ(landed, (std::vector<int>{4, 5}));  // where each sub-type went
  EXPECT_EQ(d.requests.at(0).caption, "Trasladar Tipo a Grupo");
  EXPECT_EQ(d.requests.at(0).offered, 9);
  EXPECT_EQ(d.requests.at(0).label, rows("tipos2", {"ASIGSCU"})[0][0]);
  EXPECT_EQ(rows("tipos2", {"N", "NALUM"}), (std::vector<Row>{{"1", "0"}, {"2", "2"}, {"3", "3"}}));
  // The loaded group type gains the 4 of its kind, not more; the B kind
  // gets a row of its own.
  EXPECT_EQ(rows("tipgrup2", {"N", "NALUM", "OPCION", "GRUPO", "ASIG1", "ASIG2"}),
            (std::vector<Row>{{"4", "5", "A", "A", "LEN", "MAT"}, {"5", "3", "B", "A", "LEN", "MAT"}}));
  EXPECT_EQ(L().TipGrupNextN, 5);
}

TEST_F(MovesTest, GroupBackToTheTypesJoinsTheFirstOfItsKindOrMakesOne) {
  open({{"alum", someStudents()},
        {"asigcur", someSubjects()},
        {"tipos", {type(1, 1, "A", false, {"MAT", "LEN", "ING"}), type(2, 1, "A", false, {"MAT", "LEN"})}},
        {"tipgrup", {placed(1, 3, "A", "A", false, {{"len", "1", "X"}, {"MAT", "2", ""}})}}});
  // Group type 3 (loaded after the two types): {len, MAT} is of the kind
  // of type 2 only.
  Dialog d = answer(1, "");
  std::vector<int> landed;
  EXPECT_TRUE(BArribaClick(L(), item(3), d.fn(), &landed));
  EXPECT_EQ(landed, std::vector<int>{2});
  EXPECT_EQ(d.requests.at(0).caption, "Trasladar grupo->tipos");
  EXPECT_FALSE(d.requests.at(0).askGroup());
  EXPECT_EQ(d.requests.at(0).offered, 3);
  EXPECT_TRUE(d.shown.empty());  // no group is asked for on the way back
  EXPECT_EQ(rows("tipos2", {"N", "NALUM"}), (std::vector<Row>{{"1", "1"}, {"2", "2"}}));
  EXPECT_EQ(rows("tipgrup2", {"N", "NALUM"}), (std::vector<Row>{{"3", "2"}}));
  // All that is left: the group type goes.
  Dialog all = answer(2, "");
  EXPECT_TRUE(BArribaClick(L(), item(3), all.fn()));
  EXPECT_EQ(rows("tipos2", {"N", "NALUM"}), (std::vector<Row>{{"1", "1"}, {"2", "4"}}));
  EXPECT_TRUE(rows("tipgrup2", {"N"}).empty());
}

TEST_F(MovesTest, ANewTypeFromTheWayBackKeepsOnlySubjectsActiveStudentsSpellSo) {
  open({{"alum", someStudents()},
        {"asigcur", someSubjects()},
        {"tipos", {type(1, 1, "A", false, {"MAT", "LEN", "ING"})}},
        {"tipgrup", {placed(1, 2, "A", "A", false, {{"MAT", "1", ""}, {"Len", "1", ""}, {"QUI", "1", ""}})}}});
  Dialog d = answer(1, "");
  std::vector<int> landed;
  EXPECT_TRUE(BArribaClick(L(), item(2), d.fn(), &landed));
  EXPECT_EQ(landed, std::vector<int>{2});  // the new type
  // QUI is taken by nobody and "Len" is not spelt so by any student: both
  // slots stay empty. The N skips 1, which tipos2 holds.
  EXPECT_EQ(rows("tipos2", {"N", "NALUM", "OPCION", "TNC", "ASIG1", "ASIG2", "ASIG3"}),
            (std::vector<Row>{{"1", "1", "A", "C1", "MAT", "LEN", "ING"}, {"2", "1", "A", "C1", "MAT", "", ""}}));
  EXPECT_EQ(L().TipoNextN, 2);
  // The new row has its display strings at once.
  EXPECT_NE(rows("tipos2", {"ASIGS"})[1][0], "");
}

TEST_F(MovesTest, WholeGroupBackDeletesEveryEmptiedGroupType) {
  open({{"alum", someStudents()},
        {"asigcur", someSubjects()},
        {"tipos", {type(1, 0, "A", false, {"MAT", "LEN"}), type(2, 0, "B", false, {"MAT", "ING"})}},
        {"tipgrup", {placed(1, 2, "A", "A", false, {{"MAT", "1", ""}, {"LEN", "1", ""}}),
                     placed(2, 0, "B", "A", false, {{"MAT", "1", ""}, {"LEN", "1", ""}}),
                     placed(3, 3, "A", "B", false, {{"MAT", "1", ""}, {"ING", "1", ""}})}}});
  Dialog d = answer(4, "");
  EXPECT_TRUE(BArribaClick(L(), heading(3), d.fn()));
  EXPECT_EQ(d.requests.at(0).caption, "Trasladar Grupo a Tipos");
  EXPECT_EQ(d.requests.at(0).label, "Grupo: A");
  EXPECT_EQ(d.requests.at(0).offered, 5);
  // Row 3 gave 2 and went; row 5 gave 2 and keeps 1; row 4 of group B was
  // at 0 already and goes too.
  EXPECT_EQ(rows("tipgrup2", {"N", "GRUPO", "NALUM"}), (std::vector<Row>{{"5", "A", "1"}}));
  EXPECT_EQ(rows("tipos2", {"N", "NALUM"}), (std::vector<Row>{{"1", "2"}, {"2", "2"}}));
}

TEST_F(MovesTest, RefusalsChangeNoCount) {
  struct Case {
    const char* name;
    bool up;
    std::optional<FocusedLine> line;
    Dialog dialog;
    std::vector<std::string> shown;
    bool asked;  // the dialog was shown
  };
  Dialog cancel = answer(1);
  cancel.cancel = true;
  Dialog noGroup = answer(1, "");
  noGroup.okOnNoGroup = false;
  const std::vector<std::string> bad = {kBadCount};
  const Case cases[] = {
      {"count 0", false, item(1), answer(0), bad, true},
      {"negative count", false, item(1), answer(-2), bad, true},
      {"more than offered", false, item(1), answer(6), bad, true},
      {"more than the type", false, heading(1), answer(9), bad, true},
      {"no group, then Cancel", false, item(1), noGroup, {kNoGroup}, true},
      {"Cancel", false, item(1), cancel, {}, true},
      {"nothing focused", false, std::nullopt, answer(1), {}, false},
      {"no row with that N", false, item(42), answer(1), {}, false},
      {"back: count 0", true, item(3), answer(0), bad, true},
      {"back: more than offered", true, item(3), answer(3), bad, true},
      {"back: more than the group", true, heading(3), answer(3), bad, true},
      {"back: Cancel", true, heading(3), cancel, {}, true},
      {"back: nothing focused", true, std::nullopt, answer(1), {}, false},
      {"back: a type's N", true, item(1), answer(1), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    open({{"alum", someStudents()},
          {"asigcur", someSubjects()},
          {"tipos", {type(1, 5, "A", false, {"MAT", "LEN"}), type(2, 3, "B", false, {"MAT", "ING"})}},
          {"tipgrup", {placed(1, 2, "A", "A", false, {{"MAT", "", ""}, {"LEN", "", ""}})}}});
    const auto before2 = rows("tipos2", {"N", "NALUM"});
    const auto beforeG = rows("tipgrup2", {"N", "NALUM", "GRUPO"});
    Dialog d = c.dialog;
    EXPECT_FALSE(c.up ? BArribaClick(L(), c.line, d.fn()) : BAbajoClick(L(), c.line, d.fn()));
    EXPECT_EQ(d.shown, c.shown);
    EXPECT_EQ(d.requests.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(rows("tipos2", {"N", "NALUM"}), before2);
    EXPECT_EQ(rows("tipgrup2", {"N", "NALUM", "GRUPO"}), beforeG);
    EXPECT_EQ(L().TipGrupNextN, 3);
  }
}

TEST_F(MovesTest, GroupCodesAreTakenAsTyped) {
  struct Case {
    std::vector<std::string> typed;
    std::vector<Row> placedRows;  // GRUPO, TNCG, NALUM
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      // OK on "No se ha especificado grupo": the group with the empty code.
      {{""}, {{"", "C1", "1"}}, {kNoGroup}},
      {{"a", "A", "a"}, {{"a", "C1a", "2"}, {"A", "C1A", "1"}}, {}},
      // Two characters stored whole; a third is never typed.
      {{"ABC", "AB"}, {{"AB", "C1AB", "2"}}, {}},
      // A trailing blank makes another group, which the table then stores
      // without it.
      {{"A", "A "}, {{"A", "C1A", "1"}, {"A", "C1A", "1"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.front());
    TearDown();
    SetUp();
    open({{"alum", someStudents()}, {"asigcur", someSubjects()}, {"tipos", {type(1, 9, "A", false, {"MAT"})}}});
    std::vector<std::string> shown;
    for (const std::string& g : c.typed) {
      Dialog d = answer(1, g);
      EXPECT_TRUE(BAbajoClick(L(), item(1), d.fn()));
      shown.insert(shown.end(), d.shown.begin(), d.shown.end());
    }
    EXPECT_EQ(rows("tipgrup2", {"GRUPO", "TNCG", "NALUM"}), c.placedRows);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(SameKind, OptionRepeatAndSubjects) {
  struct Case {
    KindOf source, candidate;
    bool same;
  };
  const Case cases[] = {
      {{"A", false, {"MAT", "LEN"}}, {"A", false, {"LEN", "MAT"}}, true},
      {{"A", false, {"mat"}}, {"A", false, {"MAT"}}, true},
      {{"", true, {}}, {"", true, {}}, true},
      {{"a", false, {"MAT"}}, {"A", false, {"MAT"}}, false},
      {{"A", false, {"MAT"}}, {"", false, {"MAT"}}, false},
      {{"A", true, {"MAT"}}, {"A", false, {"MAT"}}, false},
      {{"A", false, {"MAT"}}, {"A", false, {"MAT", "LEN"}}, false},
      {{"A", false, {"MAT", "ING"}}, {"A", false, {"MAT", "LEN"}}, false},
      // Duplicates count: every code of the source occurs in the candidate.
      {{"A", false, {"MAT", "MAT"}}, {"A", false, {"MAT", "LEN"}}, true},
      {{"A", false, {"MAT", "LEN"}}, {"A", false, {"MAT", "MAT"}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameKind(c.source, c.candidate), c.same);
}

TEST_F(MovesTest, EveryMoveEndsWithTheRefreshEvenWhenNothingMoves) {
  // The copies are loaded but nothing has been assigned or filled yet.
  build({{"alum", someStudents()},
         {"asigcur", someSubjects()},
         {"tipgrup", {placed(1, 1, "G", "A", false, {{"MAT", "1", "X"}, {"LEN", "2", ""}})}}});
  L().LoadWorkingCopies();
  L().SelectedGroup = "G";
  Dialog cancel = answer(1);
  cancel.cancel = true;
  EXPECT_FALSE(BAbajoClick(L(), std::nullopt, cancel.fn()));
  EXPECT_EQ(rows("alum", {"GRUPO", "DIV1", "DIV2"})[0], (Row{"G", "1", "2"}));
  EXPECT_EQ(rows("conex", {"CON", "ASIGDIV"}), (std::vector<Row>{{"X", "MAT .1"}, {"", "LEN .2"}}));
  EXPECT_EQ(L().SGTipGrup.cell(1, 1), "1");

  addRows("alum", student("A", false, {"MAT", "LEN"}));
  EXPECT_FALSE(BArribaClick(L(), item(99), cancel.fn()));
  EXPECT_EQ(rows("alum", {"GRUPO"}).back(), Row{""});  // no room left for him
  EXPECT_EQ(total(), 1);
}

TEST_F(MovesTest, OneChangeOfAGridEditor) {
  open({{"tipos", {type(1, 5, "A", false, {"MAT"}), type(2, 1, "B", false, {"LEN"})}},
        {"tipgrup", {placed(1, 2, "A", "A", false, {{"MAT", "", ""}})}}});
  // Text is cut to the field and stored without trailing blanks; a
  // leading blank stays (conex is what trims connection codes).
  EXPECT_TRUE(EditWorkingRow(L(), "tipgrup2", 3, {{"DIV1", std::string("12")}, {"CON1", std::string(" XY ")}}));
  EXPECT_EQ(rows("tipgrup2", {"DIV1", "CON1", "NALUM"}), (std::vector<Row>{{"1", " XY", "2"}}));
  EXPECT_TRUE(EditWorkingRow(L(), "tipos2", 2, {{"NALUM", 7.0}, {"REPITE", true}, {"ASIG2", std::string("ing")}}));
  EXPECT_EQ(rows("tipos2", {"N", "NALUM", "REPITE", "ASIG1", "ASIG2"}),
            (std::vector<Row>{{"1", "5", "False", "MAT", ""}, {"2", "7", "True", "LEN", "ing"}}));
  EXPECT_TRUE(EditWorkingRow(L(), "tipos2", 2, {{"ASIG2", std::monostate{}}}));
  EXPECT_EQ(rows("tipos2", {"ASIG2"})[1], Row{""});
  // No row with that N: nothing changes.
  EXPECT_FALSE(EditWorkingRow(L(), "tipos2", 3, {{"NALUM", 1.0}}));
  EXPECT_THROW(EditWorkingRow(L(), "tipos2", 1, {{"NOPE", 1.0}}), dbase::DbError);
  EXPECT_EQ(rows("tipos2", {"NALUM"}), (std::vector<Row>{{"5"}, {"7"}}));
}

}  // namespace
}  // namespace tarvel::grouping::test
