// The types screen driven offscreen: opening it on a course, the views and
// grids, the recount with its question, a check box, and the merge back
// when the step is left.
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>

#include "fixture.hpp"
#include "grouping/ui/tipos.hpp"
#include "platform/report_view.hpp"

namespace tarvel::grouping::ui::test {
namespace {

using app::test::AppTest;

class TiposTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const std::string folder = makeDataFolder("d", {{1, "1EM", "M", "ESO", "1", "MESO1"}});
    dbase::Database db;
    data::pointConnectionAt(db, folder);
    auto add = [&](const char* table, const std::vector<app::test::FieldTexts>& rows) {
      app::test::appendRows(db, table, rows);
    };
    add("alum", {{{"NOMBRE", "Ana"}, {"TNC", "MESO1"}, {"OPCION", "A"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "FRA"}},
                 {{"NOMBRE", "Blas"}, {"TNC", "MESO1"}, {"OPCION", "A"}, {"ASIG1", "MAT"}, {"ASIG2", "LCL"}, {"ASIG3", "FRA"}},
                 {{"NOMBRE", "Ciro"}, {"TNC", "MESO1"}, {"OPCION", "B"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "RMAT"}}});
    add("asigcur", {{{"TNC", "MESO1"}, {"ASIG", "LCL"}, {"HORAS", "4"}, {"CUENTA", "T"}, {"TIPO", "1"}},
                    {{"TNC", "MESO1"}, {"ASIG", "MAT"}, {"HORAS", "4"}, {"CUENTA", "T"}, {"TIPO", "1"}},
                    {{"TNC", "MESO1"}, {"ASIG", "FRA"}, {"HORAS", "2.5"}, {"CUENTA", "T"}, {"TIPO", "1"}},
                    {{"TNC", "MESO1"}, {"ASIG", "RMAT"}, {"HORAS", "2"}, {"CUENTA", "T"}, {"TIPO", "1"}}});
    add("tipos", {{{"N", "5"}, {"NALUM", "9"}, {"TNC", "MESO1"}, {"ASIG1", "XX"}},
                  {{"N", "6"}, {"NALUM", "4"}, {"TNC", "OTRO"}, {"ASIG1", "YY"}}});
    add("tipgrup", {{{"N", "7"}, {"NALUM", "1"}, {"TNC", "MESO1"}, {"TNCG", "MESO1A"}, {"GRUPO", "A"}, {"OPCION", "A"},
                     {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "FRA"}, {"DIV3", "1"}, {"CON3", "X"}}});
    db.close();
    openFolder(folder);
    w().CourseTurno = "M";
    w().CourseNivel = "ESO";
    w().CourseCurso = "1";
    chooseCourse("MESO1");
  }

  TTiposForm* openTypes() {
    w().MITipos->trigger();
    auto* s = qobject_cast<TTiposForm*>(w().stepScreen());
    EXPECT_NE(s, nullptr);
    return s;
  }

  // The headings' labels: in the first column, or the second where the
  // first holds the group's total.
  static QStringList groupKeys(tarvel::ui::ReportView* v, int column = 1) {
    QStringList keys;
    for (int g = 0; g < v->reportModel()->rowCount(); ++g) keys << v->reportModel()->item(g, column)->text();
    return keys;
  }

  static QStringList gridRow(QTableWidget* g, int row) {
    QStringList out;
    for (int c = 0; c < g->columnCount(); ++c) out << (g->item(row, c) ? g->item(row, c)->text() : QString());
    return out;
  }

  std::vector<std::string> masterRows(const char* table) {
    dbase::Table t(&w().Database);
    t.setTableName(table);
    t.open();
    std::vector<std::string> out;
    for (t.first(); !t.eof(); t.next())
      out.push_back(t.field("N").asString() + ":" + t.field("NALUM").asString() + ":" + t.field("TNC").asString());
    return out;
  }
};

TEST_F(TiposTest, OpenRecountLookAndClose) {
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->windowTitle(), "Tipos de M ESO 1");
  EXPECT_EQ(s->helpContext(), 2006);
  EXPECT_EQ(s->bounds().topLeft(), QPoint(0, 60));
  // The loaded copies: one type, one group type in group A, one connection.
  EXPECT_EQ(s->ODBRVTipos()->groupCount(), 1);
  EXPECT_EQ(groupKeys(s->ODBRVTipGrup()), QStringList{"A"});
  EXPECT_EQ(groupKeys(s->ODBRVConex(), 0), QStringList{"X"});
  EXPECT_EQ(s->OvcViewComboBox2()->count(), 4);
  EXPECT_EQ(gridRow(s->SGTipos(), 1), (QStringList{"Total", "9"}));
  // No group focused at opening: the group grid stays blank.
  EXPECT_EQ(gridRow(s->SGTipGrup(), 0), (QStringList{"", "", ""}));

  // Choosing the group fills its grid.
  ASSERT_TRUE(s->ODBRVTipGrup()->focusGroup("A"));
  s->ODBRVTipGrupMouseUp();
  EXPECT_EQ(gridRow(s->SGTipGrup(), 0), (QStringList{"Asig", "Alum", "Horas"}));
  EXPECT_EQ(gridRow(s->SGTipGrup(), 1), (QStringList{"Total", "1", "2"}));
  EXPECT_EQ(gridRow(s->SGTipGrup(), 2), (QStringList{"FRA .1", "1", "2"}));

  // Recount, answering "Yes": the old types go, the students make two.
  dialogs_.answer(tarvel::ui::Answer::Yes);
  s->BCalcularTipos()->click();
  EXPECT_EQ(shownTexts(), QStringList{"Borrar tipos?"});
  EXPECT_EQ(dialogs_.last().buttons, tarvel::ui::Buttons::YesNoCancel);
  EXPECT_EQ(groupKeys(s->ODBRVTipos()), (QStringList{"           --FRA", "           --RMAT"}));
  EXPECT_EQ(s->ODBRVTipGrup()->groupCount(), 0);
  EXPECT_EQ(s->ODBRVConex()->groupCount(), 0);
  EXPECT_EQ(gridRow(s->SGTipos(), 1), (QStringList{"Total", "3"}));
  EXPECT_EQ(gridRow(s->SGTipos(), 2), (QStringList{"FRA", "2"}));
  EXPECT_EQ(gridRow(s->SGTipos(), 3), (QStringList{"RMAT", "1"}));
  EXPECT_EQ(gridRow(s->SGTipGrup(), 1), (QStringList{"", "", ""}));

  // OPCION now tells the types apart in their keys.
  s->CBOpcion()->click();
  EXPECT_EQ(groupKeys(s->ODBRVTipos()), (QStringList{"Op:A       --FRA", "Op:B       --RMAT"}));

  // Leaving the step merges the copies back; the other course is kept.
  w().MIAlumnos->trigger();
  EXPECT_EQ(masterRows("tipos"), (std::vector<std::string>{"2:4:OTRO", "10000:2:MESO1", "10001:1:MESO1"}));
  EXPECT_TRUE(masterRows("tipgrup").empty());
}

TEST_F(TiposTest, CancelKeepsTheTypesAndButtonsFollowTheFocus) {
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  dialogs_.answer(tarvel::ui::Answer::Cancel);
  s->BCalcularTipos()->click();
  EXPECT_EQ(s->ODBRVTipos()->groupCount(), 1);
  EXPECT_EQ(s->ODBRVTipGrup()->groupCount(), 1);
  s->ODBRVTipGrupEnter();
  EXPECT_TRUE(s->BTrasladarArriba()->isEnabled());
  EXPECT_FALSE(s->BTrasladarAbajo()->isEnabled());
  s->ODBRVTiposEnter();
  EXPECT_TRUE(s->BTrasladarAbajo()->isEnabled());
  EXPECT_FALSE(s->BTrasladarArriba()->isEnabled());
  // The recount's chain assigned the placed student of group A.
  dbase::Table alum(&w().Database);
  alum.setTableName("alum");
  alum.open();
  alum.first();
  EXPECT_EQ(alum.field("GRUPO").asString(), "A");
  EXPECT_EQ(alum.field("DIV3").asString(), "1");
}

TEST_F(TiposTest, ACourseWithoutTypesShowsEmptyViewsAndWritesNothing) {
  chooseCourse("MESO9");
  const auto tipos = masterRows("tipos");
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ODBRVTipos()->groupCount(), 0);
  EXPECT_EQ(s->ODBRVTipGrup()->groupCount(), 0);
  EXPECT_EQ(s->ODBRVConex()->groupCount(), 0);
  EXPECT_EQ(gridRow(s->SGTipos(), 0), (QStringList{"", ""}));
  w().MIAlumnos->trigger();
  // Renumbered by the opening, nothing else.
  EXPECT_EQ(masterRows("tipos"), (std::vector<std::string>{"1:9:MESO1", "2:4:OTRO"}));
  EXPECT_EQ(tipos.size(), 2u);
  EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(TiposTest, OrganiserHook) {
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  auto selec = [&] {
    dbase::Table t(&w().Database);
    t.setTableName("tipos2");
    t.open();
    t.first();
    return t.field("SELEC").asBoolean();
  };
  // A window closed without a run: the selection marks go, nothing else.
  s->RunOrganizer = [&](TTiposForm& f) {
    f.TTipos().first();
    f.ODBRVTiposEnumerate(f.TTipos());
    EXPECT_TRUE(selec());
    EXPECT_EQ(f.TTipos().field("TNC").asString(), "MESO1");
    return false;
  };
  s->BOrgAuto()->click();
  EXPECT_FALSE(selec());
  EXPECT_EQ(s->ODBRVTipos()->groupCount(), 1);
  // A run written into the masters: the copies are loaded again and the
  // students assigned.
  s->RunOrganizer = [&](TTiposForm&) {
    dbase::Table t(&w().Database);
    t.setTableName("tipgrup");
    t.open();
    t.first();
    t.edit();
    t.field("GRUPO").setString("Z");
    t.field("TNCG").setString("MESO1Z");
    t.post();
    return true;
  };
  s->BOrgAuto()->click();
  EXPECT_EQ(groupKeys(s->ODBRVTipGrup()), QStringList{"Z"});
  dbase::Table alum(&w().Database);
  alum.setTableName("alum");
  alum.open();
  alum.first();
  EXPECT_EQ(alum.field("GRUPO").asString(), "Z");
}

}  // namespace
}  // namespace tarvel::grouping::ui::test
