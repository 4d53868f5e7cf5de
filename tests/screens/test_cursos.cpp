// The courses screen: renumbering at opening, the course key, the window
// title, the columns, and the choice of the course on leaving.
#include <QAction>
#include <QScrollBar>
#include <QTest>

#include "fixture.hpp"
#include "platform/data_grid.hpp"
#include "platform/grid_header.hpp"
#include "screens/cursos.hpp"

namespace tarvel::screens::test {
namespace {

using app::test::AppTest;
using app::test::Course;

// Fixture whose tests each build their own folder of courses and open the courses screen from its
// menu item.
class CursosTest : public AppTest {
 protected:
  // If the step screen is not the courses form, the expectation fails and null is returned.
  TCursosForm* openCourses(const std::vector<Course>& courses) {
    openFolder(makeDataFolder("d", courses));
    w().MISelecCurso->trigger();
    auto* screen = qobject_cast<TCursosForm*>(w().stepScreen());
    EXPECT_NE(screen, nullptr);
    return screen;
  }

  // Rows as "N:ABREV:TNC" in the order the screen shows them.
  static QStringList rows(dbase::Table& t) {
    QStringList out;
    // Walks the table from first to last. The cursor is returned to the first row afterwards, so
    // the caller's table starts at the top again.
    for (t.first(); !t.eof(); t.next())
      out << QString::fromStdString(t.field("N").asString() + ":" + t.field("ABREV").asString() +
                                    ":" + t.field("TNC").asString());
    t.first();
    return out;
  }
};

TEST_F(CursosTest, OpeningRenumbersInAbbreviationOrderAndSetsTheKey) {
  // The N values 7, 3, 3 and 0 are replaced by 1 to 4 in ABREV order. Each TNC is rebuilt from
  // TURNO, NIVEL and CURSO: M, ESO and 2 give MESO2 in place of "viejo", and N, FP and 10 give
  // NFP10.
  TCursosForm* s = openCourses({{7, "B", "M", "ESO", "2", "viejo"},
                                {3, "A", "T", "BACH", "1", ""},
                                {3, "C", "M", "ESO", "3", "MESO3"},
                                {0, "D", "N", "FP", "10", ""}});
  EXPECT_EQ(rows(s->TCursos()),
            (QStringList{"1:A:TBACH1", "2:B:MESO2", "3:C:MESO3", "4:D:NFP10"}));
  // The grid shows the same order.
  auto* model = s->DBGridCursos()->gridModel();
  // Column 1 is ABREV: A is on the first grid row and D on the last.
  EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(), "A");
  EXPECT_EQ(model->data(model->index(3, 1), Qt::DisplayRole).toString(), "D");
}

TEST_F(CursosTest, ColumnsLookAndPlace) {
  TCursosForm* s = openCourses({{1, "A", "M", "ESO", "1", ""}});
  const auto& cols = s->DBGridCursos()->columns();
  // Seven plain columns, then thirty group limits.
  ASSERT_EQ(cols.size(), 37u);
  struct Col {
    const char* field;
    int width;
    const char* title;
    bool readOnly;
  };
  const Col expected[] = {{"N", 3, "Nº", true},
                          {"ABREV", 7, "Abrev.", false},
                          {"TURNO", 5, "Turno", false},
                          {"NIVEL", 7, "Nivel", false},
                          {"CURSO", 6, "Curso", false},
                          {"NGRUP", 6, "Num. de~grupos", false},
                          {"MAXALUM", 10, "Max. Alum~por grupo", false}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(cols[i].field, expected[i].field);
    EXPECT_EQ(cols[i].width, expected[i].width);
    EXPECT_EQ(cols[i].title, QString::fromUtf8(expected[i].title));
    EXPECT_EQ(cols[i].readOnly, expected[i].readOnly);
    EXPECT_TRUE(cols[i].family.isEmpty());
  }
  for (int k = 1; k <= 30; ++k) {
    // The G columns start at index 7, so limit k sits at index 6 + k.
    const auto& c = cols[6 + k];
    EXPECT_EQ(c.field, "NMAXAL" + std::to_string(k));
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.title, QString("G%1").arg(k));
    EXPECT_EQ(c.family, "Número máximo de alumnos en cada grupo");
    EXPECT_FALSE(c.readOnly);
  }
  EXPECT_EQ(s->helpContext(), 2003);
  EXPECT_EQ(s->DBGridCursos()->popupMenu(), w().PopupMenu1);
  EXPECT_EQ(s->DBGridCursos()->fixedColumns(), 1);
  // Placed below the bar, keeping its own size.
  s->FormActivate();
  EXPECT_EQ(s->bounds().topLeft(), QPoint(0, 60));
  EXPECT_EQ(s->size(), QSize(587, 429));
}

TEST_F(CursosTest, GridFillsTheWindowAndItsGroupTitleShowsWhole) {
  TCursosForm* s = openCourses({{1, "A", "M", "ESO", "1", ""}});
  s->FormActivate();
  QApplication::processEvents();
  ui::DataGrid* grid = s->DBGridCursos();
  // No empty strip beside the grid.
  EXPECT_EQ(grid->mapTo(s, QPoint(0, 0)).x(), 0);
  EXPECT_EQ(grid->width(), s->width());
  // No title is cut ("Num. de" is wider than six digits in this font).
  for (int c = 0; c < int(grid->columns().size()); ++c)
    for (const QString& line : grid->columns()[std::size_t(c)].title.split('~'))
      EXPECT_LT(grid->header()->fontMetrics().horizontalAdvance(line), grid->columnWidth(c)) << c;
  // The common title over the G columns, at either end of the sideways scroll.
  const int g1 = grid->columnOf("NMAXAL1");
  for (int scroll : {0, grid->horizontalScrollBar()->maximum()}) {
    SCOPED_TRACE(scroll);
    grid->horizontalScrollBar()->setValue(scroll);
    EXPECT_TRUE(grid->header()->familyTitleWhole(g1));
    // At both scroll ends the family band takes the header's whole family height.
    EXPECT_EQ(grid->header()->familyBand(g1).height(), grid->header()->familyHeight());
  }
}

TEST_F(CursosTest, TitleFollowsTheCursorAndActivationShowsTheChosenCourse) {
  TCursosForm* s = openCourses({{1, "A", "M", "ESO", "1", ""}, {2, "B", "T", "ESO", "2", ""}});
  // The title is this prefix followed by the TNC of the row under the cursor. On activation it
  // shows the course already chosen instead.
  const std::string name = "Cursos [" + w().DataName + "] ";
  s->FormActivate();
  EXPECT_EQ(s->windowTitle(), QString::fromStdString(name));
  s->TCursos().next();
  // Moving to the second row puts its key, TESO2, in the title.
  EXPECT_EQ(s->windowTitle(), QString::fromStdString(name + "TESO2"));
  w().CourseTnc = "MESO1";
  s->FormActivate();
  EXPECT_EQ(s->windowTitle(), QString::fromStdString(name + "MESO1"));
}

TEST_F(CursosTest, LeavingInEveryDirectionChoosesTheRowUnderTheCursor) {
  const auto next = [](app::TControlaForm& m) { m.BSiguiente->click(); };
  const auto prior = [](app::TControlaForm& m) { m.BAnterior->click(); };
  const auto menu = [](app::TControlaForm& m) { m.Profesores1->trigger(); };
  const std::vector<std::pair<const char*, std::function<void(app::TControlaForm&)>>> moves = {
      {"next", next}, {"prior", prior}, {"menu", menu}};
  // Each way off the screen (next, prior, or another menu item) stores the turno, nivel, curso and
  // key of the row under the cursor. Here that is row 2, course C.
  const std::vector<Course> courses = {{1, "A", "M", "ESO", "1", ""},
                                       {2, "B", "T", "BACH", "2", ""},
                                       {3, "C", "N", "FP", "3", ""}};
  openFolder(makeDataFolder("d", courses));
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    // Cleared so that a choice left by the previous move cannot pass the checks.
    w().CourseTnc.clear();
    w().MISelecCurso->trigger();
    auto* s = qobject_cast<TCursosForm*>(w().stepScreen());
    ASSERT_NE(s, nullptr);
    s->DBGridCursos()->setCurrentIndex(s->DBGridCursos()->gridModel()->index(2, 1));
    app::test::ModalCloser closer;  // step 1 on the way back
    move(w());
    EXPECT_EQ(w().CourseTurno, "N");
    EXPECT_EQ(w().CourseNivel, "FP");
    EXPECT_EQ(w().CourseCurso, "3");
    EXPECT_EQ(w().CourseTnc, "NFP3");
  }
}

TEST_F(CursosTest, EmptyCoursesChooseNoCourse) {
  // With no course to choose, leaving forward clears the earlier choice "antes", shows the course
  // message and stays on step 2.
  openCourses({});
  w().CourseTnc = "antes";
  w().BSiguiente->click();
  EXPECT_TRUE(w().CourseTnc.empty());
  EXPECT_EQ(shownTexts(), QStringList{app::test::kCourseMsg});
  EXPECT_EQ(w().Step, 2);
}

TEST_F(CursosTest, TitleBarCloseKeepsTheFirstChoice) {
  // Closing with the title bar takes the cursor's row, TESO2, as the choice and closes the table,
  // but leaves the step at 2. The later Next keeps that choice and moves on to step 3.
  TCursosForm* s = openCourses({{1, "A", "M", "ESO", "1", ""}, {2, "B", "T", "ESO", "2", ""}});
  s->DBGridCursos()->setCurrentIndex(s->DBGridCursos()->gridModel()->index(1, 1));
  s->close();  // the window's own close button
  EXPECT_EQ(w().CourseTnc, "TESO2");
  EXPECT_EQ(w().Step, 2);
  EXPECT_FALSE(s->TCursos().active());
  w().BSiguiente->click();  // closes it a second time
  EXPECT_EQ(w().CourseTnc, "TESO2");
  EXPECT_EQ(w().Step, 3);
}

TEST_F(CursosTest, ChangingTheLevelChangesTheKeyOnPost) {
  // Posting rebuilds TNC from the new level: M, BACH and 1 give MBACH1.
  TCursosForm* s = openCourses({{1, "A", "M", "ESO", "1", ""}});
  dbase::Table& t = s->TCursos();
  t.edit();
  t.field("NIVEL").setString("BACH");
  t.post();
  EXPECT_EQ(t.field("TNC").asString(), "MBACH1");
}

TEST_F(CursosTest, FocusOnTheGridMakesItsTableTheMenusTarget) {
  TCursosForm* s = openCourses({{1, "A", "M", "ESO", "1", ""}});
  w().CurTable = nullptr;
  s->activateWindow();
  QApplication::setActiveWindow(s);
  s->DBGridCursos()->setFocus();
  QApplication::processEvents();
  // Giving the grid focus makes TCursos the current table that the menus act on.
  EXPECT_EQ(w().CurTable, &s->TCursos());
  // The screen's table goes with the screen; the menu then has no target.
  w().Profesores1->trigger();
  EXPECT_EQ(w().CurTable, nullptr);
}

// Lines added with the grid's own key, Down on the last line, typed in and
// posted: each takes the saved N of that moment. (Ins is the line-editing
// menu's, which saves the current line's N first.)
TEST_F(CursosTest, NewRowWithTheGridsOwnKeyTakesSavedN) {
  // Down on the last row opens a new line in insert state. The typed abbreviation goes to the
  // focused editor, Return commits the cell, and Up leaves the line, which posts it.
  TCursosForm* s = openCourses({{1, "A", "M", "ESO", "1", ""}, {2, "B", "M", "ESO", "2", ""}});
  ui::DataGrid* g = s->DBGridCursos();
  s->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(s));
  g->setFocus();
  const int abrev = g->columnOf("ABREV");
  struct Case {
    int savedN;  // -1: none saved in this run
    const char* typed;
  };
  for (const Case& c : {Case{-1, "C"}, Case{9, "D"}}) {
    SCOPED_TRACE(c.typed);
    // In the first case no N has been saved and C takes 0. In the second case D takes the 9 saved
    // just before.
    if (c.savedN >= 0) w().SavedN = c.savedN;
    g->setCurrentIndex(g->gridModel()->index(g->gridModel()->rowCount() - 1, abrev));
    QTest::keyClick(g, Qt::Key_Down);
    ASSERT_EQ(s->TCursos().state(), dbase::Table::State::Insert);
    QTest::keyClicks(QApplication::focusWidget(), c.typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(g, Qt::Key_Up);  // leaving the line posts it
    EXPECT_EQ(s->TCursos().state(), dbase::Table::State::Browse);
  }
  EXPECT_EQ(rows(s->TCursos()),
            (QStringList{"0:C:", "1:A:MESO1", "2:B:MESO2", "9:D:"}));
  EXPECT_EQ(w().CurTable, &s->TCursos());
}

}  // namespace
}  // namespace tarvel::screens::test
