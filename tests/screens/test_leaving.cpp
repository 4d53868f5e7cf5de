// What the data-entry pattern does on the way out and on the way in: a line
// being edited is posted by every way of leaving a screen (or the screen
// stays open when the post is refused), the courses screen opens on the
// chosen course, and a character the tables cannot hold is refused.
#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

#include "platform/data_grid.hpp"
#include "screens/cursos.hpp"
#include "screens/sidetables.hpp"
#include "screens_fixture.hpp"
#include "../platform/typing.hpp"

namespace tarvel::screens::test {
namespace {

using app::test::AppTest;

class LeavingTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    folder_ = makeDataFolder("d", {{1, "A", "M", "ESO", "1", "MESO1"}});
    openFolder(folder_);
    dbase::Table t(&w().Database);
    t.setTableName("prof");
    t.open();
    for (const char* abrev : {"AA", "BB"}) {
      t.append();
      t.field("ABREV").setString(abrev);
      t.post();
    }
  }

  // The teachers screen with a name typed on its first line and not posted:
  // in the grid's edit buffer, or still in the open cell editor.
  TProfesForm* typeOnFirstLine(bool editorOpen) {
    w().Profesores1->trigger();
    auto* s = qobject_cast<TProfesForm*>(w().stepScreen());
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    ui::DataGrid* g = s->DBGridProfes();
    const QModelIndex cell = g->gridModel()->index(0, g->columnOf("NOMBRE"));
    if (editorOpen) {
      g->setCurrentIndex(cell);
      static_cast<QAbstractItemView*>(g)->edit(cell);
      auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(cell));
      EXPECT_NE(editor, nullptr);
      if (editor) editor->setText("Nuevo");
    } else {
      g->gridModel()->setData(cell, QStringLiteral("Nuevo"), Qt::EditRole);
      EXPECT_EQ(s->TProf().state(), dbase::Table::State::Edit);
    }
    return s;
  }

  std::vector<std::string> teachers(const std::string& folder) {
    return onDisk(folder, "prof", {"ABREV", "NOMBRE"}, "ABREV");
  }

  void clearFirstTeachersName() {
    dbase::Database db;
    data::pointConnectionAt(db, folder_);
    dbase::Table t(&db);
    t.setTableName("prof");
    t.open();
    t.first();
    t.edit();
    t.field("NOMBRE").setString("");
    t.post();
    t.close();
  }

  std::string folder_;
};

TEST_F(LeavingTest, EveryWayOutPostsTheLineBeingEdited) {
  struct Case {
    const char* name;
    std::function<void(app::TControlaForm&, TProfesForm*)> leave;
  };
  const std::vector<Case> cases = {
      {"Siguiente", [](app::TControlaForm& m, TProfesForm*) { m.BSiguiente->click(); }},
      {"Anterior", [](app::TControlaForm& m, TProfesForm*) { m.BAnterior->click(); }},
      {"a step of the menu", [](app::TControlaForm& m, TProfesForm*) { m.Aulas1->trigger(); }},
      {"the screen's own close", [](app::TControlaForm&, TProfesForm* s) { s->close(); }},
      {"Salir", [](app::TControlaForm& m, TProfesForm*) { m.Salir1->trigger(); }},
      {"the bar's close", [](app::TControlaForm& m, TProfesForm*) { m.close(); }},
  };
  for (bool editorOpen : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (editorOpen ? ", editor open" : ", in the buffer"));
      main_.reset();
      main_ = std::make_unique<app::TControlaForm>();
      main_->show();
      openFolder(folder_);
      chooseCourse("MESO1");
      TProfesForm* s = typeOnFirstLine(editorOpen);
      ASSERT_NE(s, nullptr);
      {
        app::test::ModalCloser closer;
        c.leave(w(), s);
      }
      main_.reset();  // closes every table
      EXPECT_EQ(teachers(folder_), (std::vector<std::string>{"AA:Nuevo", "BB:"}));
      clearFirstTeachersName();  // back as it was for the next case
    }
  }
  EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(LeavingTest, SaveAsKeepsTheLineBeingEditedInBothFolders) {
  TProfesForm* s = typeOnFirstLine(false);
  ASSERT_NE(s, nullptr);
  dialogs_.answerInput(QStringLiteral("copia"));
  w().Salvardatoscomo1->trigger();
  const std::string copy = (root_ / "copia").string() + "/";
  ASSERT_EQ(w().DataFolder, copy);
  EXPECT_EQ(teachers(copy), (std::vector<std::string>{"AA:Nuevo", "BB:"}));
  main_.reset();
  EXPECT_EQ(teachers(folder_), (std::vector<std::string>{"AA:Nuevo", "BB:"}));
}

TEST_F(LeavingTest, RefusedPostKeepsTheScreenOpenOnItsStep) {
  TProfesForm* s = typeOnFirstLine(false);
  ASSERT_NE(s, nullptr);
  QPointer<TProfesForm> screen(s);
  s->TProf().beforePost = [](dbase::Table&) { throw dbase::DbError("Fila rechazada"); };
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Siguiente", [this] { w().BSiguiente->click(); }},
      {"menu", [this] { w().Aulas1->trigger(); }},
      {"own close", [s] { s->close(); }},
      {"Salir", [this] { w().Salir1->trigger(); }},
      {"save as", [this] {
         dialogs_.answerInput(QStringLiteral("copia"));
         w().Salvardatoscomo1->trigger();
       }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    dialogs_.clear();
    leave();
    EXPECT_TRUE(shownTexts().contains("Fila rechazada"));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(w().isVisible());
    EXPECT_EQ(w().Step, 21);
    EXPECT_EQ(w().stepScreen(), screen.data());
    EXPECT_EQ(w().DataFolder, folder_);
  }
  // Once the line can be posted, the way out is open again.
  s->TProf().beforePost = nullptr;
  w().Aulas1->trigger();
  EXPECT_EQ(w().Step, 23);
  EXPECT_FALSE(screen);
}

// "Salir" ends the program: the tables still open are closed by the main
// window, where a close that fails (the disk refuses the new index, as a
// full one would) is told rather than lost in a destructor.
TEST_F(LeavingTest, SalirTellsATableCloseThatFails) {
  TProfesForm* s = typeOnFirstLine(false);
  ASSERT_NE(s, nullptr);
  s->TProf().post();
  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit none = was;
  none.rlim_cur = 1;
  dialogs_.clear();
  ::setrlimit(RLIMIT_FSIZE, &none);
  w().Salir1->trigger();
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(w().isVisible());
  ASSERT_EQ(shownTexts().size(), 1) << shownTexts().join(" / ").toStdString();
  EXPECT_TRUE(shownTexts()[0].contains(QStringLiteral("prof"), Qt::CaseInsensitive)) << shownTexts()[0].toStdString();
  main_.reset();
  EXPECT_EQ(teachers(folder_), (std::vector<std::string>{"AA:Nuevo", "BB:"}));
}

TEST_F(LeavingTest, CoursesScreenOpensOnTheChosenCourse) {
  openFolder(makeDataFolder("c", {{1, "A", "M", "ESO", "1", ""},
                                  {2, "B", "T", "BACH", "2", ""},
                                  {3, "C", "N", "FP", "3", ""}}));
  struct Case {
    const char* chosen;
    int row;
  };
  for (const Case& c : {Case{"TBACH2", 1}, Case{"NFP3", 2}, Case{"", 0}, Case{"GONE", 0}}) {
    SCOPED_TRACE(c.chosen);
    chooseCourse(c.chosen);
    w().MISelecCurso->trigger();
    auto* s = qobject_cast<TCursosForm*>(w().stepScreen());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->TCursos().rowIndex(), c.row);
    EXPECT_EQ(s->DBGridCursos()->currentIndex().row(), c.row);
    // Passing through keeps the course (or chooses the first one when none is).
    app::test::ModalCloser closer;
    w().Profesores1->trigger();
    EXPECT_EQ(w().CourseTnc, std::string(c.row == 1 ? "TBACH2" : c.row == 2 ? "NFP3" : "MESO1"));
  }
}

TEST_F(LeavingTest, CharactersTheTablesCannotHoldAreRefusedNamingTheColumn) {
  w().Profesores1->trigger();
  auto* s = qobject_cast<TProfesForm*>(w().stepScreen());
  ASSERT_NE(s, nullptr);
  ui::DataGrid* g = s->DBGridProfes();
  auto* model = g->gridModel();
  const QModelIndex name = model->index(0, g->columnOf("NOMBRE"));
  struct Case {
    QString text;
    bool stored;
  };
  const Case cases[] = {
      {QStringLiteral("Łukasz"), false},       // Polish L with stroke
      {QStringLiteral("Ana 😀"), false},        // outside the basic plane
      {QStringLiteral("Ωmega"), false},
      {QStringLiteral("Begoña Ibáñez"), true},
      {QStringLiteral("Café “Œuvre” 5 €"), true},  // the code page's own extras
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    dialogs_.clear();
    EXPECT_EQ(model->setData(name, c.text, Qt::EditRole), c.stored);
    if (c.stored) {
      EXPECT_TRUE(shownTexts().isEmpty());
      s->TProf().post();
      EXPECT_EQ(teachers(folder_)[0], "AA:" + c.text.toStdString());
    } else {
      ASSERT_EQ(shownTexts().size(), 1);
      EXPECT_TRUE(shownTexts()[0].endsWith("no se puede guardar en la columna «Nombre» de "
                                           "«Profesores»"));
      s->TProf().cancel();
      EXPECT_NE(teachers(folder_)[0], "AA:" + c.text.toStdString());
    }
  }
}

// A name typed with a character the tables cannot hold waits in its cell
// editor: no way out of the screen, nor a line command, goes past it, and
// once the character is replaced the line is posted as usual.
TEST_F(LeavingTest, RefusedCharacterWaitsInItsEditorOnEveryWayOut) {
  w().Profesores1->trigger();
  QPointer<TProfesForm> s = qobject_cast<TProfesForm*>(w().stepScreen());
  ASSERT_TRUE(s);
  ui::DataGrid* g = s->DBGridProfes();
  s->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(s));
  g->setFocus();
  g->setCurrentIndex(g->gridModel()->index(0, g->columnOf("NOMBRE")));
  for (QChar ch : QStringLiteral("Łukasz"))
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch),
                        Qt::NoModifier);
  const auto editor = [g] { return qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex())); };
  ASSERT_NE(editor(), nullptr);
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Siguiente", [this] { w().BSiguiente->click(); }},
      {"a click on another line", [&] {
         const QRect r = g->visualRect(g->gridModel()->index(1, g->columnOf("NOMBRE")));
         QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
       }},
      {"Enter", [&] { QTest::keyClick(editor(), Qt::Key_Return); }},
      {"a step of the menu", [this] { w().Aulas1->trigger(); }},
      {"the screen's own close", [&] { s->close(); }},
      {"Salir", [this] { w().Salir1->trigger(); }},
      {"the bar's close", [this] { w().close(); }},
      {"Insertar línea", [this] { w().Inserta->trigger(); }},
      {"Suprimir línea", [this] { w().Suprime->trigger(); }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    dialogs_.clear();
    if (QApplication::focusWidget() != editor()) editor()->setFocus();
    leave();
    QApplication::processEvents();
    ASSERT_TRUE(s);
    EXPECT_TRUE(w().isVisible());
    EXPECT_EQ(w().Step, 21);
    EXPECT_EQ(shownTexts().size(), 1);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "Łukasz");
    EXPECT_EQ(s->TProf().recordCount(), 2);
    EXPECT_EQ(s->TProf().rowIndex(), 0);
    EXPECT_EQ(teachers(folder_), (std::vector<std::string>{"AA:", "BB:"}));
  }
  // The character is selected: typing replaces it.
  QTest::keyClicks(editor(), "L");
  w().BSiguiente->click();
  EXPECT_FALSE(s);
  main_.reset();
  EXPECT_EQ(teachers(folder_), (std::vector<std::string>{"AA:Lukasz", "BB:"}));
}

// A name refused on the way out by the bar (its buttons, a step of its menu,
// its close) hands the keys back to the editor that holds it: typing
// replaces the character selected and Enter takes the value, or Esc gives
// it up; neither goes to the bar.
TEST_F(LeavingTest, AfterARefusalFromTheBarTheKeysGoBackToTheEditor) {
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Siguiente", [this] { QTest::mouseClick(w().BSiguiente, Qt::LeftButton); }},
      {"Salir", [this] { QTest::mouseClick(w().BSalir, Qt::LeftButton); }},
      {"a step of the menu", [this] { w().Aulas1->trigger(); }},
      {"the bar's close", [this] { w().close(); }},
  };
  struct Ending {
    QString keys;
    std::string stored;
  };
  for (const Ending& end : {Ending{"L\n", "Lukasz"}, Ending{"\x1b", ""}}) {
    for (const auto& [name, leave] : ways) {
      SCOPED_TRACE(std::string(name) + (end.stored.empty() ? ", Esc" : ", typed"));
      main_.reset();
      main_ = std::make_unique<app::TControlaForm>();
      main_->show();
      openFolder(folder_);
      chooseCourse("MESO1");
      w().Profesores1->trigger();
      QPointer<TProfesForm> s = qobject_cast<TProfesForm*>(w().stepScreen());
      ASSERT_TRUE(s);
      ui::DataGrid* g = s->DBGridProfes();
      s->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(s));
      g->setFocus();
      g->setCurrentIndex(g->gridModel()->index(0, g->columnOf("NOMBRE")));
      tarvel::test::typeKeys(QStringLiteral("Łukasz"));
      const auto editor = [g] { return qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex())); };
      ASSERT_NE(editor(), nullptr);
      // The user goes to the bar, which becomes the active window, and uses it.
      dialogs_.clear();
      w().activateWindow();
      QTest::qWait(50);
      leave();
      QTest::qWait(50);
      ASSERT_TRUE(s);
      EXPECT_EQ(w().Step, 21);
      EXPECT_FALSE(shownTexts().isEmpty());
      ASSERT_NE(editor(), nullptr);
      EXPECT_EQ(QApplication::activeWindow(), s.data());
      EXPECT_EQ(QApplication::focusWidget(), editor());
      EXPECT_EQ(editor()->selectedText(), "Ł");
      const auto refusals = shownTexts().size();
      tarvel::test::typeKeys(end.keys);
      EXPECT_EQ(shownTexts().size(), refusals);  // Enter pressed nothing else
      EXPECT_EQ(w().Step, 21);
      EXPECT_EQ(editor(), nullptr);
      w().BSiguiente->click();
      EXPECT_FALSE(s);
      main_.reset();
      EXPECT_EQ(teachers(folder_), (std::vector<std::string>{"AA:" + end.stored, "BB:"}));
      clearFirstTeachersName();  // back as it was for the next case
    }
  }
}

}  // namespace
}  // namespace tarvel::screens::test
