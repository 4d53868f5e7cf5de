// The whole road of an automatic organisation through the program's own
// windows, on a data folder built here: the types screen of the course,
// the recount, "&Org. Automática" with a "&Todos" run, the screen reloaded
// and every student of the course given a group.
#include <QLabel>
#include <QPushButton>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>

#include "exchange/exchange.hpp"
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
    tarvel::app::test::appendRows(db, table, rows, then);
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

std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A save that fails half way (the disk refuses to let tipos grow, as a full
// one would, after the course's old rows are gone from the new table) is
// told in a message; tipos and tipgrup stay as they were, byte for byte;
// the types screen goes on with its working copies, and the next run saves.
TEST_F(OrganiserRoadTest, ASaveThatFailsIsToldAndTheTypesScreenGoesOn) {
  const std::filesystem::path folder = w().DataFolder;
  {
    // Other courses' types make tipos the biggest file the save copies, so
    // that its copy is still made and the first new row is the write that
    // fails.
    std::vector<Row> others;
    for (int i = 0; i < 300; ++i) others.push_back({{"N", std::to_string(i + 1)}, {"NALUM", "1"}, {"TNC", "MESO2"}, {"ASIG1", "LCL"}});
    dbase::Database db;
    data::pointConnectionAt(db, folder.string());
    add(db, "tipos", others);
    db.close();
  }
  w().MITipos->trigger();
  auto* s = qobject_cast<grouping::ui::TTiposForm*>(w().stepScreen());
  ASSERT_TRUE(s);
  dialogs_.answer(ui::Answer::Yes);  // "Borrar tipos?"
  s->BCalcularTipos()->click();
  // Out and in again: the course's types are in tipos, for the save to
  // delete from its copy.
  w().BAnterior->click();
  w().BSiguiente->click();
  s = qobject_cast<grouping::ui::TTiposForm*>(w().stepScreen());
  ASSERT_TRUE(s);
  const int types = s->ODBRVTipos()->groupCount();
  ASSERT_GT(types, 0);
  const int typeRows = s->TTipos().recordCount();

  std::map<std::string, std::string> tables;
  std::uintmax_t largest = 0;
  for (const char* name : {"tipos.dbf", "tipos.mdx", "tipgrup.dbf", "tipgrup.mdx"}) {
    tables[name] = fileBytes(folder / name);
    largest = std::max<std::uintmax_t>(largest, tables[name].size());
  }
  ASSERT_EQ(tables["tipos.dbf"].size(), largest);

  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  app::test::whenModal<TFormOrganizar>([&](TFormOrganizar* f) {
    f->BOrganizarTodos()->click();
    struct rlimit small = was;
    small.rlim_cur = largest;
    ::setrlimit(RLIMIT_FSIZE, &small);
    f->BSalir()->click();
  });
  dialogs_.clear();
  s->BOrgAuto()->click();
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, oldSignal);

  ASSERT_EQ(shownTexts().size(), 1) << shownTexts().join(" / ").toStdString();
  EXPECT_TRUE(shownTexts()[0].startsWith(QString::fromUtf8(kSaveFailed))) << shownTexts()[0].toStdString();
  EXPECT_TRUE(shownTexts()[0].contains(QStringLiteral("tipos"), Qt::CaseInsensitive)) << shownTexts()[0].toStdString();
  for (const auto& [name, bytes] : tables) EXPECT_EQ(fileBytes(folder / name), bytes) << name;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().rfind(".tarvel-", 0), std::string::npos) << e.path();

  // The screen is the same, its copies as before the run.
  ASSERT_EQ(w().stepScreen(), s);
  EXPECT_EQ(s->ODBRVTipos()->groupCount(), types);
  EXPECT_EQ(s->TTipos().recordCount(), typeRows);
  EXPECT_EQ(s->ODBRVTipGrup()->groupCount(), 0);

  // It goes on: a second run, on a sound disk, is saved and shown.
  dialogs_.clear();
  app::test::whenModal<TFormOrganizar>([](TFormOrganizar* f) {
    f->BOrganizarTodos()->click();
    f->BSalir()->click();
  });
  s->BOrgAuto()->click();
  EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(" / ").toStdString();
  EXPECT_EQ(s->ODBRVTipGrup()->groupCount(), 2);
  w().BAnterior->click();  // the merge of the copies on leaving
  EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(" / ").toStdString();
  EXPECT_NE(fileBytes(folder / "tipgrup.dbf"), tables["tipgrup.dbf"]);
}

// The example exchange folder imported, course M ESO 1 chosen, its subjects
// rebuilt by their screen and the organiser columns of the optional ones
// filled (REL and VAL one block, FRA another), the recount, "&Todos": every
// student of the course ends in a group.
TEST_F(AppTest, ExampleExchangeDataOrganisedFromTheTypesScreen) {
  OrganizerNumbering() = Options{};
  const std::string folder = (root_ / "ejemplo").string() + "/";
  {
    dbase::Database db;
    exchange::importDataFolder(db, TARVEL_EXAMPLE_EXCHANGE, folder);
  }
  openFolder(folder);
  data::completeAlumTags(w().Database);
  w().CourseTurno = "M";
  w().CourseNivel = "ESO";
  w().CourseCurso = "1";
  chooseCourse("MESO1");

  w().MIAsiCur->trigger();  // rebuilds the course's subjects and their kinds
  w().MIAlumnos->trigger();
  {
    dbase::Table cursos(&w().Database);
    cursos.setTableName("cursos");
    cursos.open();
    cursos.setFilter("TNC", "MESO1");
    cursos.first();
    ASSERT_FALSE(cursos.isEmpty());
    cursos.edit();
    cursos.field("NGRUP").setInteger(2);
    cursos.field("MAXALUM").setInteger(15);
    cursos.post();
    dbase::Table asig(&w().Database);
    asig.setTableName("asigcur");
    asig.open();
    asig.setFilter("TNC", "MESO1");
    std::set<std::string> optional;
    for (asig.first(); !asig.eof(); asig.next()) {
      const std::string code = asig.field("ASIG").asString();
      if (asig.field("TIPO").asInteger() != 1) continue;
      optional.insert(code);
      asig.edit();
      asig.field("NDIV").setInteger(code == "REL" ? 2 : 1);
      asig.field("MAXALUM").setInteger(15);
      asig.field("NPROF").setInteger(code == "REL" ? 2 : 1);
      asig.field("BLOPT").setInteger(code == "FRA" ? 2 : 1);
      asig.field("NASALUM").setInteger(1);
      asig.post();
    }
    EXPECT_EQ(optional, (std::set<std::string>{"FRA", "REL", "VAL"}));
  }

  w().MITipos->trigger();
  auto* s = qobject_cast<grouping::ui::TTiposForm*>(w().stepScreen());
  ASSERT_TRUE(s);
  dialogs_.answer(ui::Answer::Yes);  // "Borrar tipos?"
  s->BCalcularTipos()->click();
  ASSERT_GT(s->ODBRVTipos()->groupCount(), 0);

  bool opened = false;
  app::test::whenModal<TFormOrganizar>([&opened](TFormOrganizar* f) {
    opened = true;
    EXPECT_EQ(f->LabTotAlum()->text(), QStringLiteral("   24"));
    f->BOrganizarTodos()->click();
    EXPECT_EQ(f->LabSinColAlum()->text(), QStringLiteral("0"));
    f->BSalir()->click();
  });
  s->BOrgAuto()->click();
  ASSERT_TRUE(opened);
  EXPECT_EQ(s->ODBRVTipGrup()->groupCount(), 2);

  dbase::Table alum(&w().Database);
  alum.setTableName("alum");
  alum.open();
  alum.setFilter("TNC", "MESO1");
  int placed = 0;
  for (alum.first(); !alum.eof() && !alum.isEmpty(); alum.next()) {
    const std::string g = alum.field("GRUPO").asString();
    EXPECT_TRUE(g == "A" || g == "B") << alum.field("NOMBRE").asString() << " in group '" << g << "'";
    ++placed;
  }
  EXPECT_EQ(placed, 24);
}

}  // namespace
}  // namespace tarvel::organiser::test
