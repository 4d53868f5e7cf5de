// The organiser's window driven offscreen through its entry: the refusals,
// the buttons it offers, the radio groups' first state, runs of each kind,
// "&Parar" and "&Salir" in the middle of a run, and the out-of-memory
// message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "course_gen.hpp"
#include "json_io.hpp"
#include "organiser/window/elapsed_clock.hpp"
#include "organiser/window/organizar.hpp"
#include "platform/dialogs.hpp"
#include "tables_fixture.hpp"

namespace {

using namespace orgtables;
using tarvel::organiser::FormOrganizar;
using tarvel::organiser::TFormOrganizar;

std::array<std::string, org::kSlots> codes(std::initializer_list<std::string> codes) {
  std::array<std::string, org::kSlots> a{};
  std::size_t i = 0;
  for (const auto& c : codes) a[i++] = c;
  return a;
}

bool shown(QWidget* w) { return !w->isHidden(); }

org::Input smallCourse() {
  org::Input in;
  in.subjectNames = {{"LEN", "Lengua"}, {"FRA", "Francés"}, {"ALE", "Alemán"}};
  in.course = org::CourseRow{"1E", 2, 30, {}};
  in.courseSubjects = {{"LEN", 0, 0, 0, 0, 0, {}}, {"FRA", 2, 30, 2, 1, 1, {}},
                       {"ALE", 2, 30, 2, 1, 1, {}}};
  in.typeRows = {{4, false, "", false, codes({"LEN", "FRA"})},
                 {3, false, "", false, codes({"LEN", "ALE"})}};
  in.countedOptionalSubjects = {"FRA", "ALE"};
  in.nonCommonSubjects = {"FRA", "ALE"};
  return in;
}

// A course whose full run takes long enough to be stopped in its middle.
org::Input bigCourse() {
  orgtest::CourseShape shape;
  shape.students = 600;
  shape.groups = 20;
  shape.blocks = 2;
  shape.own_limit_percent = 0;
  shape.roomy = true;
  // A course whose full run lasts a good tenth of a second even with the
  // faster search: long enough for a click to arrive during it.
  return org::json_io::readInput(orgtest::generate_course(12, shape));
}

class OrganizerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvel::organiser::OrganizerNumbering() = org::Options{};
    tarvel::organiser::OrganizerAllocationFault = nullptr;
  }
  void TearDown() override { tarvel::organiser::OrganizerAllocationFault = nullptr; }

  // Writes the course and points the shared state at its folder.
  void useCourse(const org::Input& in) {
    input_ = in;
    writeCourse(folder_.db, key_, in);
    tarvel::data::pointConnectionAt(state_.Database, folder_.folder());
    state_.DataFolder = folder_.folder();
    state_.CourseTurno = key_.turno;
    state_.CourseNivel = key_.nivel;
    state_.CourseCurso = key_.curso;
    state_.CourseTnc = key_.tnc();
    state_.ReportMemInsuf = [this](const std::string& tag) { memoryMessages_.push_back(tag); };
  }

  // Runs the entry; `inWindow` acts on the window once it shows (it must
  // end by closing it). Fails when a window shows and none was expected.
  bool run(std::function<void(TFormOrganizar*)> inWindow, bool hasGroupTypes = false,
           std::vector<int> selected = {}) {
    QTimer watch;
    watch.setInterval(5);
    bool acted = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* w = qobject_cast<TFormOrganizar*>(QApplication::activeModalWidget());
      if (!w || acted) return;
      acted = true;
      watch.stop();
      if (inWindow) {
        inWindow(w);
      } else {
        ADD_FAILURE() << "the window opened";
        w->BSalir()->click();
      }
    });
    watch.start();
    tarvel::organiser::TypesScreenLists lists;
    lists.nonCommonSubjects = input_.nonCommonSubjects;
    lists.countedOptionalSubjects = input_.countedOptionalSubjects;
    lists.selectedTypes = std::move(selected);
    bool ran = tarvel::organiser::RunOrganizer(nullptr, state_, lists, hasGroupTypes);
    if (inWindow) {
      EXPECT_TRUE(acted) << "the window never opened";
    }
    EXPECT_EQ(FormOrganizar, nullptr);
    return ran;
  }

  std::vector<SavedRow> saved(const char* table) { return readSaved(state_.Database, table, key_.tnc()); }

  TempDataFolder folder_;
  CourseKey key_;
  org::Input input_;
  tarvel::data::SharedState state_;
  tarvel::ui::ScriptedDialogs dialogs_;
  std::vector<std::string> memoryMessages_;
};

TEST_F(OrganizerWindowTest, RefusalsShowTheirMessageAndNoWindow) {
  struct Case {
    const char* name;
    std::function<void(org::Input&)> change;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no types", [](org::Input& in) { in.typeRows.clear(); }, "Imposible generar. No hay tipos."},
      {"course missing", [](org::Input& in) { in.course.reset(); },
       "Curso desconocido. Imposible generar."},
      {"no groups", [](org::Input& in) { in.course->ngrup = 0; },
       "El curso tiene cero grupos. Imposible generar."},
      {"optional subject without NASALUM", [](org::Input& in) { in.courseSubjects[1].nasalum = 0; },
       "Para utilizar el organizador automático, deben rellenarse todas las columnas de las "
       "asignaturas optativas en ASIGNATURAS POR CURSO."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrganizerWindowTest::TearDown();
    TempDataFolder fresh;
    org::Input in = smallCourse();
    c.change(in);
    writeCourse(fresh.db, key_, in);
    input_ = in;
    tarvel::data::pointConnectionAt(state_.Database, fresh.folder());
    state_.CourseTnc = key_.tnc();
    dialogs_.clear();
    EXPECT_FALSE(run(nullptr));
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_EQ(dialogs_.last().text, QString::fromUtf8(c.message));
    EXPECT_EQ(dialogs_.last().caption, QStringLiteral("Atención"));
    EXPECT_EQ(dialogs_.last().icon, tarvel::ui::Icon::Exclamation);
    EXPECT_TRUE(readSaved(state_.Database, "tipos", key_.tnc()).empty());
    state_.Database.close();
  }
}

TEST_F(OrganizerWindowTest, ReadyStateAndSalirWithoutARun) {
  useCourse(smallCourse());
  bool ran = run([](TFormOrganizar* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Generador de grupos   M ESO 1"));
    EXPECT_TRUE(shown(w->BOrganizarTodos()));
    EXPECT_TRUE(shown(w->BOrganizarNoCol()));
    EXPECT_TRUE(shown(w->BOrganizarActual()));
    EXPECT_TRUE(shown(w->BSalir()));
    EXPECT_FALSE(shown(w->BParar()));
    EXPECT_EQ(TFormOrganizar::itemIndex(w->RGGru()), 0);
    EXPECT_EQ(TFormOrganizar::itemIndex(w->RGDiv()), 2);
    EXPECT_EQ(TFormOrganizar::itemIndex(w->RGCon()), 2);
    EXPECT_FALSE(w->CBOptimos()->isChecked());
    EXPECT_FALSE(w->CBOpciones()->isChecked());
    EXPECT_EQ(w->LabTotAlum()->text(), QStringLiteral("    7"));
    EXPECT_EQ(w->LabActAlum()->text(), QStringLiteral("    0"));
    EXPECT_EQ(w->LabSinColAlum()->text(), QStringLiteral("7"));
    EXPECT_EQ(w->LabMemDisp()->text(), QStringLiteral("104857600"));
    EXPECT_EQ(w->LabTextoGen()->text(), QString());
    w->BSalir()->click();
  });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(saved("tipos").empty());
  EXPECT_TRUE(saved("tipgrup").empty());
}

TEST_F(OrganizerWindowTest, WithGroupTypesTodosIsNotOffered) {
  org::Input in = smallCourse();
  in.placedRows = {{2, "A", "", false, codes({"LEN", "FRA"}), {}, {}}};
  useCourse(in);
  run(
      [](TFormOrganizar* w) {
        EXPECT_FALSE(shown(w->BOrganizarTodos()));
        EXPECT_TRUE(shown(w->BOrganizarNoCol()));
        EXPECT_TRUE(shown(w->BOrganizarActual()));
        EXPECT_EQ(w->LabTotAlum()->text(), QStringLiteral("    9"));
        EXPECT_EQ(w->LabSinColAlum()->text(), QStringLiteral("7"));
        w->BSalir()->click();
      },
      true);
}

// Group codes read in one alphabet and a run in another: the placed
// students keep their group, written in the new alphabet.
TEST_F(OrganizerWindowTest, NoColocadosInAnotherAlphabetKeepsThePlacedStudents) {
  org::Input in = smallCourse();
  in.placedRows = {{2, "B", "", false, codes({"LEN", "FRA"}), {}, {}}};
  useCourse(in);
  bool ran = run(
      [](TFormOrganizar* w) {
        TFormOrganizar::setItemIndex(w->RGGru(), 1);
        w->BOrganizarNoCol()->click();
        EXPECT_EQ(w->organizerMode(), org::Mode::NoCol);
        w->BSalir()->click();
      },
      true);
  EXPECT_TRUE(ran);
  int inSecondGroup = 0, placed = 0;
  for (const auto& r : saved("tipgrup")) {
    EXPECT_TRUE(r.grupo == "1" || r.grupo == "2") << r.grupo;
    placed += r.nalum;
    if (r.grupo == "2") inSecondGroup += r.nalum;
  }
  EXPECT_EQ(placed, 9);
  EXPECT_GE(inSecondGroup, 2);
  EXPECT_EQ(censusOfSaved(state_.Database, key_.tnc()), censusOfInput(input_));
}

// A full run, then the numbering of groups changed before closing: the
// codes are saved in the alphabet chosen last, and the alphabet is kept for
// the next window.
TEST_F(OrganizerWindowTest, TodosThenFinishedStateAndTheAlphabetsChosenAtClosing) {
  useCourse(smallCourse());
  bool ran = run([](TFormOrganizar* w) {
    w->BOrganizarTodos()->click();
    EXPECT_EQ(w->organizerMode(), org::Mode::Todos);
    EXPECT_EQ(w->LabTextoGen()->text(), QStringLiteral(" \n* * *   F I N   * * * "));
    EXPECT_FALSE(shown(w->BOrganizarTodos()));
    EXPECT_FALSE(shown(w->BOrganizarNoCol()));
    EXPECT_FALSE(shown(w->BOrganizarActual()));
    EXPECT_FALSE(shown(w->BParar()));
    EXPECT_TRUE(shown(w->BSalir()));
    EXPECT_EQ(w->LabActAlum()->text(), QStringLiteral("0"));
    EXPECT_EQ(w->LabSinColAlum()->text(), QStringLiteral("0"));
    EXPECT_EQ(w->LabMemDisp()->text(), QStringLiteral("1048576"));
    TFormOrganizar::setItemIndex(w->RGGru(), 1);
    w->BSalir()->click();
  });
  EXPECT_TRUE(ran);
  const auto tipgrup = saved("tipgrup");
  ASSERT_FALSE(tipgrup.empty());
  // The seven fit in the first group, group 0: "A" in the alphabet of the
  // run, "1" in the one chosen at closing.
  for (const auto& r : tipgrup) {
    EXPECT_EQ(r.grupo, "1");
    EXPECT_EQ(r.tncg, "MESO11");
  }
  EXPECT_EQ(censusOfSaved(state_.Database, key_.tnc()), censusOfInput(input_));
  EXPECT_EQ(tarvel::organiser::OrganizerNumbering().groupAlphabet, org::Alphabet::DigitsFirst);

  // The next window shows the choice.
  run([](TFormOrganizar* w) {
    EXPECT_EQ(TFormOrganizar::itemIndex(w->RGGru()), 1);
    w->BSalir()->click();
  }, true);
}

TEST_F(OrganizerWindowTest, SeleccionPlacesOnlyTheSelectedTypes) {
  useCourse(smallCourse());
  bool ran = run([](TFormOrganizar* w) { w->BOrganizarActual()->click(); w->BSalir()->click(); },
                 false, {2});
  EXPECT_TRUE(ran);
  int placed = 0;
  for (const auto& r : saved("tipgrup")) {
    placed += r.nalum;
    EXPECT_EQ(r.asig[0], "ALE");
  }
  EXPECT_EQ(placed, 3);
  EXPECT_EQ(censusOfSaved(state_.Database, key_.tnc()), censusOfInput(input_));
}

// Clicks `button` of the window as soon as a run is going on (the click
// reaches the window when the run lets it process its messages).
void clickDuringRun(TFormOrganizar* w, QPushButton* (TFormOrganizar::*button)() const,
                    bool& clickedRunning) {
  auto* timer = new QTimer(w);
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, [w, timer, button, &clickedRunning] {
    if (!w->running()) return;
    timer->stop();
    clickedRunning = shown((w->*button)());
    (w->*button)()->click();
  });
  timer->start();
}

TEST_F(OrganizerWindowTest, PararInTheMiddleEndsTheRunAndWhatWasPlacedIsSaved) {
  useCourse(bigCourse());
  bool clicked = false;
  bool ran = run([&](TFormOrganizar* w) {
    clickDuringRun(w, &TFormOrganizar::BParar, clicked);
    // With optimal sizes the run lasts several times the window's message
    // interval, so the click has a moment to arrive.
    w->CBOptimos()->setChecked(true);
    w->BOrganizarTodos()->click();
    EXPECT_FALSE(w->running());
    EXPECT_EQ(w->LabTextoGen()->text(), QStringLiteral(" \n* * *   F I N   * * * "));
    EXPECT_FALSE(shown(w->BParar()));
    EXPECT_TRUE(shown(w->BSalir()));
    EXPECT_FALSE(w->OvcClockTotal()->running());
    EXPECT_GT(w->LabSinColAlum()->text().toInt(), 0);  // stopped before the end
    w->BSalir()->click();
  });
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(ran);
  EXPECT_EQ(censusOfSaved(state_.Database, key_.tnc()), censusOfInput(input_));
  EXPECT_FALSE(saved("tipgrup").empty());
}

TEST_F(OrganizerWindowTest, SalirInTheMiddleClosesAfterTheRunAndSaves) {
  useCourse(bigCourse());
  bool salirShown = true;
  bool closedRunning = false;
  bool ran = run([&](TFormOrganizar* w) {
    // "&Salir" is hidden while running; the title bar's close does the same.
    // The closer's first tick comes with the first messages the run lets
    // through (or after the run, when it never let any through: then it
    // still closes, so the test fails rather than hangs).
    auto* closer = new QTimer(w);
    closer->setInterval(1);
    QObject::connect(closer, &QTimer::timeout, [&, w, closer] {
      closer->stop();
      closedRunning = w->running();
      if (closedRunning) salirShown = shown(w->BSalir());
      w->close();
    });
    closer->start();
    // With optimal sizes the run lasts several times the window's message
    // interval, so the close has a moment to arrive.
    w->CBOptimos()->setChecked(true);
    w->BOrganizarTodos()->click();
  });
  EXPECT_TRUE(closedRunning);
  EXPECT_FALSE(salirShown);  // not offered during the run
  EXPECT_TRUE(ran);
  EXPECT_EQ(censusOfSaved(state_.Database, key_.tnc()), censusOfInput(input_));
}

TEST_F(OrganizerWindowTest, OutOfMemoryIsToldOnceAndNothingIsSaved) {
  useCourse(smallCourse());
  int asked = 0;
  tarvel::organiser::OrganizerAllocationFault = [&asked](std::string_view tag) {
    if (tag.rfind("EN CREA ARBOL", 0) != 0) return false;
    ++asked;
    return true;
  };
  bool ran = run([](TFormOrganizar* w) {
    w->BOrganizarTodos()->click();
    EXPECT_EQ(w->LabTextoGen()->text(), QStringLiteral(" \n* * *   F I N   * * * "));
    w->BSalir()->click();
  });
  EXPECT_FALSE(ran);
  EXPECT_GE(asked, 1);
  ASSERT_EQ(memoryMessages_.size(), 1u);
  EXPECT_EQ(memoryMessages_[0].rfind("EN CREA ARBOL", 0), 0u);
  EXPECT_TRUE(saved("tipos").empty());
}

}  // namespace
