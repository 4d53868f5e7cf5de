// The main window: the start screen, the bar, the step moves with their two
// guards, the step menu, help, the out-of-memory message and leaving.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <set>

#include "app/datos.hpp"
#include "app/placeholder.hpp"
#include "fixture.hpp"
#include "grouping/ui/tipos.hpp"
#include "platform/aside.hpp"
#include "platform/shaped_button.hpp"
#include "screens/cursos.hpp"

namespace tarvel::app::test {

namespace {

// Drives the main window TControlaForm through its public members: the start screen's labels,
// buttons and sizes, the step menus, moves with BSiguiente, BAnterior and the menu actions, and
// the two guard messages shown when no data folder or no course is open. Tests reach a state with
// openFolder, chooseCourse and whenModal, then read the messages back through dialogs_ and
// shownTexts(). Several tests destroy and rebuild main_ so that the window's start-up runs again;
// that start-up is where the hidden files and folders left by interrupted writes are cleared or
// put back.
TEST_F(AppTest, StartScreenHasItsLabelsButtonsAndSize) {
  EXPECT_EQ(w().windowTitle(), "Tarvel");
  EXPECT_EQ(w().Step, 0);
  EXPECT_TRUE(w().DataFolder.empty());
  EXPECT_EQ(w().ProgramFolder, root_.string() + "/");
  EXPECT_TRUE(w().windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w().helpContext(), 2000);
  EXPECT_EQ(w().size(), QSize(480, 234));
  EXPECT_EQ(w().LabOstrela()->text(), "Ostrela M7");
  EXPECT_EQ(w().LabVersion()->text(), "Tarvel Versión 7.01 ");
  EXPECT_EQ(w().LabOstrela()->font().pixelSize(), 48);
  EXPECT_EQ(w().LabVersion()->font().pixelSize(), 20);

  // One row per bar button: the button, its expected caption with its "&" accelerator, and its x;
  // every button shares y 170 and a size of 85 by 24.
  struct Expected {
    ui::ShapedButton* button;
    const char* caption;
    int x;
  };
  for (const Expected& e : {Expected{w().BAnterior, "&Anterior", 9},
                            Expected{w().BSiguiente, "&Siguiente", 102},
                            Expected{w().BIrA, "&Ir a ...", 195}, Expected{w().BAyuda, "&Ayuda", 288},
                            Expected{w().BSalir, "&Salir", 382}}) {
    // The captions are written as UTF-8 literals, so they are compared through fromUtf8 to match
    // the buttons' QString text.
    EXPECT_EQ(e.button->text(), QString::fromUtf8(e.caption));
    EXPECT_EQ(e.button->geometry(), QRect(e.x, 170, 85, 24)) << e.caption;
  }
  EXPECT_EQ(w().BAnterior->shape(), ui::ShapedButton::Shape::ArrowLeft);
  EXPECT_EQ(w().BSiguiente->shape(), ui::ShapedButton::Shape::ArrowRight);
}

TEST_F(AppTest, MenusCarryTheirItemsInOrder) {
  QStringList steps;
  // Separators carry no text, so they are written as "-" to keep their place in the expected
  // order.
  for (QAction* a : w().PopupMenuControla->actions()) steps << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(steps, (QStringList{"&1 - Abrir o importar datos", "&2 - Seleccionar curso",
                                "&3 - Alumnos", "&4 - Asignaturas del curso",
                                "&5 - Organizar los grupos", "6 - Exportar", "-",
                                "Nombres de las &asignaturas", "&Profesores", "&Grupos", "&Aulas",
                                "Listados de alumnos", "Salvar datos &como", "&Salir"}));
  QStringList lines;
  // Each popup item is written as "text|shortcut" so that one comparison checks both the caption
  // and its key.
  for (QAction* a : w().PopupMenu1->actions()) lines << a->text() + "|" + a->shortcut().toString();
  EXPECT_EQ(lines, (QStringList{"&Insertar línea|Ins", "&Suprimir línea|Ctrl+S",
                                "&Recuperar línea|Ctrl+R"}));
  EXPECT_TRUE(w().Recupera->isEnabled());
}

TEST_F(AppTest, FirstMoveTurnsTheStartScreenIntoTheBar) {
  // The data folder dialog of step 1 opens modally during the click, so its script is registered
  // first; pressing its BSalir cancels it.
  whenModal<TDatosForm>([](TDatosForm* d) { d->BSalir()->click(); });
  w().BSiguiente->click();
  // Cancelled on the first run: step 1, no screen, no message.
  EXPECT_EQ(w().Step, 1);
  EXPECT_TRUE(shownTexts().isEmpty());
  EXPECT_EQ(w().stepScreen(), nullptr);
  ASSERT_NE(w().stepDialog(), nullptr);  // closed; deleted when step 1 is left
  EXPECT_FALSE(w().stepDialog()->isVisible());
  // After the first move the window is only the bar: 61 pixels high, 480 wide, at the top-left
  // corner, with the start screen's labels hidden and the buttons moved up to y 2.
  EXPECT_EQ(w().frameGeometry().height(), 61);
  EXPECT_EQ(w().frameGeometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(w().frameGeometry().width(), 480);
  EXPECT_FALSE(w().LabOstrela()->isVisible());
  EXPECT_FALSE(w().RichEdit1()->isVisible());
  EXPECT_EQ(w().BSalir->y(), 2);

  // Again: still no folder, so the data folder message and the dialog again.
  whenModal<TDatosForm>([](TDatosForm* d) { d->BSalir()->click(); });
  w().BSiguiente->click();
  EXPECT_EQ(shownTexts(), QStringList{kFolderMsg});
  EXPECT_EQ(dialogs_.last().caption, "Atención");
  EXPECT_EQ(dialogs_.last().buttons, ui::Buttons::Ok);
  EXPECT_EQ(w().Step, 1);
}

TEST_F(AppTest, PriorFromStepOneWithAFolderShowsTheStartScreenAgain) {
  // LeaveStep followed by setting Step by hand puts the window at step 1 in its bar layout without
  // running the step-1 dialog.
  openFolder(makeDataFolder("d"));
  w().LeaveStep();  // the bar, as after the first move
  w().Step = 1;
  w().BAnterior->click();
  EXPECT_EQ(w().Step, 0);
  // isVisibleTo is used because it checks the label against the window itself, whatever the
  // window's own state on screen.
  EXPECT_TRUE(w().LabOstrela()->isVisibleTo(&w()));
  EXPECT_EQ(w().BSiguiente->y(), 170);
  // Back at step 0 the start layout returns: the buttons sit at y 170 again and the frame is 230
  // pixels high.
  EXPECT_EQ(w().frameGeometry().height(), 230);
}

// What a move ends on: the step, the guard messages shown, and the kind of
// window the step shows.
struct MoveCase {
  // Shown by SCOPED_TRACE, so a failure names its case.
  const char* name;
  // Whether a data folder is opened before the move.
  bool folder;
  // Whether a course is chosen before the move; only meaningful together with a folder.
  bool course;
  int from;              // reached through the step menu first (-1: stay at 0)
  // The move under test, run on the window.
  std::function<void(TControlaForm&)> move;
  // The step the window must be at after the move.
  int step;
  // The guard messages expected during the move, in order; empty when none may appear.
  QStringList messages;
};

TEST_F(AppTest, MovesAndGuards) {
  const auto next = [](TControlaForm& m) { m.BSiguiente->click(); };
  const auto prior = [](TControlaForm& m) { m.BAnterior->click(); };
  // Turns a pointer to one of the window's QAction* members into a move that triggers that action,
  // so menu items can be listed in the table like the button moves.
  const auto menu = [](QAction* TControlaForm::*item) {
    return [item](TControlaForm& m) { (m.*item)->trigger(); };
  };
  // The cases cover both guards from step 0, the plain next and prior moves, the moves around
  // steps 6, 20, 21 and 23, and menu items with and without a folder or a course.
  const std::vector<MoveCase> cases = {
      {"prior at 0, no folder", false, false, -1, prior, 1, {kFolderMsg}},
      {"prior at 0, no course", true, false, -1, prior, 2, {kCourseMsg}},
      {"prior at 0, with course", true, true, -1, prior, 5, {}},
      {"next from 2 takes the course of the screen", true, false, 2, next, 3, {}},
      {"next from 2 with course", true, true, 2, next, 3, {}},
      {"prior from 3", true, true, 3, prior, 2, {}},
      {"prior from 2: step 1 with a folder goes on to 2", true, false, 2, prior, 2, {}},
      {"next from 6: the export, then back to 6", true, true, 6, next, 6, {}},
      {"next from 20", true, true, 20, next, 5, {}},
      {"prior from 21", true, true, 21, prior, 5, {}},
      {"next from 23, no course", true, false, 23, next, 2, {kCourseMsg}},
      {"menu 3 without folder", false, false, -1, menu(&TControlaForm::MIAlumnos), 1, {kFolderMsg}},
      {"menu 3 without course", true, false, -1, menu(&TControlaForm::MIAlumnos), 2, {kCourseMsg}},
      {"menu 4 without course", true, false, -1, menu(&TControlaForm::MIAsiCur), 2, {kCourseMsg}},
      {"menu 5 without course", true, false, -1, menu(&TControlaForm::MITipos), 2, {kCourseMsg}},
      {"menu 5 with course", true, true, -1, menu(&TControlaForm::MITipos), 5, {}},
      {"menu 2 without folder", false, false, -1, menu(&TControlaForm::MISelecCurso), 1, {kFolderMsg}},
      {"menu teachers without course", true, false, -1, menu(&TControlaForm::Profesores1), 21, {}},
      {"menu rooms without folder", false, false, -1, menu(&TControlaForm::Aulas1), 1, {kFolderMsg}},
      {"export without course", true, false, -1, menu(&TControlaForm::MIExportar), 2, {kCourseMsg}},
      {"export with course", true, true, -1, menu(&TControlaForm::MIExportar), 6, {}},
  };
  // One folder with one course row is shared by every case; chooseCourse("MESO1") picks that row.
  const std::string folder = makeDataFolder("d", {{1, "A", "M", "ESO", "1", ""}});
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The window is rebuilt for each case so that no step, folder or screen carries over from the
    // case before.
    main_.reset();
    main_ = std::make_unique<TControlaForm>();
    main_->show();
    if (c.folder) openFolder(folder);
    if (c.course) chooseCourse("MESO1");
    // To start from a later step without passing its guards, the current step is left, Step is set
    // directly and ShowStep shows that step's window.
    if (c.from >= 0) {
      w().LeaveStep();
      w().Step = c.from;
      w().ShowStep();
    }
    // Dialogs shown while setting up are dropped, so shownTexts() holds only what the move itself
    // showed.
    dialogs_.clear();
    {
      // The ModalCloser lives only around the move and is gone before the checks.
      ModalCloser closer;
      c.move(w());
    }
    EXPECT_EQ(w().Step, c.step);
    EXPECT_EQ(shownTexts(), c.messages);
    if (c.step == 2) {
      EXPECT_NE(qobject_cast<screens::TCursosForm*>(w().stepScreen()), nullptr);
    }
    if (c.step == 1) {
      EXPECT_EQ(w().stepScreen(), nullptr);
    }
    if (c.step == 5) {
      EXPECT_NE(qobject_cast<grouping::ui::TTiposForm*>(w().stepScreen()), nullptr);
    }
    // From step 3 on every step except 7 and 24 must leave a visible screen; when that screen is a
    // PlaceholderForm its title must be stepTitle of the step.
    if (c.step >= 3 && c.step != 7 && c.step != 24) {
      ASSERT_NE(w().stepScreen(), nullptr);
      EXPECT_TRUE(w().stepScreen()->isVisible());
      if (auto* placeholder = qobject_cast<PlaceholderForm*>(w().stepScreen())) {
        EXPECT_EQ(placeholder->windowTitle(), stepTitle(c.step));
      }
    }
    // Lets pending events of this case run before the next case builds a new window.
    QApplication::processEvents();
  }
}

TEST_F(AppTest, OnlyOneStepScreenLivesAtATime) {
  openFolder(makeDataFolder("d"));
  chooseCourse("X");
  w().MIAlumnos->trigger();
  // A QPointer turns null when its object is deleted, which lets the test see the students screen
  // go away.
  QPointer<ui::Form> students = w().stepScreen();
  ASSERT_TRUE(students);
  w().Profesores1->trigger();
  EXPECT_FALSE(students);  // deleted on leaving its step
  EXPECT_EQ(w().stepScreen()->windowTitle(), "Profesores");
  // The new screen is a child widget of the main window.
  EXPECT_EQ(w().stepScreen()->parentWidget(), &w());
}

TEST_F(AppTest, ListingStepStaysWithNoScreenAfterItsDialog) {
  openFolder(makeDataFolder("d"));
  // Any form opened modally by the listing item is closed at once, standing in for the user
  // closing the filter.
  whenModal<ui::Form>([](ui::Form* f) { f->close(); });
  w().ListadosAlumnos->trigger();
  EXPECT_EQ(w().Step, 24);
  EXPECT_EQ(w().stepScreen(), nullptr);
  QPointer<ui::Form> filter = w().stepDialog();
  EXPECT_TRUE(filter);
  // The next move deletes the dialog.
  chooseCourse("X");
  w().BSiguiente->click();
  EXPECT_FALSE(filter);
  EXPECT_EQ(w().Step, 5);
}

TEST_F(AppTest, GoToOpensTheStepMenuAtTheFixedPoint) {
  w().BIrA->click();
  EXPECT_TRUE(w().PopupMenuControla->isVisible());
  EXPECT_EQ(w().PopupMenuControla->pos(), QPoint(100, 100));
  // Hidden again so that the open popup does not reach the tests that follow.
  w().PopupMenuControla->hide();
}

// A start after a crash or a restart: what killed writers left in the
// program folder and in its data folders goes, a data folder stepped aside
// comes back, though the writer's process id is alive again (this boot, a
// live process, another start).
TEST_F(AppTest, StartClearsWhatKilledWritersLeftAndPutsBackAFolderSteppedAside) {
  const std::string me = files::writerId();
  // Keeps the part of this process's writer id up to its first dot and puts the parent's process
  // id after it with ".1"; the parent is alive, so the leftovers look like another start whose
  // process id is in use again.
  const std::string gone = me.substr(0, me.find('.')) + "." + std::to_string(::getppid()) + ".1";
  makeDataFolder("Curso");
  // A half-written index file inside a data folder.
  std::ofstream(root_ / "Curso" / (".tarvel-nueva-" + gone + "-1-alum.mdx")) << "half an index";
  // A half-built hidden folder, with content, inside a data folder.
  fs::create_directories(root_ / "Curso" / (".tarvel-nueva-" + gone + "-2") / "x");
  makeDataFolder("Anterior");
  fs::rename(root_ / "Anterior", root_ / (".tarvel-vieja-" + gone + "-3-Anterior"));
  fs::create_directories(root_ / (".tarvel-nueva-" + gone + "-4-Anterior") / "sub");

  // Building a new window runs the start-up that must clear or put back everything made above.
  main_.reset();
  main_ = std::make_unique<TControlaForm>();
  main_->show();
  std::set<std::string> left;
  // Every entry whose name starts with a dot, at any depth under the program folder, is collected;
  // none may be left.
  for (const auto& e : fs::recursive_directory_iterator(root_))
    if (e.path().filename().string()[0] == '.') left.insert(e.path().string());
  EXPECT_EQ(left, std::set<std::string>{});
  // Anterior is back under its own name with its tables.
  EXPECT_TRUE(fs::exists(root_ / "Anterior" / "cursos.dbf"));
  EXPECT_TRUE(fs::exists(root_ / "Curso" / "cursos.dbf"));
}

TEST_F(AppTest, HelpOpensTheMainContextAtAnyStep) {
  w().BAyuda->click();
  openFolder(makeDataFolder("d"));
  w().MISelecCurso->trigger();
  w().BAyuda->click();
  // Help is pressed once at step 0 and once after moving to the courses step from the menu; both
  // presses open context 2000.
  EXPECT_EQ(help_.contexts(), (std::vector<int>{2000, 2000}));
}

TEST_F(AppTest, OutOfMemoryMessage) {
  const std::string tag58(58, 'X');
  // The message text is "MEMORIA INSUFICIENTE " (21 characters) plus the tag: a 58-character tag
  // gives exactly 79 characters.
  w().MemInsuf(tag58);
  EXPECT_EQ(dialogs_.last().text, QString("MEMORIA INSUFICIENTE ") + QString::fromStdString(tag58));
  EXPECT_EQ(dialogs_.last().icon, ui::Icon::Exclamation);
  EXPECT_EQ(dialogs_.last().caption, "Atención");
  w().MemInsuf("EN MEMOFIJA 2");
  EXPECT_EQ(dialogs_.last().text, "MEMORIA INSUFICIENTE EN MEMOFIJA 2");
  w().MemInsuf(std::string(70, 'Y'));
  // A 70-character tag would give 91 characters, but the text stops at 79, so only 58 characters
  // of the tag are shown.
  EXPECT_EQ(dialogs_.last().text.size(), 79);
}

TEST_F(AppTest, ActivationMovesTheWindowToTheCorner) {
  // Another window is active while the main window is moved away.
  QWidget other;
  // The other window must really be active first; otherwise activating the main window would not
  // be a change of activation.
  other.setGeometry(600, 400, 100, 50);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  w().move(200, 150);
  QApplication::processEvents();
  ASSERT_EQ(w().frameGeometry().topLeft(), QPoint(200, 150));
  w().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
  QApplication::processEvents();
  EXPECT_EQ(w().frameGeometry().topLeft(), QPoint(0, 0));
}

TEST_F(AppTest, BarButtonsAnswerTheKeysOfADesktopButton) {
  const std::pair<const char*, Qt::Key> keys[] = {
      {"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"space", Qt::Key_Space}};
  for (const auto& [name, key] : keys) {
    SCOPED_TRACE(name);
    // A new spy for each key, so each count covers only that key's press.
    QSignalSpy clicks(w().BAyuda, &QAbstractButton::clicked);
    QTest::keyClick(w().BAyuda, key);
    EXPECT_EQ(clicks.count(), 1);
  }
  // Each of the three key presses opened help once, so three contexts are recorded.
  EXPECT_EQ(help_.contexts().size(), 3u);
}

TEST_F(AppTest, LeavingDoesNotRunTheScreensClosing) {
  openFolder(makeDataFolder("d", {{1, "A", "M", "ESO", "1", "MESO1"}}));
  w().MISelecCurso->trigger();
  ASSERT_NE(w().stepScreen(), nullptr);
  // Salir1 hides the main window while the courses screen is still open.
  w().Salir1->trigger();
  EXPECT_FALSE(w().isVisible());
  // CourseTnc stays empty: the courses screen's closing, which would set it, did not run.
  EXPECT_TRUE(w().CourseTnc.empty());  // the courses screen chose nothing
}

// A rewrite of tipos and tipgrup killed in the middle of its swap (the
// organiser's save, the merge of the working copies) leaves the old files
// in a hidden folder of the data folder: the next start puts them back.
TEST_F(AppTest, StartPutsBackTheTablesOfARewriteCutShortInADataFolder) {
  const fs::path data = root_ / "d";
  fs::create_directories(data);
  const std::string me = files::writerId();
  const std::string gone = me.substr(0, me.find('.')) + ".999999999.5";
  const fs::path set = data / (".tarvel-juego-" + gone + "-2");
  const fs::path building = data / (".tarvel-nueva-" + gone + "-1");
  fs::create_directories(set);
  fs::create_directories(building);
  const auto write = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The pending list names both tables, one per line.
  write(set / "pendiente", "=tipos.dbf\n=tipgrup.dbf\n");
  write(set / "tipos.dbf", "old tipos");  // stepped aside; the new one took its name
  write(data / "tipos.dbf", "new tipos");
  write(set / "tipgrup.dbf", "old tipgrup");  // stepped aside; the new one not moved yet
  write(building / "tipgrup.dbf", "new tipgrup");

  // The window is built and not shown: building it is enough for the old tables to be put back.
  main_.reset();
  main_ = std::make_unique<TControlaForm>();
  EXPECT_EQ(read(data / "tipos.dbf"), "old tipos");
  EXPECT_EQ(read(data / "tipgrup.dbf"), "old tipgrup");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(data)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only the two tables remain in the data folder; both hidden folders are gone.
  EXPECT_EQ(names, (std::vector<std::string>{"tipgrup.dbf", "tipos.dbf"}));
}

}  // namespace
}  // namespace tarvel::app::test
