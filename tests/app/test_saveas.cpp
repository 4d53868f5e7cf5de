// "Salvar datos como": copying the open data folder into a new folder under
// the program folder and going on in the copy.
#include "fixture.hpp"
#include "screens/cursos.hpp"

#include <fstream>

namespace tarvel::app::test {
namespace {

// Tests the "Salvar datos como" item, Salvardatoscomo1: it asks for a folder name, copies the open
// folder's tables into that folder under the program folder, and goes on with DataFolder,
// DataName, the connection, the window title and the step's screen all on the copy. SetUp leaves
// the window at step 2 with a folder open and course MESO1 chosen; the tests then script the name
// input and the questions through dialogs_ and check what is copied and what stays as it was.
const QString kEmptyName = QStringLiteral("Debe escribir un nombre para la carpeta.");
const QString kExists = QStringLiteral("Esta carpeta ya existe ¿Continuar?");

class SaveAsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    source_ = makeDataFolder("Datos 2024", {{1, "A", "M", "ESO", "1", "MESO1"}});
    { std::ofstream(source_ + "notas.txt") << "no se copia"; }
    openFolder(source_);
    w().CourseCurso = "1";
    chooseCourse("MESO1");
    w().MISelecCurso->trigger();  // at step 2, the courses on screen
    // Dialogs from the set-up are dropped, so dialogs_ holds only what the save-as shows.
    dialogs_.clear();
  }
  std::string source_;
};

TEST_F(SaveAsTest, InitialNameMakesTheCopyAndWorksOnIt) {
  dialogs_.answerInput(QStringLiteral("Nuevos datos"));
  QPointer<ui::Form> before = w().stepScreen();
  w().Salvardatoscomo1->trigger();
  const std::string target = (root_ / "Nuevos datos").string() + "/";
  // The name input is the only dialog shown when the name is new.
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].caption, "Alojar los datos en carpeta ...");
  EXPECT_EQ(dialogs_.shown()[0].text, "Nombre de la carpeta:");
  EXPECT_EQ(w().DataFolder, target);
  EXPECT_EQ(w().DataName, target);
  EXPECT_EQ(w().windowTitle(), QString::fromStdString("Datos [" + target + "] 1"));
  EXPECT_TRUE(fs::exists(target + "cursos.dbf"));
  EXPECT_TRUE(fs::exists(target + "cursos.mdx"));
  EXPECT_FALSE(fs::exists(target + "notas.txt"));
  EXPECT_TRUE(fs::exists(source_ + "cursos.dbf"));
  // The step's screen was closed and opened again, on the copy.
  EXPECT_FALSE(before);
  EXPECT_EQ(w().Step, 2);
  ASSERT_NE(qobject_cast<screens::TCursosForm*>(w().stepScreen()), nullptr);
  EXPECT_EQ(w().Database.folder(), fs::path(target).parent_path());
}

struct NoCopyCase {
  const char* name;
  std::function<void(ui::ScriptedDialogs&, const std::string& source)> script;
  QStringList messages;
};

TEST_F(SaveAsTest, CasesThatCopyNothing) {
  fs::create_directories(root_ / "Existe");
  const std::vector<NoCopyCase> cases = {
      {"input cancelled", [](ui::ScriptedDialogs& d, const std::string&) { d.cancelInput(); }, {}},
      {"empty name", [](ui::ScriptedDialogs& d, const std::string&) { d.answerInput(""); },
       {kEmptyName}},
      {"the open folder in other letters",
       [](ui::ScriptedDialogs& d, const std::string&) { d.answerInput("DATOS 2024"); },
       {}},
      {"existing folder, cancel",
       [](ui::ScriptedDialogs& d, const std::string&) {
         d.answerInput("Existe");
         d.answer(ui::Answer::Cancel);
       },
       {kExists}},
  };
  for (const NoCopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.clear();
    c.script(dialogs_, source_);
    QPointer<ui::Form> screen = w().stepScreen();
    w().Salvardatoscomo1->trigger();
    QStringList messages = shownTexts();
    messages.removeFirst();  // the input
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(w().DataFolder, source_);
    // The screen from before is still alive, so the step was never left.
    EXPECT_TRUE(screen);  // the step was not left
    EXPECT_EQ(w().windowTitle(), "Tarvel");
  }
  // Even the cancelled case for an existing folder wrote nothing into Existe.
  EXPECT_TRUE(fs::is_empty(root_ / "Existe"));
}

TEST_F(SaveAsTest, ExistingFolderOnOkKeepsItsOtherFiles) {
  fs::create_directories(root_ / "Existe");
  { std::ofstream(root_ / "Existe" / "otro.txt") << "x"; }
  { std::ofstream(root_ / "Existe" / "cursos.dbf") << "viejo"; }
  dialogs_.answerInput("Existe");
  dialogs_.answer(ui::Answer::Ok);
  w().Salvardatoscomo1->trigger();
  const std::string target = (root_ / "Existe").string() + "/";
  EXPECT_EQ(w().DataFolder, target);
  EXPECT_TRUE(fs::exists(target + "otro.txt"));
  // The existing cursos.dbf is replaced by the copy, while otro.txt, which is not a table, stays.
  EXPECT_EQ(fs::file_size(target + "cursos.dbf"), fs::file_size(source_ + "cursos.dbf"));
}

TEST_F(SaveAsTest, TargetThatCannotBeMadeLeavesTheOpenFolderOpen) {
  { std::ofstream(root_ / "fichero") << "x"; }  // a file where a folder would go
  dialogs_.answerInput("fichero/sub");
  w().Salvardatoscomo1->trigger();
  // Two dialogs: the name input and the error.
  ASSERT_EQ(dialogs_.shown().size(), 2u);
  EXPECT_TRUE(dialogs_.last().text.startsWith("No se puede crear la carpeta de datos"));
  EXPECT_EQ(w().DataFolder, source_);
  EXPECT_EQ(w().windowTitle(), "Tarvel");
  // The connection still works on the open folder and the step is back.
  dbase::Table t(&w().Database);
  t.setTableName("cursos");
  EXPECT_NO_THROW(t.open());
  ASSERT_NE(qobject_cast<screens::TCursosForm*>(w().stepScreen()), nullptr);
}

TEST_F(SaveAsTest, TargetPathTooLongLeavesTheOpenFolderOpen) {
  // The name's length is taken from the root's length, so the target path has the same length
  // whatever temporary root the test runs in.
  dialogs_.answerInput(QString(int(259 - root_.string().size()), 'n'));
  w().Salvardatoscomo1->trigger();
  EXPECT_EQ(dialogs_.last().text, "La ruta de la carpeta de datos es demasiado larga");
  EXPECT_EQ(w().DataFolder, source_);
  EXPECT_EQ(w().Database.folder(), fs::path(source_).parent_path());
  ASSERT_NE(qobject_cast<screens::TCursosForm*>(w().stepScreen()), nullptr);
}

TEST_F(SaveAsTest, NoFolderOpenCopiesNothing) {
  // A fresh window has no folder open, so the item shows only the folder guard message and creates
  // nothing.
  main_.reset();
  main_ = std::make_unique<TControlaForm>();
  main_->show();
  dialogs_.clear();
  w().Salvardatoscomo1->trigger();
  EXPECT_EQ(shownTexts(), QStringList{kFolderMsg});
  EXPECT_FALSE(fs::exists(root_ / "Nuevos datos"));
}

}  // namespace
}  // namespace tarvel::app::test
