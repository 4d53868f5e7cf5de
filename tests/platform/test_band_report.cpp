// The banded report on a real engine table.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "dbase/dbase.hpp"
#include "platform/band_report.hpp"

using namespace tarvel::ui;
using tarvel::dbase::Database;
using tarvel::dbase::FieldType;
using tarvel::dbase::Table;

namespace {

// Each test gets a fresh temporary folder holding a database whose table "alum" has two string
// fields, NOMBRE (50 wide) and GRUPO (2 wide). The test fills rows with add and sets up bands on
// report before calling run.
class BandReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp stops here if the temporary folder could not be made, since the database path points
    // into it.
    ASSERT_TRUE(dir.isValid());
    db.addParam("Path=" + dir.path().toStdString());
    db.open();
    // The table must exist before the table object below can open it.
    db.createTable("alum",
                   {{"NOMBRE", FieldType::String, 50, 0}, {"GRUPO", FieldType::String, 2, 0}},
                   {});
    table.setDatabase(&db);
    table.setTableName("alum");
    table.open();
  }

  // Each row is appended, filled and then posted, so that run finds it in the table.
  void add(const char* name, const char* group) {
    table.append();
    table.field("NOMBRE").setString(name);
    table.field("GRUPO").setString(group);
    table.post();
  }

  // Reads the current record, so inside a beforePrint or a group key it gives the row being
  // printed at that moment.
  QString field(const char* name) { return QString::fromStdString(table.field(name).asString()); }

  // The title, then one line per printed student: count, name.
  void oneList() {
    // The title label sits at x 0 with height 30; each detail line is a counter at x 0, 30 wide,
    // then the name at x 40, 200 wide. lines() joins the texts of one printed line with " | ".
    report.setTable(&table);
    report.title().label("Listado de alumnos", 0, 12);
    report.title().height = 30;
    report.detail().count(0, 30).fieldText("NOMBRE", 40, 200);
  }

  QTemporaryDir dir;
  Database db;
  Table table;
  BandReport report;
};

TEST_F(BandReportTest, DetailLinesAreNumberedOnlyWhenPrinted) {
  add("ANA", "A");
  add("LUIS", "B");
  add("PEPA", "A");
  oneList();
  // Only group A rows print; LUIS is skipped and takes no number, so PEPA is counted 2, not 3.
  report.detail().beforePrint = [&] { return field("GRUPO") == "A"; };
  const auto pages = report.run();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].lines(), QStringList({"Listado de alumnos", "1 | ANA", "2 | PEPA"}));
}

TEST_F(BandReportTest, EachGroupStartsAPageAndTheCountRunsOn) {
  add("ANA", "A");
  add("PEPA", "A");
  add("LUIS", "B");
  report.setTable(&table);
  report.title().label("Por grupos", 0, 12);
  report.title().height = 30;
  int groupsPrinted = 0;
  // The group key is read for each row; when it changes from A to B a new page starts with the
  // group band.
  auto& group = report.group([&] { return field("GRUPO"); });
  group.label("Grupo:", 0, 10).fieldText("GRUPO", 60, 40, 10);
  group.height = 30;
  group.afterPrint = [&] { ++groupsPrinted; };
  report.detail().count(0, 30).fieldText("NOMBRE", 40, 200);

  const auto pages = report.run();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines(), QStringList({"Por grupos", "Grupo: | A", "1 | ANA", "2 | PEPA"}));
  // The detail count runs on across groups (3 for LUIS), and afterPrint runs once for each printed
  // group band.
  EXPECT_EQ(pages[1].lines(), QStringList({"Grupo: | B", "3 | LUIS"}));
  EXPECT_EQ(groupsPrinted, 2);
}

TEST_F(BandReportTest, AFullPageGoesOnToTheNextWithTheGroupBandAgain) {
  for (int i = 0; i < 5; ++i) add(qPrintable(QString("ALUMNO %1").arg(i)), "A");
  report.setTable(&table);
  report.title().height = 0;
  report.group([&] { return field("GRUPO"); }).fieldText("GRUPO", 0, 40);
  // Five rows at two to a page give three pages, each opened by the group band again: ALUMNO 0 and
  // 1, then 2 and 3, then 4.
  report.detail().height = 400;  // two lines to a page
  report.detail().count(0, 30);
  const auto pages = report.run();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1].lines(), QStringList({"A", "3", "4"}));
  EXPECT_EQ(pages[2].lines(), QStringList({"A", "5"}));
  // Lines stay inside the 10 mm margins.
  const double bottom = report.pageSize().height() - 100 / 254.0 * 96.0;
  for (const auto& page : pages)
    for (const auto& text : page.texts) EXPECT_LE(text.rect.top(), bottom);
}

TEST_F(BandReportTest, AWrappedTextStretchesItsBandAndPushesTheNextLine) {
  add("ANA MARIA DE LOS ANGELES", "A");
  add("LUIS", "B");
  report.setTable(&table);
  report.title().height = 0;
  report.detail().height = 19;
  // The 60-wide name field fits only "ANA" on the first line; wrap lets the rest flow onto lines
  // below while GRUPO stays on the first.
  report.detail().count(0, 30).fieldText("NOMBRE", 40, 60).wrap().fieldText("GRUPO", 110, 20);
  const auto pages = report.run();
  ASSERT_EQ(pages.size(), 1u);
  const QStringList lines = pages[0].lines();
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines.front(), "1 | ANA | A");
  EXPECT_EQ(lines.back(), "2 | LUIS | B");
  // The word breaks of the wrapped part may vary, so only its joined text is checked.
  EXPECT_EQ(lines.mid(1, lines.size() - 2).join(' '), "MARIA DE LOS ANGELES");
  // The second row starts below the last line of the first.
  double lastOfFirst = 0, second = 0;
  for (const auto& t : pages[0].texts) {
    if (t.text == "2") second = t.rect.top();
    else if (t.text != "LUIS" && t.text != "B") lastOfFirst = std::max(lastOfFirst, t.rect.top());
  }
  // The second row's number is placed at least 12 units below the lowest wrapped line, so the
  // stretched band pushed it down.
  EXPECT_GE(second - lastOfFirst, 12);
}

TEST_F(BandReportTest, RowsFollowTheGivenOrder) {
  add("ANA", "B");
  add("LUIS", "A");
  oneList();
  // Row 1 (LUIS) prints first, and the count follows the printed order, not the table's.
  report.setRowOrder({1, 0});
  EXPECT_EQ(report.run()[0].lines(), QStringList({"Listado de alumnos", "1 | LUIS", "2 | ANA"}));
}

TEST_F(BandReportTest, EmptyTableGivesNoReportUnlessAsked) {
  oneList();
  // With no rows, run gives no pages; setPrintIfEmpty then gives one page with the title alone.
  EXPECT_TRUE(report.run().empty());
  report.setPrintIfEmpty(true);
  const auto pages = report.run();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].lines(), QStringList({"Listado de alumnos"}));
}

TEST_F(BandReportTest, PrintsToAPagedDevice) {
  add("ANA", "A");
  oneList();
  const QString file = dir.filePath("listado.pdf");
  {
    QPdfWriter pdf(file);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    report.print(&pdf);
  }
  // Leaving the block destroys the writer, which finishes the file before its size is read; over
  // 500 bytes shows pages were written.
  EXPECT_GT(QFileInfo(file).size(), 500);
}

}  // namespace
