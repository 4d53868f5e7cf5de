// The data-entry pattern on its own, as the later screens use it: a screen
// on the teachers' table with the pattern's defaults.
#include <QAction>
#include <QVBoxLayout>

#include "fixture.hpp"
#include "platform/data_grid.hpp"
#include "screens/dataentry.hpp"

namespace tarvel::screens::test {
namespace {

using app::test::AppTest;

// A minimal screen on the pattern: a grid on "prof" ordered by ABREV, with two columns.
class TeachersScreen : public DataEntryForm {
 public:
  explicit TeachersScreen(app::TControlaForm* main) : DataEntryForm(main, main->state()) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new ui::DataGrid(this);
    layout->addWidget(grid);
    initPattern(grid, nullptr,
                {"prof", "", "ABREV",
                 {{"N", 3, QStringLiteral("Nº"), true}, {"ABREV", 5, QStringLiteral("Abrev.")}}});
  }
  using DataEntryForm::gridEnter;
  // onActivate is protected; this wrapper lets the test trigger the screen's placement.
  void FormActivateForTest() { onActivate(); }
};

class PatternTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const std::string folder = makeDataFolder("d");
    openFolder(folder);
    dbase::Table t(&w().Database);
    t.setTableName("prof");
    t.open();
    // The lines are stored with N 5, 5 and 1, out of order. Opening the screen renumbers them by
    // ABREV to 1AA, 2MM and 3ZZ.
    for (auto [n, abrev] : {std::pair{5, "ZZ"}, {5, "AA"}, {1, "MM"}}) {
      t.append();
      t.field("N").setInteger(n);
      t.field("ABREV").setString(abrev);
      t.post();
    }
  }
};

TEST_F(PatternTest, OpensRenumberedPlacesItselfAndClosesItsTable) {
  TeachersScreen s(&w());
  dbase::Table& t = s.table();
  QStringList rows;
  for (t.first(); !t.eof(); t.next())
    rows << QString::fromStdString(t.field("N").asString() + t.field("ABREV").asString());
  EXPECT_EQ(rows, (QStringList{"1AA", "2MM", "3ZZ"}));

  s.show();
  s.FormActivateForTest();
  // The pattern's default placement is under the bar at (0, 60), with a height of the screen area
  // minus 85.
  EXPECT_EQ(s.bounds().topLeft(), QPoint(0, 60));
  EXPECT_EQ(s.bounds().height(), ui::Form::screenArea().height() - 85);

  // A new line takes its N from the main window's SavedN, here 7.
  w().SavedN = 7;
  t.insert();
  EXPECT_EQ(t.field("N").asInteger(), 7);
  t.cancel();

  // Entering the grid makes the screen's table the target of the line commands. Closing the screen
  // closes that table.
  s.gridEnter();
  EXPECT_EQ(w().CurTable, &t);
  s.close();
  EXPECT_FALSE(t.active());
}

}  // namespace
}  // namespace tarvel::screens::test
