// The exchange's windows, driven from the main window: "&Importar datos" of
// the data folder dialog, the export dialog of step 7 and the groups screen
// of step 22.
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <fstream>
#include <sstream>

#include "app/datos.hpp"
#include "exchange/exchange.hpp"
#include "exchange/exportar.hpp"
#include "app/fixture.hpp"  // tests/app
#include "platform/aside.hpp"
#include "platform/data_grid.hpp"
#include "platform/panes.hpp"
#include "sample.hpp"
#include "screens/cursos.hpp"
#include "screens/grup.hpp"

namespace tarvel::app::test {
namespace {

const QString kDone = QStringLiteral("Proceso terminado");
const QString kExists = QStringLiteral("Esta carpeta ya existe ¿Continuar?");

// Every file of a folder with its bytes (compared with SAME_FILES, which
// names the files that differ rather than printing their bytes).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> s;
  if (!fs::exists(folder)) return s;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    s[fs::relative(e.path(), folder).string()] = bytes.str();
  }
  return s;
}

std::vector<std::string> changedFiles(const std::map<std::string, std::string>& a,
                                      const std::map<std::string, std::string>& b) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) out.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out.push_back(name);
  return out;
}
#define EXPECT_SAME_FILES(a, b) EXPECT_EQ(changedFiles((a), (b)), std::vector<std::string>{})

int rowCount(dbase::Database& db, const std::string& table) {
  dbase::Table t(&db);
  t.setTableName(table);
  t.open();
  return t.recordCount();
}

class ExchangeWindowTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    oldDrive_ = files::driveRoot();
    files::setDriveRoot(root_ / "C");
    otemp_ = root_ / "C" / "OTEMP";
    fs::create_directories(otemp_);
  }
  void TearDown() override {
    files::setDriveRoot(oldDrive_);
    AppTest::TearDown();
  }

  void writeExample() { exchange::sample::writeSchool(otemp_.string(), exchange::sample::exampleSchool()); }

  // Step 1 with a click on "&Importar datos"; returns the dialog's caption
  // as the import left it.
  QString importThroughDialog() {
    auto caption = std::make_shared<QString>();
    whenModal<TDatosForm>([caption](TDatosForm* d) {
      d->BImportar()->click();
      *caption = d->windowTitle();
    });
    w().MIDatos->trigger();
    return *caption;
  }

  // A data folder of course MESO1 whose tipgrup places types in these
  // groups, opened.
  void openWithPlacedGroups(const std::vector<std::string>& groups) {
    openFolder(makeDataFolder("d", {{1, "1A", "M", "ESO", "1", "MESO1"}}));
    dbase::Table t(&w().Database);
    t.setTableName("tipgrup");
    t.open();
    for (const std::string& g : groups) {
      t.append();
      t.field("TNC").setString("MESO1");
      t.field("GRUPO").setString(g);
      t.field("TNCG").setString("MESO1" + g);
      t.post();
    }
  }

  fs::path oldDrive_;
  fs::path otemp_;
};

TEST_F(ExchangeWindowTest, ImportMakesTheFolderAndGoesOnToTheCourses) {
  writeExample();
  w().CourseCurso = "4";
  dialogs_.answerInput("Curso 2026");
  const QString caption = importThroughDialog();
  const std::string folder = (root_ / "Curso 2026").string() + "/";
  EXPECT_EQ(w().DataFolder, folder);
  EXPECT_EQ(w().DataName, folder);
  EXPECT_EQ(caption, QString::fromStdString("Datos [" + folder + "] 4"));
  ASSERT_EQ(dialogs_.shown().size(), 2u);
  EXPECT_EQ(dialogs_.shown()[0].caption, "Alojar los datos en carpeta ...");
  EXPECT_EQ(dialogs_.shown()[0].text, "Nombre de la carpeta:");
  EXPECT_EQ(dialogs_.shown()[1].kind, ui::ScriptedDialogs::Kind::Message);
  EXPECT_EQ(dialogs_.shown()[1].text, kDone);
  // The user sees the courses of the new folder at step 2.
  EXPECT_EQ(w().Step, 2);
  auto* courses = qobject_cast<screens::TCursosForm*>(w().stepScreen());
  ASSERT_NE(courses, nullptr);
  EXPECT_EQ(courses->TCursos().recordCount(), 3);
  EXPECT_EQ(rowCount(w().Database, "alum"), 60);
}

TEST_F(ExchangeWindowTest, TheValuesCutAreListedAfterTheNotice) {
  exchange::sample::School s = exchange::sample::exampleSchool();
  ASSERT_FALSE(s.groups.empty());
  s.groups[0].grupo = "AB";  // one character in grupos
  exchange::sample::writeSchool(otemp_.string(), s);
  dialogs_.answerInput("Recortes");
  importThroughDialog();
  ASSERT_EQ(dialogs_.shown().size(), 3u);
  EXPECT_EQ(dialogs_.shown()[1].text, kDone);
  const QString list = dialogs_.shown()[2].text;
  EXPECT_TRUE(list.startsWith(QString::fromUtf8(exchange::kCutValuesHeading))) << list.toStdString();
  EXPECT_TRUE(list.contains(QString::fromUtf8("grupt.GRUPO (") + QString::fromStdString(s.groups[0].abrev) +
                            QString::fromUtf8("): «AB» → «A»")))
      << list.toStdString();
}

TEST_F(ExchangeWindowTest, TheNameBoxDecides) {
  writeExample();
  // "Cancelar" (and Esc) on the name box cancels: nothing is made, and the
  // user is back in "Datos", to choose again.
  dialogs_.cancelInput();
  bool stayed = false;
  whenModal<TDatosForm>([&stayed](TDatosForm* d) {
    QTest::mouseClick(d->BImportar(), Qt::LeftButton);
    QTest::qWait(30);
    stayed = d->isVisible() && QApplication::activeModalWidget() == d;
    if (d->isVisible()) d->BSalir()->click();  // so that the test ends
  });
  w().MIDatos->trigger();
  EXPECT_TRUE(stayed);
  EXPECT_EQ(dialogs_.texts(), (QStringList{"Nombre de la carpeta:"}));
  EXPECT_FALSE(fs::exists(root_ / "Nueva Carpeta"));
  EXPECT_TRUE(w().DataFolder.empty());
  EXPECT_EQ(w().Step, 1);
  // The proposed name; the second time it exists, and Cancel to the
  // question changes nothing.
  dialogs_.clear();
  dialogs_.answerInput("Nueva Carpeta");
  importThroughDialog();
  const std::string folder = (root_ / "Nueva Carpeta").string() + "/";
  EXPECT_EQ(w().DataFolder, folder);
  const auto before = snapshot(folder);
  w().LeaveStep();
  dialogs_.clear();
  dialogs_.answerInput("Nueva Carpeta");
  dialogs_.answer(ui::Answer::Cancel);
  importThroughDialog();
  EXPECT_EQ(dialogs_.texts(), (QStringList{"Nombre de la carpeta:", kExists}));
  EXPECT_SAME_FILES(snapshot(folder), before);

  // An empty name ends the import without a word.
  dialogs_.clear();
  dialogs_.answerInput("");
  w().DataFolder.clear();
  importThroughDialog();
  EXPECT_EQ(dialogs_.texts(), (QStringList{"Nombre de la carpeta:"}));
  EXPECT_TRUE(w().DataFolder.empty());
}

// A data folder that a killed import had stepped aside (its writer's
// process id alive again since) is back under its name before the user is
// asked whether to replace it: the question comes, and Cancel leaves it.
TEST_F(ExchangeWindowTest, AFolderSteppedAsideIsAskedAboutAsTheFolderItIs) {
  writeExample();
  const std::string me = files::writerId();
  const std::string gone = me.substr(0, me.find('.')) + "." + std::to_string(::getppid()) + ".1";
  const std::string folder = makeDataFolder("Curso 2025", {{1, "1A", "M", "ESO", "1", "MESO1"}});
  const auto before = snapshot(folder);
  fs::rename(root_ / "Curso 2025", root_ / (".tarvel-vieja-" + gone + "-7-Curso 2025"));
  dialogs_.answerInput("Curso 2025");
  dialogs_.answer(ui::Answer::Cancel);
  importThroughDialog();
  EXPECT_EQ(dialogs_.texts(), (QStringList{"Nombre de la carpeta:", kExists}));
  EXPECT_SAME_FILES(snapshot(folder), before);
  EXPECT_FALSE(fs::exists(root_ / (".tarvel-vieja-" + gone + "-7-Curso 2025")));
}

TEST_F(ExchangeWindowTest, ABackslashInTheNameMakesNestedFolders) {
  writeExample();
  dialogs_.answerInput("Años\\2026 mañana");
  importThroughDialog();
  const std::string folder = (root_ / "Años" / "2026 mañana").string() + "/";
  EXPECT_EQ(w().DataFolder, folder);
  EXPECT_TRUE(fs::exists(folder + "alum.dbf"));
}

TEST_F(ExchangeWindowTest, AFaultyExchangeFolderLeavesTheOpenFolderAsItWas) {
  writeExample();
  const std::string old = makeDataFolder("antiguos", {{1, "1A", "M", "ESO", "1", "MESO1"}});
  openFolder(old);
  fs::remove(otemp_ / "ASIGNOMT.DBF");
  const auto before = snapshot(old);
  dialogs_.answerInput("antiguos");
  dialogs_.answer(ui::Answer::Ok);  // import over it
  // The dialog alone: after it the main window would go on to the courses
  // of the folder still open, and their screen renumbers them.
  TDatosForm dialog(&w());
  dialog.BImportar()->click();
  ASSERT_EQ(dialogs_.shown().size(), 3u);
  EXPECT_TRUE(dialogs_.shown()[2].text.contains("AsigNomt")) << dialogs_.shown()[2].text.toStdString();
  EXPECT_SAME_FILES(snapshot(old), before);
  EXPECT_EQ(w().DataFolder, old);
  EXPECT_EQ(rowCount(w().Database, "cursos"), 1);
}

TEST_F(ExchangeWindowTest, ExportDialog) {
  exchange::TExportarForm dialog(&w(), w().state());
  EXPECT_EQ(dialog.windowTitle(), "Exportar");
  EXPECT_EQ(dialog.helpContext(), 2000);
  EXPECT_EQ(dialog.size(), QSize(388, 174));
  EXPECT_EQ(dialog.BOK()->text(), "&Exportar");
  EXPECT_EQ(dialog.BOK()->geometry(), QRect(56, 120, 121, 41));
  EXPECT_TRUE(dialog.BOK()->isDefault());
  EXPECT_EQ(dialog.BCancelar()->text(), "&Cancelar");
  EXPECT_EQ(dialog.BCancelar()->geometry(), QRect(200, 120, 121, 41));
  EXPECT_TRUE(dialog.RichEdit1()->toPlainText().remove(QChar(0x2060)).contains("C:\\OTEMP"));
  // The note fits its box: no scroll bar.
  dialog.show();
  QApplication::processEvents();
  EXPECT_FALSE(dialog.RichEdit1()->verticalScrollBar()->isVisible());
  EXPECT_LE(dialog.RichEdit1()->document()->size().height(),
            dialog.RichEdit1()->viewport()->height());
}

TEST_F(ExchangeWindowTest, ExportFromStepSevenThenBackToSix) {
  writeExample();
  exchange::importDataFolder(w().Database, otemp_.string(), (root_ / "d").string());
  openFolder((root_ / "d").string() + "/");
  chooseCourse("MESO1");
  {
    dbase::Table t(&w().Database);
    t.setTableName("tipgrup");
    t.open();
    t.append();
    t.field("TNC").setString("MESO1");
    t.field("GRUPO").setString("A");
    t.field("TNCG").setString("MESO1A");
    t.post();
  }
  // "&Cancelar" touches nothing.
  const auto before = snapshot(otemp_);
  whenModal<exchange::TExportarForm>([](exchange::TExportarForm* d) { d->BCancelar()->click(); });
  w().MIExportar->trigger();
  EXPECT_EQ(w().Step, 6);
  EXPECT_SAME_FILES(snapshot(otemp_), before);
  EXPECT_EQ(rowCount(w().Database, "grupos"), 5);  // still the imported ones

  whenModal<exchange::TExportarForm>([](exchange::TExportarForm* d) { d->BOK()->click(); });
  w().MIExportar->trigger();
  EXPECT_EQ(w().Step, 6);
  EXPECT_TRUE(dialogs_.texts().isEmpty());
  EXPECT_EQ(rowCount(w().Database, "grupos"), 1);
  EXPECT_TRUE(fs::exists(otemp_ / "TIPGRUP.DBF"));
  dbase::Database ex;
  ex.addParam("Path=" + otemp_.string());
  ex.open();
  EXPECT_EQ(rowCount(ex, "grupost"), 1);
}

TEST_F(ExchangeWindowTest, AnExportErrorIsShownAndTheDialogClosesAllTheSame) {
  writeExample();
  exchange::importDataFolder(w().Database, otemp_.string(), (root_ / "d").string());
  openFolder((root_ / "d").string() + "/");
  chooseCourse("MESO1");
  {
    dbase::Database ex;
    ex.addParam("Path=" + otemp_.string());
    ex.open();
    ex.createTable("grupost", {{"ABREV", dbase::FieldType::String, 4}}, {});
    for (const char* f : {"GRUPOST.DBF", "GRUPOST.MDX"}) fs::remove(otemp_ / f);
  }
  const auto before = snapshot(otemp_);
  whenModal<exchange::TExportarForm>([](exchange::TExportarForm* d) { d->BOK()->click(); });
  w().MIExportar->trigger();
  EXPECT_EQ(w().Step, 6);
  ASSERT_EQ(dialogs_.texts().size(), 1);
  EXPECT_TRUE(dialogs_.texts()[0].contains("grupost")) << dialogs_.texts()[0].toStdString();
  EXPECT_TRUE(dialogs_.texts()[0].contains("TURNO"));
  EXPECT_SAME_FILES(snapshot(otemp_), before);
}

TEST_F(ExchangeWindowTest, GroupsScreenRebuildsItsTableWhenItOpens) {
  openWithPlacedGroups({"B", "A", "A"});
  w().Grupos1->trigger();
  auto* screen = qobject_cast<screens::TGrupForm*>(w().stepScreen());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->windowTitle(), "Grupos");
  EXPECT_EQ(screen->helpContext(), 2000);
  dbase::Table& t = screen->TGrupos();
  ASSERT_EQ(t.recordCount(), 2);
  t.first();
  EXPECT_EQ(t.field("N").asInteger(), 1);
  EXPECT_EQ(t.field("ABREV").asString(), "1AA");
  t.next();
  EXPECT_EQ(t.field("TNCG").asString(), "MESO1B");
  QStringList titles;
  for (const auto& c : screen->DBGridGrupos()->columns()) titles << c.title;
  EXPECT_EQ(titles, (QStringList{"Nº", "Abrev", "Turno", "Nivel", "Curso", "Grupo"}));
  EXPECT_EQ(screen->DBGridGrupos()->editTriggers(), QAbstractItemView::NoEditTriggers);

  // A line inserted here takes no N; deleting one lasts until the next opening.
  w().SavedN = 77;
  t.last();
  t.insert();
  t.field("ABREV").setString("X");
  t.post();
  EXPECT_EQ(t.field("N").asString(), "");
  t.first();
  t.remove();
  w().Grupos1->trigger();  // leaves and opens the step again
  screen = qobject_cast<screens::TGrupForm*>(w().stepScreen());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->TGrupos().recordCount(), 2);
}

TEST_F(ExchangeWindowTest, GroupsScreenGridFitsItsPane) {
  // More groups than the window has lines: the vertical scroll bar shows.
  std::vector<std::string> groups;
  for (int g = 0; g < 80; ++g)
    groups.push_back(std::string(1, char('A' + g % 26)) + std::to_string(g / 26));
  openWithPlacedGroups(groups);
  w().Grupos1->trigger();
  auto* screen = qobject_cast<screens::TGrupForm*>(w().stepScreen());
  ASSERT_NE(screen, nullptr);
  QApplication::processEvents();
  ui::DataGrid* grid = screen->DBGridGrupos();
  ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
  // Every column in sight, with nothing to scroll sideways.
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
  EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
}

}  // namespace
}  // namespace tarvel::app::test
