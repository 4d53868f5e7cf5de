// The whole road of an automatic organisation through the program's own
// windows, on a data folder built here: the types screen of the course,
// the recount, "&Org. Automática" with a "&Todos" run, the screen reloaded
// and every student of the course given a group.
#include <QLabel>
#include <QPushButton>

#include "fixture.hpp"
#include "grouping/ui/tipos.hpp"
#include "organiser/window/organizar.hpp"
#include "platform/report_view.hpp"

namespace tarvel::organiser::test {
namespace {

using app::test::AppTest;
using Row = std::vector<std::pair<std::string, std::string>>;

class OrganiserRoadTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    OrganizerNumbering() = Options{};
    const std::string folder = makeDataFolder("d", {{1, "1EM", "M", "ESO", "1", "MESO1"}});
    dbase::Database db;
    data::pointConnectionAt(db, folder);
    add(db, "cursos", {}, [](dbase::Table& t) {
      t.first();
      t.edit();
      t.field("NGRUP").setInteger(2);
      t.field("MAXALUM").setInteger(10);
      t.post();
    });
    // The subjects of the course as its screen leaves them: the common ones
    // (TIPO 2) without organiser columns, the optional ones with them.
    std::vector<Row> subjects;
    for (const char* s : {"LCL", "MAT"}) subjects.push_back({{"TNC", "MESO1"}, {"ASIG", s}, {"HORAS", "4"}, {"CUENTA", "T"}, {"TIPO", "2"}});
    for (const char* s : {"FRA", "ALE"})
      subjects.push_back({{"TNC", "MESO1"}, {"ASIG", s}, {"HORAS", "2"}, {"CUENTA", "T"}, {"TIPO", "1"}, {"NDIV", "2"},
                          {"MAXALUM", "30"}, {"NPROF", "2"}, {"BLOPT", "1"}, {"NASALUM", "1"}});
    add(db, "asigcur", subjects);
    std::vector<Row> students;
    for (int i = 0; i < 14; ++i)
      students.push_back({{"NOMBRE", "Alumno " + std::to_string(i)}, {"TNC", "MESO1"}, {"ASIG1", "LCL"},
                          {"ASIG2", "MAT"}, {"ASIG3", i % 3 == 0 ? "ALE" : "FRA"}});
    students.push_back({{"NOMBRE", "Otro curso"}, {"TNC", "MESO2"}, {"ASIG1", "LCL"}});
    add(db, "alum", students);
    db.close();
    openFolder(folder);
    w().CourseTurno = "M";
    w().CourseNivel = "ESO";
    w().CourseCurso = "1";
    chooseCourse("MESO1");
  }

  static void add(dbase::Database& db, const char* table, const std::vector<Row>& rows,
                  const std::function<void(dbase::Table&)>& then = {}) {
    dbase::Table t(&db);
    t.setTableName(table);
    t.open();
    for (const Row& row : rows) {
      t.append();
      for (const auto& [f, v] : row) {
        if (t.field(f).type() == dbase::FieldType::Boolean)
          t.field(f).setBoolean(v == "T");
        else
          t.field(f).setString(v);
      }
      t.post();
    }
    if (then) then(t);
  }
};

TEST_F(OrganiserRoadTest, TodosFromTheTypesScreenGivesEveryStudentAGroup) {
  w().MITipos->trigger();
  auto* s = qobject_cast<grouping::ui::TTiposForm*>(w().stepScreen());
  ASSERT_TRUE(s);
  dialogs_.answer(ui::Answer::Yes);  // "Borrar tipos?"
  s->BCalcularTipos()->click();
  ASSERT_GT(s->ODBRVTipos()->groupCount(), 0);
  ASSERT_EQ(s->ODBRVTipGrup()->groupCount(), 0);

  bool opened = false;
  app::test::whenModal<TFormOrganizar>([&opened](TFormOrganizar* f) {
    opened = true;
    EXPECT_FALSE(f->BOrganizarTodos()->isHidden());
    EXPECT_EQ(f->LabTotAlum()->text(), QStringLiteral("   14"));
    f->BOrganizarTodos()->click();
    EXPECT_EQ(f->LabSinColAlum()->text(), QStringLiteral("0"));
    f->BSalir()->click();
  });
  s->BOrgAuto()->click();
  ASSERT_TRUE(opened);

  // The screen reloaded its copies: the groups are there.
  EXPECT_EQ(s->ODBRVTipGrup()->groupCount(), 2);
  dbase::Table alum(&w().Database);
  alum.setTableName("alum");
  alum.open();
  int placed = 0;
  for (alum.first(); !alum.eof(); alum.next()) {
    if (alum.field("TNC").asString() != "MESO1") {
      EXPECT_EQ(alum.field("GRUPO").asString(), "");
      continue;
    }
    const std::string g = alum.field("GRUPO").asString();
    EXPECT_TRUE(g == "A" || g == "B") << alum.field("NOMBRE").asString() << " in group '" << g << "'";
    ++placed;
  }
  EXPECT_EQ(placed, 14);

  // A second window on the course offers no "&Todos" any more.
  app::test::whenModal<TFormOrganizar>([](TFormOrganizar* f) {
    EXPECT_TRUE(f->BOrganizarTodos()->isHidden());
    f->BSalir()->click();
  });
  s->BOrgAuto()->click();
  EXPECT_EQ(s->ODBRVTipGrup()->groupCount(), 2);
}

}  // namespace
}  // namespace tarvel::organiser::test
