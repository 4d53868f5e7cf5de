// The data grid on a real engine table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "dbase/dbase.hpp"
#include "platform/data_grid.hpp"
#include "platform/dialogs.hpp"
#include "platform/grid_header.hpp"
#include "typing.hpp"

using namespace tarvel::ui;
using tarvel::test::typeKeys;
using tarvel::dbase::Database;
using tarvel::dbase::DbError;
using tarvel::dbase::FieldDef;
using tarvel::dbase::FieldType;
using tarvel::dbase::IndexDef;
using tarvel::dbase::Table;

namespace {

struct Course {
  int n;
  const char* abrev;
  const char* nivel;
  bool activo;
};

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db.setDatabaseName("Tarvel");
    db.addParam("Path=" + dir.path().toStdString());
    db.open();
    db.createTable("cursos",
                   {{"N", FieldType::SmallInt, 0, 0},
                    {"ABREV", FieldType::String, 3, 0},
                    {"NIVEL", FieldType::String, 5, 0},
                    {"ACTIVO", FieldType::Boolean, 0, 0},
                    {"NGRUP", FieldType::SmallInt, 0, 0},
                    {"NMAXAL1", FieldType::SmallInt, 0, 0},
                    {"NMAXAL2", FieldType::SmallInt, 0, 0},
                    {"NMAXAL3", FieldType::SmallInt, 0, 0}},
                   {{"N", "N", false}, {"ABREV", "ABREV", false}});
    table = std::make_unique<Table>(&db);
    table->setTableName("cursos");
    table->open();
    table->setIndexName("N");
  }

  void fill(const std::vector<Course>& rows) {
    for (const Course& c : rows) {
      table->append();
      table->field("N").setInteger(c.n);
      table->field("ABREV").setString(c.abrev);
      table->field("NIVEL").setString(c.nivel);
      table->field("ACTIVO").setBoolean(c.activo);
      table->post();
    }
    table->first();
  }

  void fillStandard() {
    fill({{1, "A", "ESO1", true}, {2, "B", "ESO2", false}, {3, "C", "ESO3", true},
          {4, "D", "ESO4", false}, {5, "E", "BAC1", false}});
  }

  static std::vector<GridColumn> courseColumns() {
    const QString family = "Número máximo de alumnos en cada grupo";
    return {GridColumn("N", 3, "Nº", true),
            GridColumn("ABREV", 7, "Abrev."),
            GridColumn("NIVEL", 7, "Nivel"),
            GridColumn("ACTIVO", 5, "Act.").withCheckBox(),
            GridColumn("NGRUP", 6, "Num. de~grupos"),
            GridColumn("NMAXAL1", 3, "G1").underTitle(family),
            GridColumn("NMAXAL2", 3, "G2").underTitle(family),
            GridColumn("NMAXAL3", 3, "G3").underTitle(family)};
  }

  // A fresh table for the next case. The grid goes first: its model still
  // observes the old table and lets go of it when destroyed.
  void startAgain() {
    window.reset();
    grid = nullptr;
    other = nullptr;
    table.reset();
    SetUp();
  }

  // Shows a grid on the table in an active window.
  void showGrid(std::vector<GridColumn> columns = courseColumns(), QSize size = {600, 300}) {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    other = new QLineEdit(window.get());
    layout->addWidget(other);
    grid = new DataGrid(window.get());
    layout->addWidget(grid);
    grid->setColumns(std::move(columns));
    grid->setTable(table.get());
    window->resize(size);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    grid->setFocus();
    QApplication::processEvents();
  }

  QString cell(int row, int column) const {
    return grid->model()->index(row, column).data().toString();
  }

  // Types into whatever has the focus (the grid first, then its editor).
  void type(const QString& text) {
    for (QChar ch : text) {
      QWidget* target = QApplication::focusWidget();
      QTest::keyClick(target ? target : grid, ch.toLatin1());
    }
  }

  // The same for any character, as a keyboard that has it sends it.
  void typeText(const QString& text) {
    for (QChar ch : text) {
      QWidget* target = QApplication::focusWidget();
      QTest::sendKeyEvent(QTest::Click, target ? target : grid, Qt::Key_unknown, QString(ch),
                          Qt::NoModifier);
    }
  }

  // The cell editor open in the grid, if any.
  QLineEdit* editor() const {
    return qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
  }

  void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : grid, k, mods);
    QApplication::processEvents();  // the editor closes through a queued call
  }

  // Another cursor on the same file: sees only what was posted.
  std::string postedAbrev(int n) {
    Table reader(&db);
    reader.setTableName("cursos");
    reader.open();
    for (reader.first(); !reader.eof(); reader.next())
      if (reader.field("N").asInteger() == n) return reader.field("ABREV").asString();
    return "<none>";
  }

  QTemporaryDir dir;
  Database db;
  std::unique_ptr<Table> table;
  std::unique_ptr<QWidget> window;
  QLineEdit* other = nullptr;
  DataGrid* grid = nullptr;
};

TEST_F(GridTest, ShowsTheColumnListWithTitlesAndFamily) {
  fillStandard();
  showGrid();
  ASSERT_EQ(grid->model()->columnCount(), 8);
  ASSERT_EQ(grid->model()->rowCount(), 5);
  EXPECT_EQ(cell(0, 0), "1");
  EXPECT_EQ(cell(1, 1), "B");
  EXPECT_EQ(cell(4, 2), "BAC1");
  EXPECT_EQ(grid->model()->headerData(4, Qt::Horizontal).toString(), "Num. de\ngrupos");
  EXPECT_EQ(grid->header()->titleLines(), 2);
  EXPECT_TRUE(grid->header()->hasFamilies());
  // Family band above two title lines.
  EXPECT_GE(grid->header()->height(),
            grid->header()->familyHeight() + 2 * grid->fontMetrics().height());
  // Widths follow the characters: 7 characters are wider than 3.
  EXPECT_GT(grid->columnWidth(1), 2 * grid->columnWidth(0) - 10);
  EXPECT_EQ(grid->columnWidth(5), grid->columnWidth(0));
  // Numbers stand to the right.
  EXPECT_TRUE(grid->model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
  EXPECT_TRUE(grid->model()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
}

TEST_F(GridTest, AlternatingRowsAndColourCallbacks) {
  fillStandard();
  showGrid();
  auto background = [&](int row, int col) {
    return grid->model()->index(row, col).data(Qt::BackgroundRole).value<QColor>();
  };
  EXPECT_EQ(background(0, 1), QColor(255, 255, 164));
  EXPECT_EQ(background(1, 1), QColor(255, 255, 193));
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(),
            QColor(181, 211, 221));

  grid->setCellColours([&](int, int column, CellColours& c) {
    if (grid->columns()[std::size_t(column)].field.rfind("AB", 0) == 0)
      c.background = QColor(192, 192, 192);
  });
  grid->setTitleColours([&](int column, TitleColours& c) {
    c.text = grid->columns()[std::size_t(column)].field == table->indexName() ? QColor(255, 0, 0)
                                                                              : QColor(0, 0, 0);
  });
  EXPECT_EQ(background(3, 1), QColor(192, 192, 192));
  EXPECT_EQ(background(3, 2), QColor(255, 255, 193));
  auto titleText = [&](int col) {
    return grid->model()->headerData(col, Qt::Horizontal, Qt::ForegroundRole).value<QColor>();
  };
  EXPECT_EQ(titleText(0), QColor(255, 0, 0));
  EXPECT_EQ(titleText(1), QColor(0, 0, 0));
  table->setIndexName("ABREV");  // the titles follow the order
  EXPECT_EQ(titleText(0), QColor(0, 0, 0));
  EXPECT_EQ(titleText(1), QColor(255, 0, 0));
}

TEST_F(GridTest, TitleClickReportsColumnAndField) {
  fillStandard();
  showGrid();
  std::vector<std::pair<int, QString>> clicks;
  QObject::connect(grid, &DataGrid::titleButtonClicked,
                   [&](int column, const QString& field) { clicks.emplace_back(column, field); });
  const int row0 = table->rowIndex();
  GridHeader* header = grid->header();
  const int familyBand = header->familyHeight();
  auto sectionCentre = [&](QHeaderView* h, int logical, int y) {
    return QPoint(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, y);
  };
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    sectionCentre(header, 2, header->height() - 4));
  // The common title over the G columns is not a title button.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    sectionCentre(header, 6, familyBand / 2));
  // The fixed column's title, in the fixed view.
  auto* fixedHeader = grid->fixedView()->horizontalHeader();
  QTest::mouseClick(fixedHeader->viewport(), Qt::LeftButton, {},
                    sectionCentre(fixedHeader, 0, fixedHeader->height() - 4));
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0], std::make_pair(2, QString("NIVEL")));
  EXPECT_EQ(clicks[1], std::make_pair(0, QString("N")));
  EXPECT_EQ(table->rowIndex(), row0);  // a title click does not move the cursor
}

TEST_F(GridTest, EditingWritesTheBufferAndLeavingTheRowPosts) {
  fillStandard();
  showGrid();
  grid->setCurrentIndex(grid->model()->index(1, 1));
  ASSERT_EQ(table->rowIndex(), 1);
  type("ZZ");
  key(Qt::Key_Return);  // commits the cell and goes to the next one
  EXPECT_EQ(table->state(), Table::State::Edit);
  EXPECT_EQ(table->field("ABREV").asString(), "ZZ");
  EXPECT_EQ(cell(1, 1), "ZZ");
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 2));
  EXPECT_EQ(postedAbrev(2), "B");  // not written yet

  key(Qt::Key_Down);
  EXPECT_EQ(table->state(), Table::State::Browse);
  EXPECT_EQ(table->rowIndex(), 2);
  EXPECT_EQ(postedAbrev(2), "ZZ");
  EXPECT_EQ(cell(1, 1), "ZZ");
}

TEST_F(GridTest, TextLongerThanTheFieldIsCutToItsWidth) {
  fillStandard();
  showGrid();
  grid->setCurrentIndex(grid->model()->index(0, 1));
  type("WXYZ");
  key(Qt::Key_Return);
  EXPECT_EQ(table->field("ABREV").asString(), "WXY");
}

TEST_F(GridTest, ReadOnlyColumnsAreNotEdited) {
  fillStandard();
  showGrid();
  grid->setCurrentIndex(grid->model()->index(2, 0));  // "Nº", read-only
  type("9");
  key(Qt::Key_Return);
  EXPECT_EQ(table->state(), Table::State::Browse);
  EXPECT_EQ(cell(2, 0), "3");
  EXPECT_FALSE(grid->model()->index(2, 0).flags() & Qt::ItemIsEditable);
}

TEST_F(GridTest, EnterWalksTheVisibleCellsAndWrapsToTheNextRow) {
  fillStandard();
  auto columns = courseColumns();
  columns[3].hidden = true;  // ACTIVO
  showGrid(columns);
  grid->setCurrentIndex(grid->model()->index(0, 2));
  key(Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex().column(), 4);  // past the hidden column
  grid->setCurrentIndex(grid->model()->index(0, 7));
  key(Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
  EXPECT_EQ(table->rowIndex(), 1);
  // On the last cell of the last row Enter stays.
  grid->setCurrentIndex(grid->model()->index(4, 7));
  key(Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(4, 7));
}

TEST_F(GridTest, InsertKeyInsertsARowThatOnNewRecordFills) {
  fillStandard();
  table->onNewRecord = [](Table& t) { t.field("N").setInteger(77); };
  showGrid();
  grid->setCurrentIndex(grid->model()->index(2, 1));
  key(Qt::Key_Insert);
  EXPECT_EQ(table->state(), Table::State::Insert);
  ASSERT_EQ(grid->model()->rowCount(), 6);
  EXPECT_EQ(grid->currentIndex().row(), 2);
  EXPECT_EQ(cell(2, 0), "77");
  EXPECT_EQ(cell(3, 1), "C");  // the old row moved down
  type("NEW");
  key(Qt::Key_Return);
  key(Qt::Key_Up);  // leaving the row posts it
  EXPECT_EQ(table->state(), Table::State::Browse);
  EXPECT_EQ(table->recordCount(), 6);
  EXPECT_EQ(postedAbrev(77), "NEW");
}

TEST_F(GridTest, InsertedRowLeftEmptyGoesAwayOnEscape) {
  fillStandard();
  showGrid();
  key(Qt::Key_Insert);
  ASSERT_EQ(grid->model()->rowCount(), 6);
  key(Qt::Key_Escape);
  EXPECT_EQ(table->state(), Table::State::Browse);
  EXPECT_EQ(grid->model()->rowCount(), 5);
}

TEST_F(GridTest, InsertOnAGridThatAllowsNoInsertDoesNothing) {
  fillStandard();
  showGrid();
  grid->setAllowInsert(false);
  key(Qt::Key_Insert);
  EXPECT_EQ(table->state(), Table::State::Browse);
  EXPECT_EQ(grid->model()->rowCount(), 5);
}

TEST_F(GridTest, CtrlDeleteAsksAndDeletesOnlyOnOk) {
  fillStandard();
  showGrid();
  ScriptedDialogs script;
  grid->setCurrentIndex(grid->model()->index(1, 1));

  script.answer(Answer::Cancel);
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(table->recordCount(), 5);

  script.answer(Answer::Ok);
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(table->recordCount(), 4);
  EXPECT_EQ(grid->model()->rowCount(), 4);
  EXPECT_EQ(cell(1, 1), "C");
  EXPECT_EQ(postedAbrev(2), "<none>");
  EXPECT_EQ(grid->currentIndex().row(), table->rowIndex());

  ASSERT_EQ(script.shown().size(), 2u);
  EXPECT_EQ(script.last().text, "Borrar registro?");
  EXPECT_EQ(script.last().caption, "Atención");
  EXPECT_EQ(script.last().buttons, Buttons::OkCancel);

  // Plain Delete deletes nothing.
  key(Qt::Key_Delete);
  EXPECT_EQ(table->recordCount(), 4);
  EXPECT_EQ(script.shown().size(), 2u);
}

TEST_F(GridTest, CtrlDeleteOnAnEmptyTableAsksNothing) {
  showGrid();
  ScriptedDialogs script;
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(script.shown().empty());
}

TEST_F(GridTest, ReadsNothingWhileSuspendedAndCatchesUpAfter) {
  fillStandard();
  showGrid();
  table->disableControls();
  fill({{6, "F", "X", false}, {7, "G", "Y", false}});
  table->moveToRow(6);
  const long long before = grid->gridModel()->reads();
  grid->viewport()->repaint();
  grid->fixedView()->viewport()->repaint();
  EXPECT_EQ(grid->gridModel()->reads(), before);
  EXPECT_EQ(grid->model()->rowCount(), 5);

  table->enableControls();
  EXPECT_EQ(grid->model()->rowCount(), 7);
  EXPECT_EQ(grid->currentIndex().row(), 6);
  EXPECT_EQ(cell(6, 1), "G");
}

TEST_F(GridTest, CursorMovesInCodeMoveTheGridAndRaiseRowChanged) {
  fillStandard();
  showGrid();
  std::vector<int> changes;
  QObject::connect(grid, &DataGrid::rowChanged, [&](int row) { changes.push_back(row); });
  grid->setCurrentIndex(grid->model()->index(0, 2));
  table->moveToRow(3);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(3, 2));  // column kept
  table->last();
  EXPECT_EQ(grid->currentIndex().row(), 4);
  table->first();
  EXPECT_EQ(grid->currentIndex().row(), 0);
  EXPECT_EQ(changes, std::vector<int>({3, 4, 0}));
}

TEST_F(GridTest, ChoosingARowMovesTheCursor) {
  fillStandard();
  showGrid();
  std::vector<int> changes;
  QObject::connect(grid, &DataGrid::rowChanged, [&](int row) { changes.push_back(row); });
  grid->setCurrentIndex(grid->model()->index(2, 1));
  EXPECT_EQ(table->rowIndex(), 2);
  const QRect r = grid->visualRect(grid->model()->index(4, 2));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(table->rowIndex(), 4);
  // A click in the fixed column moves it too.
  const QRect f = grid->fixedView()->visualRect(grid->model()->index(1, 0));
  QTest::mouseClick(grid->fixedView()->viewport(), Qt::LeftButton, {}, f.center());
  EXPECT_EQ(table->rowIndex(), 1);
  EXPECT_EQ(changes, std::vector<int>({2, 4, 1}));
}

TEST_F(GridTest, RefusedPostIsShownAndTheGridStaysOnTheRow) {
  fillStandard();
  showGrid();
  ScriptedDialogs script;
  table->beforePost = [](Table&) { throw DbError("No se puede grabar el curso"); };
  grid->setCurrentIndex(grid->model()->index(1, 1));
  type("Q");
  key(Qt::Key_Return);
  key(Qt::Key_Down);
  EXPECT_EQ(script.texts(), QStringList({"No se puede grabar el curso"}));
  EXPECT_EQ(table->rowIndex(), 1);
  EXPECT_EQ(grid->currentIndex().row(), 1);
  EXPECT_EQ(table->state(), Table::State::Edit);
  // Once the table accepts it the move goes through.
  table->beforePost = nullptr;
  key(Qt::Key_Down);
  EXPECT_EQ(table->rowIndex(), 2);
  EXPECT_EQ(postedAbrev(2), "Q");
}

// A refused value is reported by the column's title and the grid's place,
// never by the names of the table and its field.
TEST_F(GridTest, RefusalNamesTheColumnAndThePlace) {
  fillStandard();
  showGrid();
  ScriptedDialogs script;
  struct Case {
    int column;
    QString typed;
    QString place;  // empty: the window's title
    QString message;
  };
  const Case cases[] = {
      {4, "x", "Cursos", "«x» no es un número válido para la columna «Num. de grupos» de «Cursos»"},
      {4, "123456789", "Cursos",
       "El valor «123456789» no cabe en la columna «Num. de grupos» de «Cursos»"},
      {2, "AŁB", "", "El carácter «Ł» no se puede guardar en la columna «Nivel» de «Edición»"},
  };
  window->setWindowTitle("Edición");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    script.clear();
    grid->setPlaceName(c.place);
    EXPECT_FALSE(grid->model()->setData(grid->model()->index(0, c.column), c.typed, Qt::EditRole));
    EXPECT_EQ(script.texts(), QStringList{c.message});
    EXPECT_EQ(script.last().caption, "Atención");
  }
}

// The user corrects what was typed: the editor stays open with it, however
// the cell was left, and nothing moves until the value is taken or given up.
TEST_F(GridTest, RefusedValueStaysInItsEditorToBeCorrected) {
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"Enter", [this] { key(Qt::Key_Return); }},
      {"Tab", [this] { key(Qt::Key_Tab); }},
      {"Down", [this] { key(Qt::Key_Down); }},
      {"Down on the last row", [this] { key(Qt::Key_Down); }},
      {"Up", [this] { key(Qt::Key_Up); }},
      {"a click on another row", [this] {
         const QRect r = grid->visualRect(grid->model()->index(3, 1));
         QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
       }},
      {"the focus going elsewhere", [this] {
         other->setFocus();
         QApplication::processEvents();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAgain();
    fillStandard();
    showGrid();
    ScriptedDialogs script;
    const int row = std::string(c.name) == "Down on the last row" ? 4 : 2;
    grid->setCurrentIndex(grid->model()->index(row, 2));  // NIVEL
    typeText("AŁB");
    ASSERT_NE(editor(), nullptr);
    c.leave();
    QApplication::processEvents();
    EXPECT_EQ(script.shown().size(), 1u);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "AŁB");
    EXPECT_EQ(editor()->selectedText(), "Ł");  // the character to replace
    EXPECT_EQ(QApplication::focusWidget(), editor());
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(row, 2));
    EXPECT_EQ(table->rowIndex(), row);
    EXPECT_EQ(grid->model()->rowCount(), 5);

    typeText("L");
    key(Qt::Key_Return);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(table->field("NIVEL").asString(), "ALB");
    EXPECT_EQ(script.shown().size(), 1u);
  }
}

// The message on a refused value stands over the grid's window, whichever
// window set the commit off (the bar's buttons): when it closes, the window
// manager gives the keys back to the window that holds the value.
TEST_F(GridTest, RefusalMessageStandsOverTheGridsWindow) {
  fillStandard();
  showGrid();
  QWidget bar;
  bar.show();
  bar.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
  QWidget* parent = nullptr;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    parent = box->parentWidget();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_FALSE(grid->model()->setData(grid->model()->index(0, 4), QStringLiteral("x"), Qt::EditRole));
  EXPECT_EQ(parent, window.get());
}

TEST_F(GridTest, EscapeGivesARefusedValueUp) {
  fillStandard();
  showGrid();
  ScriptedDialogs script;
  grid->setCurrentIndex(grid->model()->index(0, 4));  // NGRUP
  typeText("x");
  key(Qt::Key_Return);
  ASSERT_NE(editor(), nullptr);
  key(Qt::Key_Escape);
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(cell(0, 4), "");
  EXPECT_EQ(script.shown().size(), 1u);
  // The grid goes on: the cell takes a value.
  typeText("7");
  key(Qt::Key_Return);
  EXPECT_EQ(table->field("NGRUP").asInteger(), 7);
}

// Down on the last row appends a row, as a data-aware grid does; a new row
// nothing was typed in is not followed by another, and goes when left.
TEST_F(GridTest, DownOnTheLastRowAppendsARow) {
  fillStandard();
  table->onNewRecord = [](Table& t) { t.field("N").setInteger(77); };
  showGrid();
  grid->setCurrentIndex(grid->model()->index(3, 1));
  key(Qt::Key_Down);
  EXPECT_EQ(table->state(), Table::State::Browse);  // not the last row: a move
  EXPECT_EQ(table->rowIndex(), 4);

  key(Qt::Key_Down);
  EXPECT_EQ(table->state(), Table::State::Insert);
  ASSERT_EQ(grid->model()->rowCount(), 6);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(5, 1));
  EXPECT_EQ(cell(5, 0), "77");
  key(Qt::Key_Down);
  EXPECT_EQ(grid->model()->rowCount(), 6);
  key(Qt::Key_Up);
  EXPECT_EQ(table->state(), Table::State::Browse);
  EXPECT_EQ(grid->model()->rowCount(), 5);

  // Typed in, the new row is posted by the next Down, which appends again;
  // Down from the cell editor does the same.
  key(Qt::Key_Down);
  type("NEW");
  key(Qt::Key_Down);
  EXPECT_EQ(postedAbrev(77), "NEW");
  EXPECT_EQ(grid->model()->rowCount(), 7);
  EXPECT_EQ(table->state(), Table::State::Insert);
  EXPECT_EQ(editor(), nullptr);

  // Not where the grid takes no new rows.
  key(Qt::Key_Escape);
  grid->setAllowInsert(false);
  grid->setCurrentIndex(grid->model()->index(5, 1));
  key(Qt::Key_Down);
  EXPECT_EQ(grid->model()->rowCount(), 6);
  EXPECT_EQ(table->state(), Table::State::Browse);
}

TEST_F(GridTest, DownOnAnEmptyTableGivesARowToTypeIn) {
  table->onNewRecord = [](Table& t) { t.field("N").setInteger(1); };
  showGrid();
  key(Qt::Key_Down);
  ASSERT_EQ(grid->model()->rowCount(), 1);
  EXPECT_EQ(table->state(), Table::State::Insert);
  EXPECT_EQ(grid->currentIndex().row(), 0);
}

TEST_F(GridTest, InsertOnAnEmptyTableGivesARowToTypeIn) {
  table->onNewRecord = [](Table& t) { t.field("N").setInteger(1); };
  showGrid();
  ASSERT_EQ(grid->model()->rowCount(), 0);
  key(Qt::Key_Insert);
  ASSERT_EQ(grid->model()->rowCount(), 1);
  EXPECT_EQ(grid->currentIndex().row(), 0);
  grid->setCurrentIndex(grid->model()->index(0, 1));
  type("A");
  key(Qt::Key_Return);
  table->post();
  EXPECT_EQ(postedAbrev(1), "A");
  EXPECT_EQ(grid->model()->rowCount(), 1);
}

TEST_F(GridTest, CheckBoxCellsToggleTheLogicalField) {
  fillStandard();
  showGrid();
  const QModelIndex a = grid->model()->index(0, 3), b = grid->model()->index(1, 3);
  EXPECT_EQ(a.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(b.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_TRUE(a.data(Qt::DisplayRole).toString().isEmpty());

  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(b).center());
  EXPECT_EQ(table->rowIndex(), 1);
  EXPECT_EQ(table->state(), Table::State::Edit);
  EXPECT_TRUE(table->field("ACTIVO").asBoolean());
  EXPECT_EQ(b.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  key(Qt::Key_Space);
  EXPECT_FALSE(table->field("ACTIVO").asBoolean());
  key(Qt::Key_Space);
  key(Qt::Key_Up);  // posts
  Table reader(&db);
  reader.setTableName("cursos");
  reader.open();
  reader.setIndexName("N");
  reader.moveToRow(1);
  EXPECT_TRUE(reader.field("ACTIVO").asBoolean());
}

// Tab and Shift+Tab move to the next and the previous cell whether a cell
// editor is open or not: what was typed stays, and the next keys go into the
// cell moved to.
TEST_F(GridTest, TabMovesOnFromAnOpenEditorToo) {
  struct Case {
    const char* name;
    int row, column;  // where the typing starts
    QString keys;
    std::vector<std::pair<int, QString>> cells;  // of the row: column, text
    int endRow, endColumn;
  };
  const std::vector<Case> cases = {
      {"Tab", 0, 1, "MUS\t2\n", {{1, "MUS"}, {2, "2"}}, 0, 3},
      {"Tab over the check box, which has no editor", 1, 2, "ES\t\t4\n", {{2, "ES"}, {3, ""}, {4, "4"}}, 1, 5},
      {"Shift+Tab", 2, 2, "XX\x19Q\n", {{1, "Q"}, {2, "XX"}}, 2, 2},
      {"Tab from the fixed column", 3, 0, "8\tZ\n", {{0, "8"}, {1, "Z"}}, 3, 2},
      {"Tab from the row's last cell: the next row's first", 3, 7, "5\t", {{7, "5"}}, 4, 0},
      {"Shift+Tab from the row's first cell: the row before's last", 2, 0, "\x19", {}, 1, 7},
      {"Tab on the grid's last cell", 4, 7, "6\t", {{7, "6"}}, 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAgain();
    fillStandard();
    auto columns = courseColumns();
    columns[0].readOnly = false;  // N, edited in the fixed view
    showGrid(columns, {300, 250});  // narrower than the columns
    grid->setCurrentIndex(grid->model()->index(c.row, c.column));
    typeKeys(c.keys);
    for (const auto& [column, text] : c.cells) EXPECT_EQ(cell(c.row, column), text) << column;
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(c.endRow, c.endColumn));
    EXPECT_EQ(QApplication::focusWidget(), grid);
    // The first column shows the grid from its start.
    if (c.endColumn == 0) {
      EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    }
  }
}

// A click on the cell the cursor is on opens its editor; keys typed right
// after it, however quickly, go into the cell.
TEST_F(GridTest, KeysTypedRightAfterAClickOnTheCurrentCellReachIt) {
  fillStandard();
  showGrid();
  const int ngrup = 4;
  const int delays[] = {0, 50, 120, 250, 500, 1200};
  int row = 0;
  for (int delay : delays) {
    SCOPED_TRACE(delay);
    const QModelIndex target = grid->model()->index(row % 5, ngrup);
    grid->setCurrentIndex(target);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(target).center());
    QTest::qWait(delay);
    typeKeys(QString::number(delay % 97 + 1) + "\n", 30);
    EXPECT_EQ(cell(row % 5, ngrup), QString::number(delay % 97 + 1));
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(row % 5, ngrup + 1));
    ++row;
  }
  // Left alone, the clicked cell's editor opens by itself.
  const QModelIndex target = grid->model()->index(0, 2);
  grid->setCurrentIndex(target);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(target).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor() != nullptr; }, 2000));
  EXPECT_EQ(editor()->text(), "ESO1");
  key(Qt::Key_Escape);
  // A click on another cell moves there and opens nothing.
  const QModelIndex other = grid->model()->index(1, 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(other).center());
  QTest::qWait(QApplication::doubleClickInterval() + 200);
  EXPECT_EQ(grid->currentIndex(), other);
  EXPECT_EQ(editor(), nullptr);
  // A double click opens it at once.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(other).center());
  EXPECT_NE(editor(), nullptr);
}

// A click on one of a scroll bar's arrows.
void clickArrow(QScrollBar* bar, QStyle::SubControl arrow) {
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.orientation = bar->orientation();
  if (bar->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  const QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, arrow, bar);
  QTest::mouseClick(bar, Qt::LeftButton, {}, r.center(), 30);
  QApplication::processEvents();
}

// Home and Ctrl+Home go to the first column and show the grid from its
// start.
TEST_F(GridTest, HomeBringsAScrolledGridBackToItsStart) {
  fillStandard();
  auto columns = courseColumns();
  for (GridColumn& c : columns) c.width = 12;  // wider than the window
  showGrid(columns, {300, 250});
  QScrollBar* bar = grid->horizontalScrollBar();
  struct Case {
    const char* name;
    Qt::KeyboardModifiers mods;
    int row;  // where the cursor ends
  };
  for (const Case& c : {Case{"Home", {}, 2}, Case{"Ctrl+Home", Qt::ControlModifier, 0}}) {
    SCOPED_TRACE(c.name);
    grid->setCurrentIndex(grid->model()->index(2, 7));
    ASSERT_GT(bar->value(), 0);
    tarvel::test::stroke(Qt::Key_Home, c.mods);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(c.row, 0));
    EXPECT_EQ(bar->value(), 0);
    // The column after the fixed one is there to be clicked.
    const QModelIndex abrev = grid->model()->index(c.row, 1);
    EXPECT_EQ(grid->visualRect(abrev).left(), grid->columnWidth(0));
  }
  // Enter from the row's last cell goes to the next row's first one, and
  // shows the start too.
  grid->setCurrentIndex(grid->model()->index(2, 7));
  key(Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(3, 0));
  EXPECT_EQ(bar->value(), 0);
}

// The scroll bar's arrows move the grid a column at a time either way, each
// shown whole beside the fixed one, however wide it is.
TEST_F(GridTest, ScrollBarArrowsMoveAColumnAtATime) {
  fillStandard();
  auto columns = courseColumns();
  columns[1].width = 30;  // ABREV much wider than the arrows' step
  for (int c = 5; c < 8; ++c) columns[std::size_t(c)].width = 8;
  showGrid(columns, {220, 250});
  QScrollBar* bar = grid->horizontalScrollBar();
  ASSERT_LT(bar->singleStep() * 2, grid->columnWidth(1));
  const int edge = grid->columnWidth(0);
  auto atTheEdge = [&] { return grid->columnAt(edge + 1); };
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    clickArrow(bar, QStyle::SC_ScrollBarAddLine);
    seen.push_back(atTheEdge());
    // At the end of its way the grid shows its last column whole instead.
    if (bar->value() < bar->maximum()) {
      EXPECT_EQ(grid->columnViewportPosition(atTheEdge()), edge);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    clickArrow(bar, QStyle::SC_ScrollBarSubLine);
    seen.push_back(atTheEdge());
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(bar->value(), 0);
}

// A check box changes only under a click made on it: not under the end of a
// press made elsewhere, nor while a refused value waits in its editor.
TEST_F(GridTest, ACheckBoxChangesOnlyUnderAClickMadeOnIt) {
  fillStandard();
  showGrid();
  ScriptedDialogs script;
  const QModelIndex first = grid->model()->index(0, 3), second = grid->model()->index(1, 3);
  auto centre = [this](const QModelIndex& i) { return grid->visualRect(i).center(); };
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, centre(grid->model()->index(1, 2)));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, centre(second), 60);
  EXPECT_FALSE(table->field("ACTIVO").asBoolean());

  grid->setCurrentIndex(grid->model()->index(2, 2));  // NIVEL
  typeText("AŁB");
  key(Qt::Key_Return);
  ASSERT_EQ(script.shown().size(), 1u);
  ASSERT_NE(editor(), nullptr);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(first), 60);
  QApplication::processEvents();
  EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(table->rowIndex(), 2);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), "AŁB");
  Table reader(&db);
  reader.setTableName("cursos");
  reader.open();
  reader.first();
  EXPECT_TRUE(reader.field("ACTIVO").asBoolean());
  key(Qt::Key_Escape);  // the value given up
}

TEST_F(GridTest, HiddenColumnsAreHiddenInBothViews) {
  fillStandard();
  auto columns = courseColumns();
  columns[2].hidden = true;
  showGrid(columns);
  EXPECT_TRUE(grid->isColumnHidden(2));
  grid->setColumnHidden("nmaxal3", true);
  EXPECT_TRUE(grid->isColumnHidden(7));
  grid->setColumnHidden("NMAXAL3", false);
  EXPECT_FALSE(grid->isColumnHidden(7));
  EXPECT_TRUE(grid->fixedView()->isColumnHidden(7));  // only the fixed columns show there
  EXPECT_FALSE(grid->fixedView()->isColumnHidden(0));
}

TEST_F(GridTest, FixedColumnStaysInPlaceAndInStepWithTheGrid) {
  std::vector<Course> many;
  for (int i = 1; i <= 60; ++i) many.push_back({i, "X", "N", false});
  fill(many);
  auto columns = courseColumns();
  for (GridColumn& c : columns) c.width = 12;  // wider than the window
  showGrid(columns, {300, 250});
  QTableView* fixed = grid->fixedView();
  ASSERT_TRUE(fixed->isVisible());
  EXPECT_EQ(fixed->width(), grid->columnWidth(0));
  EXPECT_EQ(fixed->horizontalHeader()->height(), grid->horizontalHeader()->height());

  grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
  ASSERT_GT(grid->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(fixed->visualRect(grid->model()->index(0, 0)).left(), 0);
  EXPECT_EQ(fixed->geometry().left(), grid->frameWidth());

  table->moveToRow(50);
  QApplication::processEvents();
  EXPECT_GT(grid->verticalScrollBar()->value(), 0);
  EXPECT_EQ(fixed->verticalScrollBar()->value(), grid->verticalScrollBar()->value());
  EXPECT_EQ(fixed->rowAt(0), grid->rowAt(0));
  EXPECT_EQ(fixed->currentIndex(), grid->currentIndex());
  // Scrolling the grid down moves the fixed column with it.
  grid->verticalScrollBar()->setValue(10);
  EXPECT_EQ(fixed->rowAt(0), grid->rowAt(0));
  // Moving to a fixed cell keeps the sideways position.
  const int sideways = grid->horizontalScrollBar()->value();
  grid->setCurrentIndex(grid->model()->index(12, 0));
  EXPECT_EQ(grid->horizontalScrollBar()->value(), sideways);

  // More fixed columns.
  grid->setFixedColumns(3);
  EXPECT_EQ(fixed->width(), grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2));
  EXPECT_FALSE(fixed->isColumnHidden(2));
  EXPECT_TRUE(fixed->isColumnHidden(3));
}

TEST_F(GridTest, ColumnWithAnEditorOfItsOwn) {
  fillStandard();
  auto columns = courseColumns();
  columns[2].withEditor([](QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->addItems({"ESO1", "BAC2"});
    return combo;
  });
  showGrid(columns);
  grid->setCurrentIndex(grid->model()->index(0, 2));
  key(Qt::Key_F2);
  auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
  ASSERT_NE(combo, nullptr);
  combo->setCurrentIndex(1);
  key(Qt::Key_Return);
  EXPECT_EQ(table->field("NIVEL").asString(), "BAC2");
}

TEST_F(GridTest, EditingTheFixedColumnHappensInTheFixedView) {
  fillStandard();
  auto columns = courseColumns();
  columns[0].readOnly = false;
  showGrid(columns);
  grid->setCurrentIndex(grid->model()->index(1, 0));
  type("9");
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(grid->fixedView()->isAncestorOf(editor));
  key(Qt::Key_Return);
  EXPECT_EQ(table->field("N").asInteger(), 9);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 1));
  EXPECT_TRUE(grid->hasFocus());
}

TEST_F(GridTest, OnlyTheVisibleRowsAreRead) {
  std::vector<Course> many;
  for (int i = 1; i <= 3000; ++i) many.push_back({i, "X", "N", false});
  table->disableControls();
  fill(many);
  table->enableControls();
  showGrid(courseColumns(), {600, 300});
  ASSERT_EQ(grid->model()->rowCount(), 3000);
  const long long before = grid->gridModel()->reads();
  grid->viewport()->repaint();
  grid->fixedView()->viewport()->repaint();
  const long long perRepaint = grid->gridModel()->reads() - before;
  EXPECT_GT(perRepaint, 0);
  EXPECT_LT(perRepaint, 60 * 8);  // a screenful of rows, never the table
  table->last();
  QApplication::processEvents();
  EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 2) >= 2990, true);
}

TEST_F(GridTest, FocusComingInRaisesEntered) {
  fillStandard();
  showGrid();
  int entered = 0;
  QObject::connect(grid, &DataGrid::entered, [&] { ++entered; });
  other->setFocus();
  QApplication::processEvents();
  grid->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(entered, 1);
  // Moving inside the grid (its editor) is not a new entry.
  grid->setCurrentIndex(grid->model()->index(0, 1));
  type("K");
  key(Qt::Key_Return);
  EXPECT_EQ(entered, 1);
}

TEST_F(GridTest, PopupMenuShortcutsWorkFromTheGrid) {
  fillStandard();
  QMenu menu;
  int inserted = 0;
  QAction* insert = menu.addAction("&Insertar línea");
  insert->setShortcut(QKeySequence(Qt::Key_Insert));
  QObject::connect(insert, &QAction::triggered, [&] { ++inserted; });
  showGrid();
  grid->setPopupMenu(&menu);
  key(Qt::Key_Insert);
  EXPECT_EQ(inserted, 1);  // the menu's item, not the grid's own insert
  EXPECT_EQ(table->state(), Table::State::Browse);
}

}  // namespace
