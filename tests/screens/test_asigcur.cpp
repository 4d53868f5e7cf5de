// The subjects of the course: the rebuild of the course's subject list from
// its students, the three views, the G columns by the course's NGRUP, the
// option block copies, new lines, long codes and the closing defaults.
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include "platform/data_grid.hpp"
#include "platform/grid_header.hpp"
#include "screens/asigcur.hpp"
#include "screens_fixture.hpp"
#include "../platform/typing.hpp"

namespace tarvel::screens::test {
namespace {

using app::test::AppTest;

// Fixture for the subjects screen. Every test starts from a data folder named "d" that holds the
// single course MESO1. That folder is open and MESO1 is chosen, so the screen's rows belong to
// MESO1 unless a test adds rows for other courses.
class AsigCurTest : public AppTest {
 protected:
  // The folder has to be open before the course can be chosen. Tests that need a fresh start call
  // TearDown and SetUp again.
  void SetUp() override {
    AppTest::SetUp();
    folder_ = makeDataFolder("d", {{1, "A", "M", "ESO", "1", "MESO1"}});
    openFolder(folder_);
    chooseCourse("MESO1");
  }

  // Students and subjects go into the database before the menu action fires, so they are already
  // there when the screen rebuilds its list. If the step screen is not a TAsigCurForm, the
  // expectation fails and null is returned.
  TAsigCurForm* open(const std::vector<Student>& students, const std::vector<Subject>& subjects) {
    addStudents(w().Database, students);
    addSubjects(w().Database, subjects);
    w().MIAsiCur->trigger();
    auto* screen = qobject_cast<TAsigCurForm*>(w().stepScreen());
    EXPECT_NE(screen, nullptr);
    return screen;
  }

  // Edits the first row of the cursos table. With the fixture's one course, that row is MESO1.
  void setGroups(int ngrup) {
    dbase::Table c(&w().Database);
    c.setTableName("cursos");
    c.open();
    c.first();
    c.edit();
    c.field("NGRUP").setInteger(ngrup);
    c.post();
  }

  // The rows of asigcur as "TNC:ASIG:TIPO:N", sorted.
  std::vector<std::string> subjects() {
    // Sorting makes the comparison independent of the order in which the table keeps its rows.
    auto rows = onDisk(folder_, "asigcur", {"TNC", "ASIG", "TIPO", "N"});
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Gives the grid the input focus in its active window, as a click would.
  static void focusGrid(TAsigCurForm* s, ui::DataGrid* g) {
    // Making the screen the active window first lets setFocus give the grid keyboard focus.
    // processEvents delivers the focus events before the test sends any keys. After this call the
    // menus' current table is the grid's table, as the recovery test asserts.
    QApplication::setActiveWindow(s);
    g->setFocus();
    QApplication::processEvents();
  }

  // Path of the current data folder. RebuildFromTheStudents replaces it for each case, and
  // subjects() and onDisk read whatever it holds at that moment.
  std::string folder_;
};

// Each case rebuilds the course from nothing and compares the whole asigcur table. TIPO 1, 2 and 3
// are the kinds of the optional, common and unused grids, as the new-lines test shows.
TEST_F(AsigCurTest, RebuildFromTheStudents) {
  struct Case {
    const char* name;
    std::vector<Student> students;
    std::vector<Subject> subjects;
    std::vector<std::string> expected;
  };
  // First case traced: MAT is taken by both live students, so it is common (2) and keeps N 1. ING
  // and FRA are each taken by one student, so they are optional (1) and numbered 1 and 2 in code
  // order. Nobody takes REL, so it becomes unused (3) and keeps N 2. LAT belongs only to S3, whose
  // "T" annuls it, so it gets no row. In the last case, TBACH1's empty and blank codes vanish
  // while FIS keeps 1:6, and MAT is appended as 10, one past the 9 of the dropped empty-coded
  // MESO1 row.
  const std::vector<Case> cases = {
      {"optional, common and unused; an annulled student's subject gets no row",
       {{"S1", "MESO1", {"MAT", "ING"}}, {"S2", "MESO1", {"MAT", "FRA"}},
        {"S3", "MESO1", {"LAT"}, "T"}},
       {{"MESO1", "MAT", 1}, {"MESO1", "REL", 2}},
       {"MESO1:FRA:1:1", "MESO1:ING:1:2", "MESO1:MAT:2:1", "MESO1:REL:3:2"}},
      {"common subjects that drop out one after the other",
       {{"S1", "MESO1", {"A", "B", "C"}}, {"S2", "MESO1", {"C"}}},
       {},
       {"MESO1:A:1:1", "MESO1:B:1:2", "MESO1:C:2:3"}},
      {"a course without students: every subject optional, numbered by code",
       {{"X", "TBACH1", {"MAT"}}},
       {{"MESO1", "ZZ", 9, 2}, {"MESO1", "AA", 4, 3}, {"MESO1", "MM", 1, 1}},
       {"MESO1:AA:1:1", "MESO1:MM:1:2", "MESO1:ZZ:1:3"}},
      {"every student annulled: no common list, every subject unused",
       {{"S1", "MESO1", {"MAT"}, "T"}, {"S2", "MESO1", {"ING"}, "T"}},
       {{"MESO1", "MAT", 3, 1}, {"MESO1", "REL", 5, 2}},
       {"MESO1:MAT:3:3", "MESO1:REL:3:5"}},
      {"letter case: the lists ignore it, the slots and the table search do not",
       {{"S1", "MESO1", {"Mat", "ING"}}, {"S2", "MESO1", {"MAT", "ing"}}},
       {{"MESO1", "MAT", 1}},
       // "Mat" is not found as "MAT" and gets a row; common: none exactly in
       // both. The code order puts "Mat" before "MAT".
       {"MESO1:ING:1:1", "MESO1:MAT:1:3", "MESO1:Mat:1:2"}},
      {"empty codes go from every course; other courses are otherwise untouched",
       {{"S1", "MESO1", {"MAT"}}},
       {{"TBACH1", "", 4, 1}, {"TBACH1", "  ", 5, 1}, {"TBACH1", "FIS", 6, 1}, {"MESO1", "", 9}},
       {"MESO1:MAT:2:10", "TBACH1:FIS:1:6"}},
  };
  // Each case gets its own folder, r0, r1 and so on, so no case reads another case's files.
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old main window is destroyed before the new one is built, so two never exist at once.
    // Each case then reopens the folder and chooses MESO1 again, as SetUp does.
    main_.reset();
    main_ = std::make_unique<app::TControlaForm>();
    folder_ = makeDataFolder("r" + std::to_string(i++), {{1, "A", "M", "ESO", "1", "MESO1"}});
    openFolder(folder_);
    chooseCourse("MESO1");
    open(c.students, c.subjects);
    EXPECT_EQ(subjects(), c.expected);
    // A rebuild that succeeds shows no message box.
    EXPECT_TRUE(shownTexts().isEmpty());
  }
}

// MAT is in both students' lists, so it stays common with N 7. S1 alone takes ZZZ, so it becomes
// the one optional row, numbered 8: one past MESO1's highest N of 7. TBACH1's 40 plays no part.
// Nobody takes OLD, so it lands in the unused view.
TEST_F(AsigCurTest, AppendedSubjectsNumberOnFromTheCoursesHighestN) {
  TAsigCurForm* s = open({{"S1", "MESO1", {"MAT", "ZZZ"}}, {"S2", "MESO1", {"MAT"}}},
                         {{"MESO1", "MAT", 7}, {"MESO1", "OLD", 3}, {"TBACH1", "X", 40}});
  EXPECT_EQ(NextSubjectN, 8);  // ZZZ took 8
  dbase::Table& opt = s->TAsigCurOpt();
  ASSERT_EQ(opt.recordCount(), 1);
  EXPECT_EQ(opt.field("ASIG").asString(), "ZZZ");
  // A newly appended optional row starts with zero hours, CUENTA and MOSTRAR ticked, and no NDIV.
  EXPECT_EQ(opt.field("HORAS").asFloat(), 0.0);
  EXPECT_TRUE(opt.field("CUENTA").asBoolean());
  EXPECT_TRUE(opt.field("MOSTRAR").asBoolean());
  EXPECT_TRUE(opt.field("NDIV").isNull());
  EXPECT_EQ(shown(s->TAsigCurCom(), {"ASIG"}), std::vector<std::string>{"MAT"});
  EXPECT_EQ(shown(s->TAsigCurNoUs(), {"ASIG"}), std::vector<std::string>{"OLD"});
}

TEST_F(AsigCurTest, ViewsColumnsAndLook) {
  TAsigCurForm* s = open({{"S1", "MESO1", {"MAT", "ING"}}, {"S2", "MESO1", {"MAT", "FRA"}}}, {});
  EXPECT_EQ(s->windowTitle(), QString::fromStdString("Asignaturas de [" + folder_ + "] MESO1"));
  EXPECT_EQ(s->helpContext(), 2005);
  // With MAT common, the optional view holds FRA and ING, numbered 1 and 2 in code order.
  EXPECT_EQ(shown(s->TAsigCurOpt(), {"N", "ASIG"}), (std::vector<std::string>{"1:FRA", "2:ING"}));
  const auto& opt = s->DBGridAsigCurOpt()->columns();
  // Nine plain columns are followed by the thirty group limits NMAXAL1 to NMAXAL30, which gives 39
  // columns with NMAXAL30 at index 38.
  ASSERT_EQ(opt.size(), 39u);
  const char* fields[] = {"N", "ASIG", "HORAS", "CUENTA", "NDIV", "MAXALUM", "NPROF", "BLOPT",
                          "NASALUM"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(opt[std::size_t(i)].field, fields[i]);
  EXPECT_TRUE(opt[3].checkBox);
  // A "~" in a title splits it into header lines, as the courses test reads titles.
  EXPECT_EQ(opt[3].title, "Tener en~ cuenta al~ calcular tipos ");
  EXPECT_EQ(opt[38].field, "NMAXAL30");
  EXPECT_EQ(opt[38].family, "Número máximo de alumnos");
  // The common and unused views show only the code and the hours.
  for (ui::DataGrid* g : {s->DBGridAsigCurCom(), s->DBGridAsigCurNoUs()}) {
    ASSERT_EQ(g->columns().size(), 2u);
    EXPECT_EQ(g->columns()[0].field, "ASIG");
    EXPECT_EQ(g->columns()[1].field, "HORAS");
  }
  EXPECT_EQ(s->SplitNomAsg()->position(), 606);
  EXPECT_EQ(s->SplitVert()->position(), 269);
}

TEST_F(AsigCurTest, GroupColumnsFollowTheCoursesGroupsAndStayThreeCharactersWide) {
  int width = -1;  // of a G column when all thirty show
  // 30 comes first so that the width is measured while every G column shows. 0 comes last and
  // hides them all.
  for (int ngrup : {30, 4, 1, 2, 0}) {
    SCOPED_TRACE(ngrup);
    setGroups(ngrup);
    // The screen is reopened and activated after each change of NGRUP. processEvents lets the grid
    // settle before hidden states and widths are read.
    w().MIAsiCur->trigger();
    auto* s = qobject_cast<TAsigCurForm*>(w().stepScreen());
    ASSERT_NE(s, nullptr);
    s->FormActivate();
    QApplication::processEvents();
    EXPECT_EQ(CourseGroupCount, ngrup);
    ui::DataGrid* g = s->DBGridAsigCurOpt();
    for (int k = 1; k <= 30; ++k) {
      const int c = g->columnOf("NMAXAL" + std::to_string(k));
      // Columns past the group count are hidden; with NGRUP 4, for example, NMAXAL5 to NMAXAL30
      // are hidden. Each column that shows must match the width measured first.
      EXPECT_EQ(g->isColumnHidden(c), k > ngrup) << k;
      if (k > ngrup) continue;
      if (width < 0) width = g->columnWidth(c);
      EXPECT_EQ(g->columnWidth(c), width) << k;
    }
    // Few columns still show their common title whole.
    if (ngrup > 0) EXPECT_TRUE(g->header()->familyTitleWhole(g->columnOf("NMAXAL1")));
  }
  // As wide as the other column of three characters.
  ui::DataGrid* g = qobject_cast<TAsigCurForm*>(w().stepScreen())->DBGridAsigCurOpt();
  EXPECT_EQ(width, g->columnWidth(g->columnOf("N")));
}

TEST_F(AsigCurTest, CuentaAndNasalumGoThroughTheOptionBlock) {
  // The fifth value of each subject is its option block, BLOPT. A, B and E share block 2, D is
  // alone in block 3, and C has block 0. No subject is in both students' lists, so all five are
  // optional, in rows A to E. A change to B's CUENTA or NASALUM is copied to A and E but not to D.
  TAsigCurForm* s = open({{"S1", "MESO1", {"A", "B", "C", "D"}}, {"S2", "MESO1", {"E"}}},
                         {{"MESO1", "A", 0, 0, 2}, {"MESO1", "B", 0, 0, 2}, {"MESO1", "C", 0, 0, 0},
                          {"MESO1", "D", 0, 0, 3}, {"MESO1", "E", 0, 0, 2}});
  ui::DataGrid* g = s->DBGridAsigCurOpt();
  auto* model = g->gridModel();
  // Row 1 is B (block 2): untick CUENTA, then set NASALUM.
  model->setData(model->index(1, g->columnOf("CUENTA")), Qt::Unchecked, Qt::CheckStateRole);
  // Copying to the block mates must not move the cursor off B, either before or after the post.
  EXPECT_EQ(s->TAsigCurOpt().rowIndex(), 1);
  model->setData(model->index(1, g->columnOf("NASALUM")), QStringLiteral("2"), Qt::EditRole);
  s->TAsigCurOpt().post();
  EXPECT_EQ(s->TAsigCurOpt().rowIndex(), 1);
  // C (block 0) changes alone.
  model->setData(model->index(2, g->columnOf("CUENTA")), Qt::Unchecked, Qt::CheckStateRole);
  s->TAsigCurOpt().post();
  EXPECT_EQ(shown(s->TAsigCurOpt(), {"ASIG", "CUENTA", "NASALUM"}),
            (std::vector<std::string>{"A:False:2", "B:False:2", "C:False:", "D::",
                                      "E:False:2"}));
  EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(AsigCurTest, RefusedPostOfTheEditedLineCopiesNothingAndKeepsTheEdit) {
  // A and B share block 2 and C is common, so B is the only row that could receive a copy of A's
  // NASALUM.
  TAsigCurForm* s = open({{"S1", "MESO1", {"A", "B"}}, {"S2", "MESO1", {"C"}}},
                         {{"MESO1", "A", 0, 0, 2}, {"MESO1", "B", 0, 0, 2}});
  dbase::Table& t = s->TAsigCurOpt();
  // Every post of the optional table now throws, so the edit made through the grid cannot be
  // stored.
  t.beforePost = [](dbase::Table&) { throw dbase::DbError("Fila rechazada"); };
  ui::DataGrid* g = s->DBGridAsigCurOpt();
  g->gridModel()->setData(g->gridModel()->index(0, g->columnOf("NASALUM")), QStringLiteral("3"),
                          Qt::EditRole);
  EXPECT_EQ(shownTexts(), QStringList{"Fila rechazada"});
  // The refused line stays in edit with the typed 3, and the error text is the one message shown.
  EXPECT_EQ(t.state(), dbase::Table::State::Edit);
  EXPECT_EQ(t.field("NASALUM").asInteger(), 3);
  t.beforePost = nullptr;
  t.cancel();
  // After the cancel no row holds a NASALUM, so the copy to B never ran.
  EXPECT_EQ(shown(t, {"ASIG", "NASALUM"}), (std::vector<std::string>{"A:", "B:", "C:"}));
}

TEST_F(AsigCurTest, NewLinesTakeTheNextSubjectNAndTheirGridsKind) {
  TAsigCurForm* s = open({{"S1", "MESO1", {"MAT", "ING"}}, {"S2", "MESO1", {"MAT"}}},
                         {{"MESO1", "REL", 5}});
  // MAT was appended as 6, ING as 7.
  ASSERT_EQ(NextSubjectN, 7);
  // Counting on from 7, the new lines of the optional, common and unused grids take 8, 9 and 10 in
  // turn, with TIPO 1, 2 and 3.
  int expectedN = 8;
  for (auto [grid, kind] : {std::pair{s->DBGridAsigCurOpt(), 1}, {s->DBGridAsigCurCom(), 2},
                            {s->DBGridAsigCurNoUs(), 3}}) {
    SCOPED_TRACE(kind);
    // SavedN is what the courses screen's new lines take. Setting it to 99 here shows that this
    // screen does not read it.
    w().SavedN = 99;  // not used here
    grid->insertRow();
    dbase::Table& t = *grid->table();
    EXPECT_EQ(t.field("N").asInteger(), expectedN++);
    EXPECT_EQ(t.field("TIPO").asInteger(), kind);
    EXPECT_EQ(t.field("TNC").asString(), "MESO1");
    EXPECT_TRUE(t.field("MOSTRAR").asBoolean());
    // Each line gets its own code before it is posted, so the three inserted rows differ.
    t.field("ASIG").setString("N" + std::to_string(kind));
    t.post();
  }
}

TEST_F(AsigCurTest, CodeLongerThanTheColumnIsRefused) {
  // MAT is common, so ING is the only optional row. Row 0, column 1 is its ASIG cell.
  TAsigCurForm* s = open({{"S1", "MESO1", {"MAT", "ING"}}, {"S2", "MESO1", {"MAT"}}}, {});
  ui::DataGrid* g = s->DBGridAsigCurOpt();
  auto* model = g->gridModel();
  // The code column holds 4 characters, so the six of INGLES are refused. The message names both
  // the text and the limit.
  EXPECT_FALSE(model->setData(model->index(0, 1), QStringLiteral("INGLES"), Qt::EditRole));
  ASSERT_EQ(shownTexts().size(), 1);
  EXPECT_EQ(shownTexts().front(),
            "El código de asignatura «INGLES» es demasiado largo: admite 4 caracteres");
  // Four characters followed by trailing blanks are accepted, and the blanks are gone once the row
  // is posted.
  EXPECT_TRUE(model->setData(model->index(0, 1), QStringLiteral("INGL  "), Qt::EditRole));
  s->TAsigCurOpt().post();
  EXPECT_EQ(shown(s->TAsigCurOpt(), {"ASIG"}), std::vector<std::string>{"INGL"});
}

TEST_F(AsigCurTest, LeavingGivesCommonAndUnusedSubjectsTheCoursesGroups) {
  // MESO1 gets three groups. MAT will be common, REL unused and ING optional.
  setGroups(3);
  TAsigCurForm* s = open({{"S1", "MESO1", {"MAT", "ING"}}, {"S2", "MESO1", {"MAT"}}},
                         {{"MESO1", "REL", 5}});
  s->FormActivate();
  dbase::Table& com = s->TAsigCurCom();
  com.edit();
  com.field("NDIV").setInteger(7);
  com.field("MAXALUM").setInteger(30);
  com.post();
  w().BAnterior->click();
  EXPECT_EQ(w().Step, 3);
  // On leaving, the common MAT and the unused REL get NDIV 3 from the course's groups, MAXALUM 0
  // and NPROF 3, so the 7 and 30 set above are lost. The optional ING keeps its empty values.
  auto rows = onDisk(folder_, "asigcur", {"ASIG", "NDIV", "MAXALUM", "NPROF"}, "ASIG");
  EXPECT_EQ(rows, (std::vector<std::string>{"ING:::", "MAT:3:0:3", "REL:3:0:3"}));
}

// A deleted optional subject of an option block comes back whole into any of
// the three grids: its group limits with it, no message, and the block copy
// of the optional grid run on the whole line.
TEST_F(AsigCurTest, RecoveringASubjectOfABlockBringsItBackWhole) {
  // One case per grid that takes the recovery. otherNasalum is what B holds at the end: the
  // optional grid copies A's 1 back onto B, while the other two leave B's 3.
  struct Case {
    const char* grid;
    std::string otherNasalum;  // what the block mate holds afterwards
  };
  const Case cases[] = {{"optional", "1"}, {"common", "3"}, {"unused", "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid);
    // Each case starts over from a fresh fixture, because the previous case deleted and recovered
    // A.
    TearDown();
    SetUp();
    TAsigCurForm* s = open({{"S1", "MESO1", {"A", "B", "C"}}, {"S2", "MESO1", {"C"}}},
                           {{"MESO1", "A", 0, 0, 2}, {"MESO1", "B", 0, 0, 2}, {"MESO1", "Z", 0, 0, 0}});
    dbase::Table& opt = s->TAsigCurOpt();
    // A holds the limits 25 and 20 of groups 1 and 2 and takes one subject
    // of its block; B, its block mate, will hold 3 when A comes back.
    opt.first();
    ASSERT_EQ(opt.field("ASIG").asString(), "A");
    opt.edit();
    opt.field("NMAXAL1").setInteger(25);
    opt.field("NMAXAL2").setInteger(20);
    opt.field("NDIV").setInteger(2);
    opt.post();
    opt.edit();
    opt.field("NASALUM").setInteger(1);
    // B will end with A's NASALUM but with none of A's limits or NDIV, as the expected rows show.
    opt.post();

    ui::DataGrid* optGrid = s->DBGridAsigCurOpt();
    focusGrid(s, optGrid);
    optGrid->setCurrentIndex(optGrid->gridModel()->index(0, optGrid->columnOf("ASIG")));
    // Ctrl+S on A's code deletes A. The optional view keeps only B, which holds the 1 copied from
    // A through the block.
    QTest::keyClick(optGrid, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(shown(opt, {"ASIG", "NASALUM"}), (std::vector<std::string>{"B:1"}));
    opt.edit();
    opt.field("NASALUM").setInteger(3);
    opt.post();

    ui::DataGrid* target = std::string(c.grid) == "optional" ? optGrid
                           : std::string(c.grid) == "common" ? s->DBGridAsigCurCom()
                                                             : s->DBGridAsigCurNoUs();
    focusGrid(s, target);
    // The focused grid's table must be the current table before Ctrl+R is pressed.
    ASSERT_EQ(w().CurTable, target->table());
    QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier);

    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join("|").toStdString();
    EXPECT_EQ(onDisk(folder_, "asigcur", {"ASIG", "TIPO", "BLOPT", "NDIV", "NASALUM", "NMAXAL1", "NMAXAL2"}, "ASIG"),
              (std::vector<std::string>{"A:1:2:2:1:25:20", "B:1:2::" + c.otherNasalum + "::",
                                        "C:2:::::", "Z:3:0::::"}));
    // The optional grid, whichever grid took the line, shows it back with
    // its limits.
    auto* model = optGrid->gridModel();
    // The two rows are A and B.
    ASSERT_EQ(model->rowCount(), 2);
    int row = 0;
    while (row < model->rowCount() && model->index(row, optGrid->columnOf("ASIG")).data().toString() != "A") ++row;
    ASSERT_LT(row, model->rowCount());
    EXPECT_EQ(model->index(row, optGrid->columnOf("NMAXAL1")).data().toString(), "25");
  }
}

// Ticking "Tener en cuenta" on a line just inserted keeps the cursor on it,
// inside an option block or outside one.
TEST_F(AsigCurTest, TickingCuentaOnANewLineKeepsTheCursorOnIt) {
  // Block 0 puts the new line outside any block. Block 2 places it beside A and B, which share
  // that block.
  for (const char* block : {"0", "2"}) {
    SCOPED_TRACE(block);
    TearDown();
    SetUp();
    TAsigCurForm* s = open({{"S1", "MESO1", {"A", "B", "C"}}, {"S2", "MESO1", {"C"}}},
                           {{"MESO1", "A", 0, 0, 2}, {"MESO1", "B", 0, 0, 2}});
    ui::DataGrid* g = s->DBGridAsigCurOpt();
    focusGrid(s, g);
    g->setCurrentIndex(g->gridModel()->index(0, g->columnOf("ASIG")));
    // Insert on the first row opens a new line in insert state.
    QTest::keyClick(g, Qt::Key_Insert);
    ASSERT_EQ(s->TAsigCurOpt().state(), dbase::Table::State::Insert);
    // The first key opens the cell's editor, which takes the rest.
    auto type = [&](const char* field, const QString& text) {
      g->setCurrentIndex(g->gridModel()->index(g->currentIndex().row(), g->columnOf(field)));
      QTest::keyClicks(g, text.left(1));
      QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    type("ASIG", "NUE");
    type("BLOPT", block);
    g->setCurrentIndex(g->gridModel()->index(g->currentIndex().row(), g->columnOf("CUENTA")));
    // Space ticks the check box of the current CUENTA cell.
    QTest::keyClick(g, Qt::Key_Space);
    QApplication::processEvents();
    dbase::Table& t = s->TAsigCurOpt();
    EXPECT_EQ(t.field("ASIG").asString(), "NUE");
    // After the tick, the grid's current row must still be the one showing NUE.
    EXPECT_EQ(g->gridModel()->index(g->currentIndex().row(), g->columnOf("ASIG")).data().toString(), "NUE");
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join("|").toStdString();
  }
}

// Typed as a user types into the optional subjects: "MUS", Tab, "2" leaves
// MUS in the code and 2 in the hours, and keys typed right after a click on
// the current cell go into it.
TEST_F(AsigCurTest, TypingTabAndClicksInTheOptionalSubjects) {
  // MAT is common, so the optional rows are FRA (row 0) and ING (row 1).
  TAsigCurForm* s = open({{"S1", "MESO1", {"MAT", "FRA"}}, {"S2", "MESO1", {"MAT", "ING"}}}, {});
  ui::DataGrid* g = s->DBGridAsigCurOpt();
  auto* model = g->gridModel();
  focusGrid(s, g);
  auto at = [&](int row, const char* field) { return model->index(row, g->columnOf(field)); };
  g->setCurrentIndex(at(0, "ASIG"));
  // Tab moves from the code to the hours column, and the final newline commits the 2, after FRA's
  // code has become MUS.
  tarvel::test::typeKeys("MUS\t2\n");
  EXPECT_EQ(at(0, "ASIG").data().toString(), "MUS");
  EXPECT_EQ(at(0, "HORAS").data().toString(), "2");
  // Each delay sets a different gap between the click and the typed digit, delay/50, which gives
  // 1, 3 and 5 in ING's NDIV. The last one, 5, is what reaches disk.
  for (int delay : {50, 150, 250}) {
    SCOPED_TRACE(delay);
    const QModelIndex cell = at(1, "NDIV");
    g->setCurrentIndex(cell);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
    QTest::qWait(delay);
    tarvel::test::typeKeys(QString::number(delay / 50) + "\n");
    EXPECT_EQ(cell.data().toString(), QString::number(delay / 50));
  }
  w().BAnterior->click();
  const auto rows = onDisk(folder_, "asigcur", {"ASIG", "HORAS", "NDIV"}, "ASIG");
  // MUS has an empty NDIV, since only row 1 was typed into.
  EXPECT_NE(std::find(rows.begin(), rows.end(), "MUS:2:"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "ING:0:5"), rows.end());
  EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join("|").toStdString();
}

// After typing across the group columns the grid stands scrolled right;
// Home brings the code column back where it was, and a click there lands on
// the code, not on the check box that stood there meanwhile.
TEST_F(AsigCurTest, HomeAfterTheGroupColumnsBringsTheCodeBack) {
  // Fourteen groups make the optional grid wider than the 760-pixel-wide window, so typing across
  // the G columns scrolls it.
  setGroups(14);
  TAsigCurForm* s = open({{"S1", "MESO1", {"MAT", "FRA", "REL"}}, {"S2", "MESO1", {"MAT", "VAL"}}},
                         {{"MESO1", "REL", 0, 0, 1}, {"MESO1", "VAL", 0, 0, 1}});
  s->FormActivate();
  s->resize(760, 500);
  ui::DataGrid* g = s->DBGridAsigCurOpt();
  auto* model = g->gridModel();
  focusGrid(s, g);
  auto at = [&](int row, const char* field) { return model->index(row, g->columnOf(field)); };
  // The code cell's screen point is taken before any scrolling and reused for the click at the
  // end.
  const QPoint code = g->visualRect(at(2, "ASIG")).center();
  ASSERT_EQ(g->columnAt(code.x()), g->columnOf("ASIG"));
  g->setCurrentIndex(at(1, "NMAXAL1"));
  // REL is row 1. The thirteen "9" and Enter pairs start at NMAXAL1 and end with a 9 in NMAXAL13.
  for (int k = 1; k <= 13; ++k) tarvel::test::typeKeys("9\n", 20);
  ASSERT_GT(g->horizontalScrollBar()->value(), 0);
  tarvel::test::stroke(Qt::Key_Home);
  // Home goes back to the first column, N.
  EXPECT_EQ(g->currentIndex().column(), g->columnOf("N"));
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, code);
  EXPECT_EQ(g->currentIndex(), at(2, "ASIG"));
  // Only NMAXAL13 is checked: REL holds 9 there, while FRA and VAL hold nothing.
  EXPECT_EQ(shown(s->TAsigCurOpt(), {"ASIG", "CUENTA", "NMAXAL13"}),
            (std::vector<std::string>{"FRA:True:", "REL::9", "VAL::"}));
}

}  // namespace
}  // namespace tarvel::screens::test
