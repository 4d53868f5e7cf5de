// The grouped report view on a real engine table.
#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include "dbase/dbase.hpp"
#include "platform/report_view.hpp"

using namespace tarvel::ui;
using tarvel::dbase::Database;
using tarvel::dbase::FieldType;
using tarvel::dbase::Table;

namespace {

// Each test gets a fresh temporary folder holding a six-field table "tipos2" with three rows, and
// a shown ReportView over that table with two layouts and multi-selection.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The engine keeps its table files in the temporary folder, so each test starts from an empty
    // database.
    db.addParam("Path=" + dir.path().toStdString());
    db.open();
    db.createTable("tipos2",
                   {{"N", FieldType::SmallInt, 0, 0},
                    {"NALUM", FieldType::SmallInt, 0, 0},
                    {"ASIGSCU", FieldType::String, 20, 0},
                    {"ASIGS", FieldType::String, 20, 0},
                    {"GRUPO", FieldType::String, 1, 0},
                    {"SELEC", FieldType::Boolean, 0, 0}},
                   {{"N", "N", false}});
    table.setDatabase(&db);
    table.setTableName("tipos2");
    table.open();
    // With the N index in force the rows are read as N 1, 2, 3, which are the row indexes 0, 1 and
    // 2 the tests use.
    table.setIndexName("N");
    // By ASIGSCU, MAT ING holds rows 0 and 2 (5 + 7 = 12) and FRA holds row 1 (4). By GRUPO, A
    // holds rows 1 and 2 (4 + 7 = 11) and B holds row 0 (5).
    add(1, 5, "MAT ING", "MAT ING a", "B");
    add(2, 4, "FRA", "FRA a", "A");
    add(3, 7, "MAT ING", "MAT ING b", "A");
    view.setTable(&table);
    // Each layout names its grouping field and its columns. NALUM is flagged true and is the
    // column whose sum the headings show, as the totals below bear out.
    view.setLayouts({{"Simple", "ASIGSCU", {{"NALUM", "Alum", true}, {"ASIGS", "Asignaturas"}}},
                     {"Por grupo", "GRUPO", {{"NALUM", "Alum", true}, {"N", "N"}}}});
    // Needed by the enumeration test, which selects lines in two groups at once.
    view.setMultiSelect(true);
    view.resize(400, 300);
    view.show();
  }

  void add(int n, int nalum, const char* asigscu, const char* asigs, const char* grupo) {
    table.append();
    table.field("N").setInteger(n);
    table.field("NALUM").setInteger(nalum);
    table.field("ASIGSCU").setString(asigscu);
    table.field("ASIGS").setString(asigs);
    table.field("GRUPO").setString(grupo);
    table.post();
  }

  // With child < 0 this reads the heading at (group, column). Otherwise it takes the group's
  // column-0 item, which holds the children, and reads its child at (child, column). For example,
  // text(1, 1, 0) gives "MAT ING a".
  QString text(int group, int column, int child = -1) {
    QStandardItem* g = view.reportModel()->item(group, child < 0 ? column : 0);
    if (child < 0) return g->text();
    return g->child(child, column)->text();
  }

  QTemporaryDir dir;
  Database db;
  Table table;
  ReportView view;
};

// Groups are sorted by key, so FRA comes before MAT ING even though MAT ING's first row comes
// first in the table.
TEST_F(ReportTest, GroupsRowsUnderHeadingsWithTotals) {
  ASSERT_EQ(view.groupCount(), 2);
  // Headings in ascending order: the total, then the group's name.
  EXPECT_EQ(text(0, 0), "4");
  EXPECT_EQ(text(0, 1), "FRA");
  EXPECT_EQ(text(1, 0), "12");
  EXPECT_EQ(text(1, 1), "MAT ING");
  // Rows keep the table's order inside their group.
  EXPECT_EQ(text(1, 1, 0), "MAT ING a");
  EXPECT_EQ(text(1, 1, 1), "MAT ING b");
  EXPECT_EQ(text(1, 0, 1), "7");
  // The column title comes from the layout ("Asignaturas" for ASIGS), not from the field name.
  EXPECT_EQ(view.reportModel()->headerData(1, Qt::Horizontal).toString(), "Asignaturas");
}

TEST_F(ReportTest, AnotherLayoutGroupsByItsOwnField) {
  LayoutSelector selector;
  selector.setView(&view);
  ASSERT_EQ(selector.count(), 2);
  EXPECT_EQ(selector.itemText(1), "Por grupo");
  selector.setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the test
  // emits it to act as one.
  emit selector.activated(1);
  EXPECT_EQ(view.currentLayout(), 1);
  ASSERT_EQ(view.groupCount(), 2);
  EXPECT_EQ(text(0, 1), "A");
  // Group A sums NALUM over N 2 and 3: 4 + 7 = 11. Group B has only N 1, so its total is 5.
  EXPECT_EQ(text(0, 0), "11");
  EXPECT_EQ(text(1, 0), "5");
  // Changing the layout on the view moves the selector back too.
  view.setCurrentLayout(0);
  EXPECT_EQ(selector.currentIndex(), 0);
}

TEST_F(ReportTest, ReadsTheTableOnlyWhenRefreshed) {
  // The calls nest: only the outer endUpdate reads the table again.
  view.beginUpdate();
  view.beginUpdate();
  add(4, 2, "FRA", "FRA b", "C");
  view.endUpdate();
  EXPECT_EQ(text(0, 0), "4");  // still what it read
  view.endUpdate();
  // The new FRA row adds 2 students, so the total is 4 + 2 = 6 and the group has two rows.
  EXPECT_EQ(text(0, 0), "6");
  EXPECT_EQ(view.reportModel()->item(0)->rowCount(), 2);
}

TEST_F(ReportTest, CollapsingLeavesOnlyTheHeadings) {
  EXPECT_TRUE(view.isExpanded(view.reportModel()->item(0)->index()));
  view.collapseAll();
  for (int g = 0; g < view.groupCount(); ++g)
    EXPECT_FALSE(view.isExpanded(view.reportModel()->item(g)->index()));
}

TEST_F(ReportTest, FocusedLineIsAnItemOrAGroup) {
  EXPECT_EQ(view.currentLine(), ReportView::Line::None);
  EXPECT_EQ(view.currentRow(), -1);

  ASSERT_TRUE(view.focusRow(2));  // "MAT ING b"
  EXPECT_EQ(view.currentLine(), ReportView::Line::Item);
  EXPECT_EQ(view.currentRow(), 2);
  EXPECT_EQ(view.currentGroupKey(), "MAT ING");
  EXPECT_EQ(view.fieldText(view.currentRow(), "N"), "3");

  ASSERT_TRUE(view.focusGroup("MAT ING"));
  EXPECT_EQ(view.currentLine(), ReportView::Line::Group);
  // Focusing a group reports the group's first row (N 1), and currentGroupRows lists every row of
  // the group in table order.
  EXPECT_EQ(view.currentRow(), 0);  // the group's first row
  EXPECT_EQ(view.currentGroupRows(), std::vector<int>({0, 2}));

  // A refresh keeps the focus on the same line.
  view.refresh();
  EXPECT_EQ(view.currentLine(), ReportView::Line::Group);
  EXPECT_EQ(view.currentGroupKey(), "MAT ING");
}

// A line focused inside a closed group is opened into sight; a view can be
// left with no line focused at all.
TEST_F(ReportTest, AFocusedLineIsInSightOrThereIsNone) {
  view.collapseAll();
  // Row 2 sits in the collapsed MAT ING group.
  ASSERT_TRUE(view.focusRow(2));
  EXPECT_TRUE(view.isExpanded(view.currentIndex().parent()));
  // The focused line is also the selected one.
  EXPECT_TRUE(view.selectionModel()->isRowSelected(view.currentIndex().row(), view.currentIndex().parent()));
  EXPECT_EQ(view.groupKeyOf(2), "MAT ING");
  EXPECT_EQ(view.groupKeyOf(1), "FRA");
  view.clearFocusedLine();
  EXPECT_EQ(view.currentLine(), ReportView::Line::None);
  EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());
}

TEST_F(ReportTest, EnumeratesTheSelectedRowsOnTheTablesCursor) {
  // Whole rows are added to the selection, so an item and a heading can both be selected.
  auto select = [&](const QModelIndex& index) {
    view.selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  QStandardItem* mat = view.reportModel()->item(1);
  select(mat->child(1)->index());                  // row 2
  // A selected heading stands for all of its group's rows; FRA has only row 1.
  select(view.reportModel()->item(0)->index());    // the FRA group: row 1
  std::vector<int> visited;
  view.enumerateSelected([&](Table& t) {
    visited.push_back(t.rowIndex());
    // The callback gets the table already moved to each selected row, so edit and post change that
    // row.
    t.edit();
    t.field("SELEC").setBoolean(true);
    t.post();
  });
  // Rows are visited in table order (1, 2), not in the order they were selected.
  EXPECT_EQ(visited, std::vector<int>({1, 2}));
  for (int r = 0; r < 3; ++r) {
    table.moveToRow(r);
    EXPECT_EQ(table.field("SELEC").asBoolean(), r != 0) << r;
  }
}

TEST_F(ReportTest, EmptyOrClosedTableShowsNoLines) {
  // Both an empty table and a closed one leave the view with no groups, no current row and nothing
  // to enumerate.
  table.emptyTable();
  view.refresh();
  EXPECT_EQ(view.groupCount(), 0);
  table.close();
  view.refresh();
  EXPECT_EQ(view.groupCount(), 0);
  EXPECT_EQ(view.currentRow(), -1);
  int calls = 0;
  view.enumerateSelected([&](Table&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
