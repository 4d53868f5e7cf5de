// The side screens: subject names, teachers and rooms, one family on the
// data-entry pattern, each reached from its item of the step menu.
#include <QAction>

#include "platform/data_grid.hpp"
#include "screens/sidetables.hpp"
#include "screens_fixture.hpp"

namespace tarvel::screens::test {
namespace {

using app::test::AppTest;

// One row per side screen: its table, its step-menu item, the step it must reach, its title, its
// size, the least splitter position and its columns as field, width and title.
struct SideCase {
  const char* table;
  // A pointer to a member, so that openSide can trigger the item on whichever main window w()
  // returns at the time.
  QAction* app::TControlaForm::*item;
  int step;
  QString title;
  QSize size;
  int splitter;
  std::vector<std::tuple<std::string, int, QString>> columns;
};

const std::vector<SideCase>& sideCases() {
  // Built once on first use and shared by both tests.
  static const std::vector<SideCase> cases = {
      {"nomasg", &app::TControlaForm::Nombresdelasasignaturas1, 20, "Nombres de asignaturas",
       {500, 501}, 401,
       {{"N", 3, "Nº"}, {"ABREV", 5, "Abrev."}, {"ABREV8", 10, "Abrev. larga"},
        {"NOMBRE", 39, "Nombre"}}},
      {"prof", &app::TControlaForm::Profesores1, 21, "Profesores", {617, 345}, 531,
       {{"N", 3, "Nº"}, {"ABREV", 5, "Abrev."}, {"NOMBRE", 39, "Nombre"}, {"DEPART", 32, "DEPART"}}},
      {"aulas", &app::TControlaForm::Aulas1, 23, "Aulas", {400, 480}, 374,
       {{"N", 3, "Nº"}, {"ABREV", 5, "Abrev"}, {"NOMBRE", 39, "Nombre"},
        {"EDIFICIO", 6, "Edificio"}}},
  };
  return cases;
}

class SideTablesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    folder_ = makeDataFolder("d");
    openFolder(folder_);
  }

  // Appends through a separate Table on the main window's database, before any screen opens the
  // table.
  void addRows(const std::string& table, const std::vector<std::pair<int, std::string>>& rows) {
    dbase::Table t(&w().Database);
    t.setTableName(table);
    t.open();
    for (const auto& [n, abrev] : rows) {
      t.append();
      t.field("N").setInteger(n);
      t.field("ABREV").setString(abrev);
      t.post();
    }
  }

  // Triggers the item and checks the step it reached. It returns null when the step's screen is
  // not a SideTableForm, and callers assert on that.
  SideTableForm* openSide(const SideCase& c) {
    (w().*c.item)->trigger();
    EXPECT_EQ(w().Step, c.step);
    return qobject_cast<SideTableForm*>(w().stepScreen());
  }

  std::string folder_;
};

TEST_F(SideTablesTest, EachOpensRenumberedByAbbreviationWithItsLook) {
  for (const SideCase& c : sideCases()) {
    SCOPED_TRACE(c.table);
    // Out of order, with N 1 twice. Each screen renumbers by abbreviation, so AA, MM and ZZ become
    // 1, 2 and 3, in the grid and on disk.
    addRows(c.table, {{7, "ZZ"}, {1, "AA"}, {1, "MM"}});
    SideTableForm* s = openSide(c);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(shown(s->table(), {"N", "ABREV"}),
              (std::vector<std::string>{"1:AA", "2:MM", "3:ZZ"}));
    EXPECT_EQ(s->windowTitle(), c.title);
    EXPECT_EQ(s->helpContext(), 2000);
    // The pane keeps its place, widened as much as the font needs to show
    // every column.
    int columns = 0;
    // Sums the widths the grid gives its columns in the current font. The splitter must sit at the
    // larger of that sum and the case's own position, so with a wide font no column is hidden.
    for (int i = 0; i < int(c.columns.size()); ++i) columns += s->sideGrid()->columnWidth(i);
    EXPECT_GE(s->SplitNomAsg()->position(), std::max(c.splitter, columns));
    const auto& cols = s->sideGrid()->columns();
    ASSERT_EQ(cols.size(), c.columns.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
      EXPECT_EQ(cols[i].field, std::get<0>(c.columns[i]));
      EXPECT_EQ(cols[i].width, std::get<1>(c.columns[i]));
      EXPECT_EQ(cols[i].title, std::get<2>(c.columns[i]));
      EXPECT_FALSE(cols[i].readOnly);
    }
    // Every side grid shares the main window's line menu.
    EXPECT_EQ(s->sideGrid()->popupMenu(), w().PopupMenu1);
    s->FormActivate();
    EXPECT_EQ(s->bounds().topLeft(), QPoint(0, 60));
    EXPECT_EQ(s->bounds().height(), ui::Form::screenArea().height() - 85);
    EXPECT_EQ(onDisk(folder_, c.table, {"N", "ABREV"}, "N"),
              (std::vector<std::string>{"1:AA", "2:MM", "3:ZZ"}));
  }
  EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(SideTablesTest, InsertedRoomTakesTheLinesNumberUntilTheNextOpening) {
  addRows("aulas", {{1, "A1"}, {2, "A2"}, {3, "A3"}});
  const SideCase& rooms = sideCases()[2];
  SideTableForm* s = openSide(rooms);
  ASSERT_NE(s, nullptr);
  // Row 2 is the line with N 3, A3.
  s->table().moveToRow(2);
  w().CurTable = &s->table();
  // The inserted line copies the current line's N 3, so two lines hold N 3 until the screen is
  // opened again.
  w().Inserta->trigger();
  EXPECT_EQ(s->table().field("N").asInteger(), 3);
  s->table().field("ABREV").setString("A0");
  s->table().post();
  // Leaving through another step closes the rooms screen. Reopening renumbers by abbreviation, so
  // A0 comes first and A1 to A3 move up by one.
  w().Profesores1->trigger();  // leave
  s = openSide(rooms);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(shown(s->table(), {"N", "ABREV"}),
            (std::vector<std::string>{"1:A0", "2:A1", "3:A2", "4:A3"}));
}

}  // namespace
}  // namespace tarvel::screens::test
