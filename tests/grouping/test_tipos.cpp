// The types screen driven offscreen: opening it on a course, the views and
// grids, the recount with its question, a check box, and the merge back
// when the step is left.
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>

#include "fixture.hpp"
#include "grouping/ui/tipos.hpp"
#include "grouping/ui/trasladar.hpp"
#include "platform/report_view.hpp"

namespace tarvel::grouping::ui::test {
namespace {

using app::test::AppTest;

class TiposTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const std::string folder = makeDataFolder("d", {{1, "1EM", "M", "ESO", "1", "MESO1"}});
    folder_ = folder;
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

  // A field of every row of a table, as a connection of its own reads the
  // files.
  std::vector<std::string> onDisk(const char* table, const char* field) {
    dbase::Database db;
    data::pointConnectionAt(db, folder_);
    dbase::Table t(&db);
    t.setTableName(table);
    t.open();
    std::vector<std::string> out;
    for (t.first(); !t.eof(); t.next()) out.push_back(t.field(field).asString());
    return out;
  }

  // What the close box of a window's frame sends.
  static void closeByFrame(QWidget* window) {
    QCloseEvent close;
    QApplication::sendEvent(window->windowHandle(), &close);
  }

  std::string folder_;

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

// Students moved into a group reach alum at once; tipos and tipgrup get
// them when the screen merges its working copies back, which every way out of
// the screen does, ending the program included.
TEST_F(TiposTest, EveryWayOutMergesTheWorkingCopiesBack) {
  const std::pair<const char*, std::function<void(TTiposForm*)>> ways[] = {
      {"Salir", [&](TTiposForm*) { QTest::mouseClick(w().BSalir, Qt::LeftButton); }},
      {"Salir of the step menu", [&](TTiposForm*) { w().Salir1->trigger(); }},
      {"the bar's close box", [&](TTiposForm*) { closeByFrame(&w()); }},
      {"the screen's close box", [&](TTiposForm* s) { closeByFrame(s); }},
      {"a step of the menu", [&](TTiposForm*) { w().MIAlumnos->trigger(); }},
      {"Siguiente", [&](TTiposForm*) { QTest::mouseClick(w().BSiguiente, Qt::LeftButton); }},
      {"Anterior", [&](TTiposForm*) { QTest::mouseClick(w().BAnterior, Qt::LeftButton); }},
  };
  for (const auto& [way, leave] : ways) {
    SCOPED_TRACE(way);
    TearDown();
    SetUp();
    TTiposForm* s = openTypes();
    ASSERT_TRUE(s);
    // Recount afresh: Ana and Blas form the first type; both go to group C.
    dialogs_.answer(tarvel::ui::Answer::Yes);
    QTest::mouseClick(s->BCalcularTipos(), Qt::LeftButton);
    ASSERT_TRUE(s->ODBRVTipos()->focusRow(0));
    app::test::whenModal<TTrasladarForm>([](TTrasladarForm* d) {
      d->SENumero()->setValue(2);
      QTest::keyClicks(d->EdGrupo(), "C");
      QTest::mouseClick(d->BOK(), Qt::LeftButton);
    });
    QTest::mouseClick(s->BTrasladarAbajo(), Qt::LeftButton);
    ASSERT_EQ(onDisk("alum", "GRUPO"), (std::vector<std::string>{"C", "C", ""}));

    leave(s);
    EXPECT_EQ(onDisk("tipgrup", "GRUPO"), std::vector<std::string>{"C"});
    EXPECT_EQ(onDisk("tipgrup", "NALUM"), std::vector<std::string>{"2"});
    // The course's types: Ana and Blas's now empty, Ciro's; the other
    // course's type is kept.
    EXPECT_EQ(onDisk("tipos", "TNC"), (std::vector<std::string>{"OTRO", "MESO1", "MESO1"}));
    EXPECT_EQ(onDisk("tipos", "NALUM"), (std::vector<std::string>{"4", "0", "1"}));
    EXPECT_EQ(onDisk("alum", "GRUPO"), (std::vector<std::string>{"C", "C", ""}));
  }
}

// "Borrar tipos?" is asked under the ordinary pointer; the hourglass shows
// once it is answered.
TEST_F(TiposTest, TheHourglassComesAfterTheRecountsQuestion) {
  class CursorAtQuestion : public tarvel::ui::ScriptedDialogs {
   public:
    bool hourglassAtQuestion = true;
    tarvel::ui::Answer messageBox(const QString& text, tarvel::ui::Buttons buttons, tarvel::ui::Icon icon,
                                  const QString& caption) override {
      hourglassAtQuestion = QApplication::overrideCursor() != nullptr;
      return ScriptedDialogs::messageBox(text, buttons, icon, caption);
    }
  };
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  CursorAtQuestion dialogs;
  dialogs.answer(tarvel::ui::Answer::No);
  // The recount and its chain reopen the screen's tables as each part of
  // the work ends.
  int reopened = 0, underHourglass = 0;
  s->logic().afterReopen = [&] {
    ++reopened;
    if (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor) ++underHourglass;
  };
  QTest::mouseClick(s->BCalcularTipos(), Qt::LeftButton);
  ASSERT_EQ(dialogs.texts(), QStringList{"Borrar tipos?"});
  EXPECT_FALSE(dialogs.hourglassAtQuestion);
  EXPECT_GT(reopened, 0);
  EXPECT_EQ(underHourglass, reopened);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The summary grids keep their title row and their "Total" row in sight
// while their subjects scroll.
TEST_F(TiposTest, SummaryGridsKeepTitleAndTotalInSight) {
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  for (QTableWidget* grid : {s->SGTipos(), s->SGTipGrup()}) {
    SCOPED_TRACE(grid->objectName().toStdString());
    grid->resize(grid->width(), 12 * grid->rowHeight(0));
    QApplication::processEvents();
    auto* fixed = grid->findChild<QTableView*>(QStringLiteral("fixedRows"));
    ASSERT_NE(fixed, nullptr);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_GT(grid->rowAt(0), 2);  // the grid itself has scrolled
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_EQ(fixed->geometry().topLeft(), grid->viewport()->geometry().topLeft());
    EXPECT_EQ(fixed->height(), grid->rowHeight(0) + grid->rowHeight(1));
    EXPECT_EQ(fixed->width(), grid->viewport()->width());
    // It shows the grid's own first two rows, and nothing else.
    EXPECT_EQ(fixed->model(), grid->model());
    EXPECT_EQ(fixed->rowAt(0), 0);
    EXPECT_EQ(fixed->rowAt(grid->rowHeight(0)), 1);
    EXPECT_TRUE(fixed->isRowHidden(2));
    for (int c = 0; c < grid->columnCount(); ++c) EXPECT_EQ(fixed->columnWidth(c), grid->columnWidth(c));
  }
  EXPECT_EQ(s->SGTipos()->item(0, 0)->text(), "AsigDv");
  EXPECT_EQ(s->SGTipos()->item(1, 0)->text(), "Total");
}

}  // namespace
}  // namespace tarvel::grouping::ui::test
