// The line-editing menu on the courses grid: deleting into the deposit
// table, recovering into the same table and into others, inserting with the
// current line's N.
#include <QAction>
#include <QRegularExpression>
#include <QTest>

#include "fixture.hpp"
#include "platform/data_grid.hpp"
#include "screens/cursos.hpp"

namespace tarvel::screens::test {
namespace {

using app::test::AppTest;
namespace fs = std::filesystem;

// Each test starts on the courses screen over three courses, N 1 to 3 with ABREV A, B, C and TURNO
// M, T, N, which rows() shows as "1:A:M", "2:B:T" and "3:C:N".
class LineMenuTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    folder_ = makeDataFolder("d", {{1, "A", "M", "ESO", "1", ""},
                                   {2, "B", "T", "BACH", "2", ""},
                                   {3, "C", "N", "FP", "3", ""}});
    openFolder(folder_);
    // The courses screen is reached through its step-menu item, so it is built the way the program
    // builds it and not by hand.
    w().MISelecCurso->trigger();
    screen_ = qobject_cast<TCursosForm*>(w().stepScreen());
    ASSERT_NE(screen_, nullptr);
    // The line commands Suprime, Recupera and Inserta act on w().CurTable. Pointing it at the
    // screen's table is what lets them reach the courses;
    // RecoverIntoTablesOfTheSameAndOfAnotherShape re-points it to send a recovery elsewhere.
    w().CurTable = &table();
  }

  dbase::Table& table() { return screen_->TCursos(); }
  // Rows are grid rows in N order, so goToRow(1) is the line with N 2 until a deletion shifts the
  // lines up. Column 1 is only a visible cell to stand on.
  void goToRow(int row) {
    ui::DataGrid* g = screen_->DBGridCursos();
    g->setCurrentIndex(g->gridModel()->index(row, 1));
  }

  // "N:ABREV:TURNO" of every row in N order.
  QStringList rows() {
    // Walks the table from first to eof, so it leaves the cursor past the last line. A test that
    // needs a current line afterwards calls goToRow again.
    QStringList out;
    dbase::Table& t = table();
    for (t.first(); !t.eof(); t.next())
      out << QString::fromStdString(t.field("N").asString() + ":" + t.field("ABREV").asString() +
                                    ":" + t.field("TURNO").asString());
    return out;
  }

  std::string folder_;
  TCursosForm* screen_ = nullptr;
};

TEST_F(LineMenuTest, RecoverBeforeAnyDeletionDoesNothing) {
  // With nothing deleted yet, recovering changes no line and creates no deposito.dbf in the
  // folder.
  w().Recupera->trigger();
  EXPECT_EQ(rows(), (QStringList{"1:A:M", "2:B:T", "3:C:N"}));
  EXPECT_FALSE(fs::exists(folder_ + "deposito.dbf"));
}

TEST_F(LineMenuTest, DeleteThenRecoverTwiceAtAnotherLine) {
  goToRow(1);
  // Deleting the line with N 2 moves it into the deposit table. The remaining lines keep their own
  // N, so there is a gap between 1 and 3.
  w().Suprime->trigger();
  EXPECT_EQ(rows(), (QStringList{"1:A:M", "3:C:N"}));
  EXPECT_TRUE(w().Recupera->isEnabled());
  {
    // The deposit holds the deleted line, shaped like its table.
    dbase::Table deposit(&w().Database);
    deposit.setTableName("Deposito");
    deposit.open();
    ASSERT_EQ(deposit.recordCount(), 1);
    // The deposit is created with every field of the table it took the line from, 38 here, and
    // with no index tags.
    EXPECT_EQ(deposit.fieldCount(), 38);
    EXPECT_EQ(deposit.field("ABREV").asString(), "B");
    EXPECT_EQ(deposit.field("TNC").asString(), "TBACH2");
    EXPECT_TRUE(deposit.indexTagNames().empty());
  }
  goToRow(1);  // the line with N 3
  // Each recovery copies the deposit's line in with the current line's N 3 and leaves the deposit
  // as it was. Two recoveries therefore give two "3:B:T" lines.
  w().Recupera->trigger();
  w().Recupera->trigger();
  EXPECT_EQ(rows(), (QStringList{"1:A:M", "3:C:N", "3:B:T", "3:B:T"}));
  // The deposit keeps its own N.
  dbase::Table deposit(&w().Database);
  deposit.setTableName("Deposito");
  deposit.open();
  EXPECT_EQ(deposit.field("N").asInteger(), 2);
}

TEST_F(LineMenuTest, DeletingTheOnlyLineAndRecoveringGivesNZero) {
  goToRow(0);
  // Each deletion at row 0 replaces what the deposit holds, so after three only course C remains
  // in it.
  w().Suprime->trigger();
  w().Suprime->trigger();
  w().Suprime->trigger();
  EXPECT_TRUE(rows().isEmpty());
  w().Recupera->setEnabled(true);  // as after a deletion
  w().Recupera->trigger();
  // With no line left to take an N from, the recovered line gets N 0 and keeps its TNC.
  EXPECT_EQ(rows(), QStringList{"0:C:N"});
  EXPECT_EQ(table().field("TNC").asString(), "NFP3");
}

TEST_F(LineMenuTest, DeletingOnAnEmptyTableOnlyDisablesRecover) {
  for (int i = 0; i < 3; ++i) w().Suprime->trigger();
  ASSERT_TRUE(w().Recupera->isEnabled());
  // A deletion on an empty table removes nothing and disables Recupera. The recovery that follows
  // leaves the table empty.
  w().Suprime->trigger();  // nothing left
  EXPECT_FALSE(w().Recupera->isEnabled());
  w().Recupera->trigger();
  EXPECT_TRUE(rows().isEmpty());
}

TEST_F(LineMenuTest, RecoverIntoTablesOfTheSameAndOfAnotherShape) {
  goToRow(0);
  w().Suprime->trigger();
  // Another shape: the teachers' table takes nothing.
  dbase::Table prof(&w().Database);
  prof.setTableName("prof");
  prof.open();
  w().CurTable = &prof;
  // prof has another shape, so the deposit's line for course A is not inserted there.
  w().Recupera->trigger();
  EXPECT_TRUE(prof.isEmpty());
  // The same shape under another name takes the line.
  w().Database.createTable("cursos2", data::tableLayout(data::TableId::Cursos).fields, {});
  dbase::Table copy(&w().Database);
  copy.setTableName("cursos2");
  copy.open();
  w().CurTable = &copy;
  w().Recupera->trigger();
  ASSERT_EQ(copy.recordCount(), 1);
  copy.first();
  EXPECT_EQ(copy.field("ABREV").asString(), "A");
  EXPECT_EQ(copy.field("N").asInteger(), 0);
  EXPECT_EQ(copy.field("TNC").asString(), "MESO1");
}

TEST_F(LineMenuTest, InsertTakesTheCurrentLinesN) {
  goToRow(1);
  // Insertion records the current line's N 2 in SavedN and leaves the table in Insert state. The
  // posted line keeps that N without renumbering, so two lines begin with "2:".
  w().Inserta->trigger();
  EXPECT_EQ(w().SavedN, 2);
  ASSERT_EQ(table().state(), dbase::Table::State::Insert);
  table().field("ABREV").setString("Z");
  table().field("TURNO").setString("X");
  table().post();
  const QStringList r = rows();
  EXPECT_EQ(r.size(), 4);
  EXPECT_EQ(r.filter(QRegularExpression("^2:")).size(), 2);
  EXPECT_TRUE(r.contains("2:Z:X"));
}

TEST_F(LineMenuTest, ShortcutsActOnTheGrid) {
  // The shortcuts only reach the grid once its window is active and the focus events have been
  // processed.
  QApplication::setActiveWindow(screen_);
  screen_->DBGridCursos()->setFocus();
  QApplication::processEvents();
  goToRow(0);
  // Ctrl+S deletes the first line and Ctrl+R brings it back as a third line.
  QTest::keyClick(screen_->DBGridCursos(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(rows(), (QStringList{"2:B:T", "3:C:N"}));
  QTest::keyClick(screen_->DBGridCursos(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(rows().size(), 3);
}

// What is being typed in a cell when a line command runs belongs to that row:
// it is kept by an insertion elsewhere and travels with a deleted line.
TEST_F(LineMenuTest, TextBeingTypedIsKeptByTheLineCommands) {
  struct Case {
    const char* command;
    QStringList expected;
  };
  const Case cases[] = {
      {"Inserta", {"1:A:M", "2:B:Z", "3:C:N"}},
      {"Suprime", {"1:A:M", "3:C:N"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // TearDown and SetUp rebuild the folder and the screen, so the second case does not see what
    // the first command changed.
    TearDown();
    SetUp();
    ui::DataGrid* grid = screen_->DBGridCursos();
    QApplication::setActiveWindow(screen_);
    grid->setFocus();
    QApplication::processEvents();
    const int turno = grid->columnOf("TURNO");
    grid->setCurrentIndex(grid->gridModel()->index(1, turno));
    static_cast<QAbstractItemView*>(grid)->edit(grid->currentIndex());
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid);
    // Ctrl+A selects the editor's text so that "Z" replaces TURNO "T" on course B. The value is
    // only typed, not posted.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Z");
    // The test looks the action up by its object name, which is the command string of the case.
    QAction* action = w().findChild<QAction*>(c.command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    // Inserta leaves a new empty line in Insert state. Cancelling it means rows() counts only the
    // three posted lines, B among them with its typed Z.
    if (table().state() != dbase::Table::State::Browse) table().cancel();
    EXPECT_EQ(rows(), c.expected);
    if (std::string(c.command) == "Suprime") {
      dbase::Table deposit(&w().Database);
      deposit.setTableName("Deposito");
      deposit.open();
      EXPECT_EQ(deposit.field("TURNO").asString(), "Z");
    }
  }
}

}  // namespace
}  // namespace tarvel::screens::test
