// Step 1: the data folder dialog and the folder chooser.
#include <QListWidget>
#include <QTest>
#include <fstream>
#include <QPushButton>

#include "app/datos.hpp"
#include "fixture.hpp"
#include "screens/cursos.hpp"

namespace tarvel::app::test {
namespace {

using dbase::FieldDef;
using dbase::FieldType;
using dbase::IndexDef;

// Exercises step 1: the data folder dialog TDatosForm and the folder chooser TSelecDatosForm it
// opens modally from BSelecClick. The tests check captions and layout, which folders the chooser
// lists and in what order, the opening of a folder in the current layout, the refusal of unknown
// or overlong folders, the conversion of an older M2 folder after a question, and what Cancel,
// Esc, Enter and a double click do. The DatosTest::choose helper builds a dialog of its own on the
// main window, scripts the chooser with whenModal before calling BSelecClick, and returns the
// dialog's caption so that tests can check which folder it names.
const QString kUnknown = QStringLiteral("Formato de datos desconocido");
const QString kM2 = QStringLiteral("Datos versión M2 ¿Transformar?");

// Builds one index per name, each named after and keyed on the field of the same name, with the
// third member false.
std::vector<IndexDef> tags(std::initializer_list<const char*> names) {
  std::vector<IndexDef> out;
  for (const char* n : names) out.push_back(IndexDef{n, n, false});
  return out;
}

// Opens the table through a Database of its own, apart from the application's connection, so it
// counts the fields written on disk.
int fieldCount(const std::string& folder, const std::string& table) {
  dbase::Database db;
  data::pointConnectionAt(db, folder);
  dbase::Table t(&db);
  t.setTableName(table);
  t.open();
  return t.fieldCount();
}

// An older folder: cursos with its 6 fields, and asigcur and alum as the
// older program left them, with one course of 31 students.
std::string makeM2Folder(const fs::path& root, const std::string& name) {
  // The folder ends in "/" like the DataFolder values that the tests compare it with.
  const std::string folder = (root / name).string() + "/";
  fs::create_directories(folder);
  dbase::Database db;
  data::pointConnectionAt(db, folder);
  db.createTable("cursos",
                 {{"N", FieldType::SmallInt}, {"ABREV", FieldType::String, 3},
                  {"TURNO", FieldType::String, 1}, {"NIVEL", FieldType::String, 5},
                  {"CURSO", FieldType::String, 3}, {"TNC", FieldType::String, 9}},
                 tags({"N", "TNC", "ABREV"}));
  db.createTable("asigcur",
                 {{"N", FieldType::SmallInt}, {"TNC", FieldType::String, 9},
                  {"ASIG", FieldType::String, 4}, {"HORAS", FieldType::Float},
                  {"CUENTA", FieldType::Boolean}, {"MOSTRAR", FieldType::Boolean},
                  {"CONTADOR", FieldType::SmallInt}},
                 tags({"N", "TNC", "ASIG"}));
  std::vector<FieldDef> alum = {{"N", FieldType::SmallInt},     {"EXPED", FieldType::String, 20},
                                {"NOMBRE", FieldType::String, 50}, {"GRUPO", FieldType::String, 2},
                                {"TNC", FieldType::String, 9},     {"OPCION", FieldType::String, 1},
                                {"REPITE", FieldType::Boolean}};
  // Twenty subject fields and twenty more one-character fields, named by data::asigField and
  // data::divField for k from 1 to 20.
  for (int k = 1; k <= 20; ++k) alum.push_back({data::asigField(k), FieldType::String, 4});
  for (int k = 1; k <= 20; ++k) alum.push_back({data::divField(k), FieldType::String, 1});
  db.createTable("alum", alum, tags({"N", "NOMBRE", "TNC"}));

  dbase::Table c(&db);
  c.setTableName("cursos");
  c.open();
  c.append();
  c.field("N").setInteger(1);
  c.field("ABREV").setString("1A");
  c.field("TURNO").setString("M");
  c.field("NIVEL").setString("ESO");
  c.field("CURSO").setString("1");
  c.field("TNC").setString("MESO1");
  c.post();
  dbase::Table a(&db);
  a.setTableName("alum");
  a.open();
  // Thirty-one students all in course MESO1; after conversion that course is expected to have
  // NGRUP 2.
  for (int i = 0; i < 31; ++i) {
    a.append();
    a.field("N").setInteger(i + 1);
    a.field("NOMBRE").setString("Alumno " + std::to_string(i));
    a.field("TNC").setString("MESO1");
    a.field("ASIG1").setString("MAT");
    a.post();
  }
  return folder;
}

class DatosTest : public AppTest {
 protected:
  // Chooses `name` in the chooser (or cancels it when empty) from a data
  // folder dialog of our own, and returns the dialog's caption afterwards.
  QString choose(const QString& name, bool ok = true) {
    // A dialog of the helper's own, parented to the main window, so the step machinery is not
    // involved.
    TDatosForm dialog(&w());
    // FormActivate is called directly because the dialog is never shown; it sets the caption that
    // the tests read.
    dialog.FormActivate();
    // The chooser runs modally inside BSelecClick, so its script must be registered before the
    // call.
    whenModal<TSelecDatosForm>([name, ok](TSelecDatosForm* chooser) {
      const auto items = chooser->ListBox1()->findItems(name, Qt::MatchExactly);
      // When the name is not in the list, the chooser keeps whatever item was current when it
      // opened.
      if (!items.isEmpty()) chooser->ListBox1()->setCurrentItem(items.front());
      (ok ? chooser->BOK() : chooser->BitBtn1())->click();
    });
    dialog.BSelecClick();
    return dialog.windowTitle();
  }
};

TEST_F(DatosTest, DialogCaptionsAndComponents) {
  TDatosForm dialog(&w());
  dialog.FormActivate();
  EXPECT_EQ(dialog.windowTitle(), "Datos [] ");
  EXPECT_EQ(dialog.helpContext(), 2001);
  EXPECT_EQ(dialog.size(), QSize(315, 183));
  EXPECT_EQ(dialog.BSelec()->text(), "&Seleccionar datos");
  EXPECT_EQ(dialog.BSelec()->geometry(), QRect(8, 8, 95, 50));
  EXPECT_EQ(dialog.BImportar()->text(), "&Importar datos");
  EXPECT_EQ(dialog.BImportar()->x(), 112);
  EXPECT_EQ(dialog.BSalir()->text(), "&Cancelar");
  EXPECT_EQ(dialog.BSalir()->x(), 215);
  TSelecDatosForm chooser(&dialog);
  EXPECT_EQ(chooser.windowTitle(), "Seleccionar datos");
  EXPECT_EQ(chooser.helpContext(), 2002);
  EXPECT_EQ(chooser.BitBtn1()->text(), "Cancelar");
  EXPECT_EQ(chooser.BOK()->geometry(), QRect(216, 24, 129, 26));
  EXPECT_EQ(chooser.ListBox1()->geometry(), QRect(8, 8, 169, 137));
}

TEST_F(DatosTest, ChooserListsPlainFoldersOnly) {
  fs::create_directories(root_ / "2023");
  fs::create_directories(root_ / ".oculta");
  fs::create_directories(root_ / "2024");
  { std::ofstream(root_ / "fichero.dbf") << "x"; }
  fs::create_directory_symlink(root_ / "2023", root_ / "enlace");
  TDatosForm dialog(&w());
  TSelecDatosForm chooser(&dialog);
  QStringList names;
  for (int i = 0; i < chooser.ListBox1()->count(); ++i) names << chooser.ListBox1()->item(i)->text();
  EXPECT_EQ(names, (QStringList{"2023", "2024"}));
}

TEST_F(DatosTest, ChooserSortsFoldersAsSpanishSortsNames) {
  // Accents and case weigh only between names otherwise equal; ñ is a letter
  // after n; digits come before letters.
  for (const char* name : {"nube", "Zeta", "ñu", "Árbol", "beta", "alfa", "Óscar", "Beta",
                           "ábaco", "2026-27", "Curso 2025", "curso 2024", "ética", "ÉTIC", "Etica"})
    fs::create_directories(root_ / name);
  TDatosForm dialog(&w());
  TSelecDatosForm chooser(&dialog);
  QStringList names;
  for (int i = 0; i < chooser.ListBox1()->count(); ++i) names << chooser.ListBox1()->item(i)->text();
  EXPECT_EQ(names, (QStringList{"2026-27", "ábaco", "alfa", "Árbol", "beta", "Beta", "curso 2024",
                                "Curso 2025", "ÉTIC", "Etica", "ética", "nube", "ñu", "Óscar", "Zeta"}));
  // The first folder in that order is the one selected.
  EXPECT_EQ(chooser.ListBox1()->currentItem()->text(), "2026-27");
}

TEST_F(DatosTest, CurrentLayoutOpensAndEmptiesTheWorkingTables) {
  const std::string folder = makeDataFolder("2024", {{1, "A", "M", "ESO", "1", "MESO1"}});
  {
    dbase::Database db;
    data::pointConnectionAt(db, folder);
    dbase::Table t(&db);
    t.setTableName("tipos2");
    t.open();
    t.append();
    t.field("TNC").setString("MESO1");
    t.post();
  }
  fs::remove(folder + "prof.dbf");
  fs::remove(folder + "prof.mdx");
  const QString caption = choose("2024");
  EXPECT_TRUE(shownTexts().isEmpty());
  EXPECT_EQ(w().DataFolder, folder);
  EXPECT_EQ(w().DataName, folder);
  EXPECT_EQ(caption, QString::fromStdString("Datos [" + folder + "] "));
  EXPECT_TRUE(fs::exists(folder + "prof.dbf"));
  dbase::Table t(&w().Database);
  t.setTableName("tipos2");
  t.open();
  EXPECT_TRUE(t.isEmpty());
}

struct RefusalCase {
  const char* name;
  // Builds the refused folder under the given root and returns its name as shown in the chooser.
  std::function<std::string(AppTest&, const fs::path&)> make;
};

TEST_F(DatosTest, RefusedFoldersLeaveNoDataFolder) {
  const std::string open = makeDataFolder("abierta");
  const std::vector<RefusalCase> cases = {
      {"no cursos.dbf",
       [](AppTest&, const fs::path& root) {
         const std::string f = (root / "x").string() + "/";
         fs::create_directories(f);
         dbase::Database db;
         data::pointConnectionAt(db, f);
         // A full set of tables is made and then cursos.dbf alone is removed, so the missing table
         // is the only reason for refusal.
         data::createTables(db, f);
         fs::remove(f + "cursos.dbf");
         return std::string("x");
       }},
      {"five fields", [](AppTest&, const fs::path& root) {
         const std::string f = (root / "y").string() + "/";
         fs::create_directories(f);
         dbase::Database db;
         data::pointConnectionAt(db, f);
         // cursos with five fields and no indexes, one field short of the six of an M2 folder.
         db.createTable("cursos",
                        {{"N", FieldType::SmallInt}, {"ABREV", FieldType::String, 3},
                         {"TURNO", FieldType::String, 1}, {"NIVEL", FieldType::String, 5},
                         {"CURSO", FieldType::String, 3}},
                        {});
         return std::string("y");
       }}};
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A good folder is opened first in every case so that there is an earlier DataName to keep;
    // DataFolder, though, ends empty after the refusal.
    openFolder(open);
    dialogs_.clear();
    const std::string name = c.make(*this, root_);
    choose(QString::fromStdString(name));
    EXPECT_EQ(shownTexts(), QStringList{kUnknown});
    EXPECT_TRUE(w().DataFolder.empty());
    EXPECT_EQ(w().DataName, open);  // kept from before
  }
}

TEST_F(DatosTest, UnreadableCursosStopsTheOpeningWithTheFolderNamed) {
  // The opening stops at the database error once the connection has moved:
  // the data folder then names the folder the connection is on.
  const std::string open = makeDataFolder("abierta");
  openFolder(open);
  const std::string broken = makeDataFolder("rota");
  { std::ofstream(broken + "cursos.dbf", std::ios::binary | std::ios::trunc) << "no es una tabla"; }
  EXPECT_THROW(choose("rota"), dbase::DbError);
  EXPECT_EQ(w().DataFolder, broken);
  // For a path ending in "/", parent_path drops only the empty last part: "r/rota/" gives
  // "r/rota", the broken folder itself.
  EXPECT_EQ(w().Database.folder(), fs::path(broken).parent_path());
  EXPECT_EQ(w().DataName, open);
}

TEST_F(DatosTest, FolderPathTooLongIsNotOpened) {
  const std::string open = makeDataFolder("abierta");
  openFolder(open);
  // The name's length is taken from the root's length, so the full path has the same length
  // whatever temporary root the test runs in.
  const std::string name(259 - root_.string().size(), 'n');  // with "/" and "/": 260
  makeDataFolder(name);
  choose(QString::fromStdString(name));
  EXPECT_EQ(shownTexts(), QStringList{"La ruta de la carpeta de datos es demasiado larga"});
  EXPECT_EQ(w().DataFolder, open);
  EXPECT_EQ(w().Database.folder(), fs::path(open).parent_path());
}

TEST_F(DatosTest, OlderFolderConvertedOnOk) {
  const std::string folder = makeM2Folder(root_, "viejos");
  // The answer to the conversion question is queued before the chooser runs.
  dialogs_.answer(ui::Answer::Ok);
  choose("viejos");
  EXPECT_EQ(shownTexts(), QStringList{kM2});
  // The M2 question offers OK and Cancel; OK converts the folder and opens it.
  EXPECT_EQ(dialogs_.last().buttons, ui::Buttons::OkCancel);
  EXPECT_EQ(w().DataFolder, folder);
  EXPECT_EQ(fieldCount(folder, "cursos"), 38);
  dbase::Table c(&w().Database);
  c.setTableName("cursos");
  c.open();
  EXPECT_EQ(c.field("NGRUP").asInteger(), 2);  // 31 students
  // The converted folder also gets the tables an M2 folder lacks, such as nomasg.
  EXPECT_TRUE(fs::exists(folder + "nomasg.dbf"));  // the set is complete
}

TEST_F(DatosTest, OlderFolderLeftAsItIsOnCancel) {
  const std::string folder = makeM2Folder(root_, "viejos");
  dialogs_.answer(ui::Answer::Cancel);
  choose("viejos");
  EXPECT_EQ(shownTexts(), QStringList{kM2});
  EXPECT_TRUE(w().DataFolder.empty());
  // On Cancel no folder is opened and cursos keeps its six fields on disk.
  EXPECT_EQ(fieldCount(folder, "cursos"), 6);
}

TEST_F(DatosTest, CancelOrNoSelectionChangesNothing) {
  const std::string open = makeDataFolder("abierta");
  makeDataFolder("otra");
  openFolder(open);
  // Cancel in the chooser leaves the folder that was open before.
  choose("otra", /*ok=*/false);
  EXPECT_EQ(w().DataFolder, open);
  // OK once the user has taken the selection off "otra": the cursor still
  // stands on it, and nothing is opened.
  TDatosForm dialog(&w());
  whenModal<TSelecDatosForm>([](TSelecDatosForm* chooser) {
    QListWidget* list = chooser->ListBox1();
    list->setCurrentItem(list->findItems("otra", Qt::MatchExactly).front());
    list->setFocus();
    // Ctrl+Space on the current item takes it out of the selection; the next line checks that
    // nothing is selected while the current item is still "otra".
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    chooser->BOK()->click();
  });
  dialog.BSelecClick();
  EXPECT_EQ(w().DataFolder, open);
  // The connection also stays on the folder opened before.
  EXPECT_EQ(w().Database.folder(), fs::path(open).parent_path());
  EXPECT_TRUE(shownTexts().isEmpty());
}

// Esc is the dialog's "&Cancelar": it closes the dialog, and step 1 ends
// without a folder.
TEST_F(DatosTest, EscapeClosesTheDialogAsCancel) {
  bool closed = false;
  whenModal<TDatosForm>([&closed](TDatosForm* d) {
    QWidget* focus = QApplication::focusWidget();
    // Esc goes to the focused widget when it is inside the dialog, else to the dialog, as a real
    // key press would.
    QTest::keyClick(focus && d->isAncestorOf(focus) ? focus : d, Qt::Key_Escape);
    // Either the dialog was hidden or its modal result was set to mrCancel.
    closed = !d->isVisible() || d->modalResult() == ui::mrCancel;
    if (!closed) d->BSalir()->click();  // so that the test ends
  });
  w().MIDatos->trigger();
  EXPECT_TRUE(closed);
  EXPECT_EQ(w().Step, 1);
  EXPECT_TRUE(w().DataFolder.empty());
  EXPECT_EQ(w().stepScreen(), nullptr);
  EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(DatosTest, StepOneOpensAFolderAndGoesOnToTheCourses) {
  const std::string folder = makeDataFolder("2024", {{1, "A", "M", "ESO", "1", "MESO1"}});
  whenModal<TDatosForm>([](TDatosForm* d) {
    // The chooser is opened by the dialog's BSelec, so its script is registered inside the
    // dialog's script, just before that click.
    whenModal<TSelecDatosForm>([](TSelecDatosForm* chooser) {
      chooser->ListBox1()->setCurrentRow(0);
      // A double click on the name is the same as OK.
      emit chooser->ListBox1()->itemDoubleClicked(chooser->ListBox1()->item(0));
    });
    d->BSelec()->click();
  });
  w().MIDatos->trigger();
  EXPECT_EQ(w().Step, 2);
  EXPECT_EQ(w().DataFolder, folder);
  ASSERT_NE(qobject_cast<screens::TCursosForm*>(w().stepScreen()), nullptr);
  dbase::Table alum(&w().Database);
  alum.setTableName("alum");
  alum.open();
  const auto tags = alum.indexTagNames();
  // After the opening, alum carries index tags on GRUPO and OPCION.
  EXPECT_NE(std::find(tags.begin(), tags.end(), "GRUPO"), tags.end());
  EXPECT_NE(std::find(tags.begin(), tags.end(), "OPCION"), tags.end());
}

TEST_F(DatosTest, ChooserOpensOnTheFirstFolderSelectedAndAnswersTheKeys) {
  struct Case {
    const char* name;
    std::function<void(TSelecDatosForm*)> act;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"OK as the list opens", [](TSelecDatosForm* c) { c->BOK()->click(); }, true},
      {"Enter in the list",
       [](TSelecDatosForm* c) { QTest::keyClick(c->ListBox1(), Qt::Key_Return); }, true},
      {"Enter on the keypad",
       [](TSelecDatosForm* c) { QTest::keyClick(c->ListBox1(), Qt::Key_Enter); }, true},
      {"double click",
       [](TSelecDatosForm* c) {
         emit c->ListBox1()->itemDoubleClicked(c->ListBox1()->currentItem());
       },
       true},
      {"Esc in the list",
       [](TSelecDatosForm* c) { QTest::keyClick(c->ListBox1(), Qt::Key_Escape); }, false},
      {"Esc on the OK button",
       [](TSelecDatosForm* c) { QTest::keyClick(c->BOK(), Qt::Key_Escape); }, false},
  };
  const std::string folder = makeDataFolder("unica");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w().DataFolder.clear();
    TDatosForm dialog(&w());
    whenModal<TSelecDatosForm>([&c](TSelecDatosForm* chooser) {
      // The only folder is already selected when the chooser opens, so each key or click acts on
      // it with no selection made by the test.
      ASSERT_EQ(chooser->ListBox1()->selectedItems().size(), 1);
      c.act(chooser);
    });
    dialog.BSelecClick();
    EXPECT_EQ(w().DataFolder, c.opens ? folder : std::string());
  }
  // No case, whether it opened the folder or not, showed any message.
  EXPECT_TRUE(shownTexts().isEmpty());
}

}  // namespace
}  // namespace tarvel::app::test
