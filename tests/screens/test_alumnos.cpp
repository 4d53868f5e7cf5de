// The students screen: the course filter with its renumbering, the columns,
// the four batch buttons, ordering by a title click, the new-line handler.
#include <QLineEdit>
#include <QPushButton>

#include "platform/data_grid.hpp"
#include "screens/alumnos.hpp"
#include "screens_fixture.hpp"

namespace tarvel::screens::test {
namespace {

using app::test::AppTest;

// Each test works on a data folder "d" with the single course MESO1, opened and chosen. open()
// writes the students to "alum" before the screen is opened from the menu, so the screen reads
// them.
class AlumnosTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    folder_ = makeDataFolder("d", {{1, "A", "M", "ESO", "1", "MESO1"}});
    openFolder(folder_);
    chooseCourse("MESO1");
  }

  TAlumForm* open(const std::vector<Student>& students) {
    addStudents(w().Database, students);
    w().MIAlumnos->trigger();
    // If the screen in view is not a TAlumForm, the test fails and gets null.
    auto* screen = qobject_cast<TAlumForm*>(w().stepScreen());
    EXPECT_NE(screen, nullptr);
    return screen;
  }

  std::vector<std::string> students(const std::vector<std::string>& fields) {
    // Rows are read from disk in NOMBRE order, so results do not depend on the screen's cursor.
    return onDisk(folder_, "alum", fields, "NOMBRE");
  }

  std::string folder_;
};

TEST_F(AlumnosTest, OpensOnTheCoursesStudentsNumberedByName) {
  // Zoe and Ana share N 9 and Luis has 0. Opening renumbers MESO1's students 1..3 by name.
  TAlumForm* s = open({{"Zoe", "MESO1", {}, "", "", "", {}, 9},
                       {"Ana", "MESO1", {}, "", "", "", {}, 9},
                       {"Otro", "TBACH1", {}, "", "", "", {}, 7},
                       {"Luis", "MESO1", {}, "", "", "", {}, 0}});
  EXPECT_EQ(shown(s->TAlum(), {"N", "NOMBRE"}),
            (std::vector<std::string>{"1:Ana", "2:Luis", "3:Zoe"}));
  // Another course's student keeps his N.
  EXPECT_EQ(students({"NOMBRE", "N"})[2], "Otro:7");
  EXPECT_EQ(s->windowTitle(), QString::fromStdString("Alumnos de [" + folder_ + "] MESO1"));
  EXPECT_EQ(s->helpContext(), 2004);
  EXPECT_EQ(s->SplitNomAsg()->position(), 787);
  EXPECT_EQ(s->orderField(), "N");

  const auto& cols = s->DBGridAlum()->columns();
  // 47 = 7 leading columns + 20 subject/division pairs. ASIGk sits at 5 + 2k and DIVk right after
  // it, e.g. ASIG20 at 45 and DIV20 at 46.
  ASSERT_EQ(cols.size(), 47u);
  const char* leading[] = {"N", "ANULAR", "EXPED", "NOMBRE", "OPCION", "REPITE", "GRUPO"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(cols[std::size_t(i)].field, leading[i]);
  EXPECT_TRUE(cols[1].checkBox && cols[5].checkBox);
  EXPECT_EQ(cols[3].width, 33);
  EXPECT_EQ(cols[7].title, "As1");
  EXPECT_EQ(cols[8].title, "D");
  EXPECT_EQ(cols[45].field, "ASIG20");
  EXPECT_EQ(cols[46].field, "DIV20");
  for (std::size_t i = 7; i < cols.size(); ++i)
    EXPECT_EQ(cols[i].family, "Asignaturas y divisiones");

  s->FormActivate();
  const QRect screen = ui::Form::screenArea();
  // Activating the screen stretches it to the full width, from y 60 to 85 pixels above the bottom
  // of the screen area.
  EXPECT_EQ(s->bounds(), QRect(0, 60, screen.width(), screen.height() - 85));
}

TEST_F(AlumnosTest, BatchButtons) {
  struct Case {
    const char* name;
    std::function<void(TAlumForm*)> press;
    std::vector<std::string> expected;  // NOMBRE:ANULAR:GRUPO:ASIG1:DIV1:ASIG7 by name
  };
  // Builds a press from a pointer to a button getter, clicking that button `times` times.
  const auto click = [](QPushButton* (TAlumForm::*button)() const, int times = 1) {
    return [button, times](TAlumForm* s) {
      for (int i = 0; i < times; ++i) (s->*button)()->click();
    };
  };
  const auto anular = [](const char* subject) {
    return [subject](TAlumForm* s) {
      s->EdAsig()->setText(QString::fromUtf8(subject));
      s->BAnular()->click();
    };
  };
  // Only MESO1 students change; X (TBACH1) never does. Inverting makes C's blank ANULAR true, so
  // two inversions leave it false. Annulling matches the exact text, so "mat" and "MATE" miss,
  // while C is hit through ASIG7. An empty subject changes nothing.
  const std::vector<Case> cases = {
      {"clear groups and divisions", click(&TAlumForm::BLimpiarGyD),
       {"A:True::MAT::", "B:False::mat::", "C:::MATE::MAT", "X:True:2:MAT:A:"}},
      {"clear annulled", click(&TAlumForm::BLimpiarAnular),
       {"A:False:1:MAT:A:", "B:False:2:mat:B:", "C:False::MATE::MAT", "X:True:2:MAT:A:"}},
      {"invert annulled", click(&TAlumForm::BInvertirAnular),
       {"A:False:1:MAT:A:", "B:True:2:mat:B:", "C:True::MATE::MAT", "X:True:2:MAT:A:"}},
      {"invert twice: the blank one ends false", click(&TAlumForm::BInvertirAnular, 2),
       {"A:True:1:MAT:A:", "B:False:2:mat:B:", "C:False::MATE::MAT", "X:True:2:MAT:A:"}},
      {"annul the students of MAT, exactly, in any slot", anular("MAT"),
       {"A:True:1:MAT:A:", "B:False:2:mat:B:", "C:True::MATE::MAT", "X:True:2:MAT:A:"}},
      {"annul with nothing typed", anular(""),
       {"A:True:1:MAT:A:", "B:False:2:mat:B:", "C:::MATE::MAT", "X:True:2:MAT:A:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new main window and its own folder, b0 to b5, so every case starts from the
    // same four students.
    main_.reset();
    main_ = std::make_unique<app::TControlaForm>();
    const std::string folder = makeDataFolder(std::string("b") + std::to_string(&c - &cases[0]),
                                              {{1, "A", "M", "ESO", "1", "MESO1"}});
    folder_ = folder;
    openFolder(folder);
    chooseCourse("MESO1");
    TAlumForm* s =
        open({{"A", "MESO1", {"MAT"}, "T", "", "1", {"A"}},
              {"B", "MESO1", {"mat"}, "F", "", "2", {"B"}},
              {"C", "MESO1", {"MATE", "", "", "", "", "", "MAT"}, ""},
              {"X", "TBACH1", {"MAT"}, "T", "", "2", {"A"}}});
    c.press(s);
    EXPECT_EQ(students({"NOMBRE", "ANULAR", "GRUPO", "ASIG1", "DIV1", "ASIG7"}), c.expected);
    // After every batch the cursor is back on the first row.
    EXPECT_EQ(s->TAlum().rowIndex(), 0);
  }
  EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(AlumnosTest, RefusedPostStopsTheBatchThereAndTheScreenGoesOn) {
  TAlumForm* s = open({{"A", "MESO1", {}, "F"}, {"B", "MESO1", {}, "F"}, {"C", "MESO1", {}, "F"}});
  s->TAlum().beforePost = [](dbase::Table& t) {
    // Refusing B's post: A is already written, B stays false, and C is never reached. The error is
    // shown once and the table returns to Browse.
    if (t.field("NOMBRE").asString() == "B") throw dbase::DbError("No se puede escribir en «alum»");
  };
  s->BInvertirAnular()->click();
  EXPECT_EQ(shownTexts(), QStringList{"No se puede escribir en «alum»"});
  EXPECT_EQ(students({"NOMBRE", "ANULAR"}),
            (std::vector<std::string>{"A:True", "B:False", "C:False"}));
  EXPECT_EQ(s->TAlum().state(), dbase::Table::State::Browse);
  // Still usable: the next batch runs.
  s->TAlum().beforePost = nullptr;
  // Once the refusal is removed, the next batch writes every row.
  s->BLimpiarAnular()->click();
  EXPECT_EQ(students({"NOMBRE", "ANULAR"}),
            (std::vector<std::string>{"A:False", "B:False", "C:False"}));
}

TEST_F(AlumnosTest, CourseWithoutStudentsShowsAnEmptyGrid) {
  // Only a TBACH1 student exists, so the MESO1 view is empty. The four buttons then change nothing
  // and show no message.
  TAlumForm* s = open({{"X", "TBACH1", {"MAT"}, "T", "", "2"}});
  EXPECT_TRUE(s->TAlum().isEmpty());
  s->EdAsig()->setText("MAT");
  for (QPushButton* b : {s->BLimpiarGyD(), s->BLimpiarAnular(), s->BInvertirAnular(), s->BAnular()})
    b->click();
  EXPECT_EQ(students({"NOMBRE", "ANULAR", "GRUPO"}), std::vector<std::string>{"X:True:2"});
  EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(AlumnosTest, TitleClickOrdersByTheColumnWithItsTitleRed) {
  TAlumForm* s = open({{"A", "MESO1", {"ZZ"}, "", "300"},
                       {"B", "MESO1", {"AA"}, "", "100"},
                       {"C", "MESO1", {"MM"}, "", "200"}});
  ui::DataGrid* grid = s->DBGridAlum();
  auto* model = grid->gridModel();
  const auto titleColour = [&](const char* field) {
    return model->headerData(grid->columnOf(field), Qt::Horizontal, Qt::ForegroundRole)
        .value<QColor>();
  };
  // The title of the column in force (N, when the screen opens) is red; the others are black.
  EXPECT_EQ(titleColour("N"), QColor(255, 0, 0));
  EXPECT_EQ(titleColour("EXPED"), QColor(0, 0, 0));

  // The grid's title-click signal is emitted directly, as a click on the EXPED title would.
  emit grid->titleButtonClicked(grid->columnOf("EXPED"), QStringLiteral("EXPED"));
  EXPECT_EQ(shown(s->TAlum(), {"EXPED"}), (std::vector<std::string>{"100", "200", "300"}));
  EXPECT_EQ(titleColour("EXPED"), QColor(255, 0, 0));
  EXPECT_EQ(titleColour("N"), QColor(0, 0, 0));

  // No tag on the subjects: the order in force stays, and so does the red.
  emit grid->titleButtonClicked(grid->columnOf("ASIG1"), QStringLiteral("ASIG1"));
  EXPECT_EQ(shown(s->TAlum(), {"EXPED"}), (std::vector<std::string>{"100", "200", "300"}));
  EXPECT_EQ(titleColour("EXPED"), QColor(255, 0, 0));
  EXPECT_EQ(titleColour("ASIG1"), QColor(0, 0, 0));
  EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(AlumnosTest, NewStudentTakesTheCourseAndSavedN) {
  TAlumForm* s = open({{"A", "MESO1"}});
  dbase::Table& t = s->TAlum();
  // A new line takes SavedN as its N and the chosen course as its TNC.
  w().SavedN = 5;
  s->DBGridAlum()->insertRow();
  EXPECT_EQ(t.field("TNC").asString(), "MESO1");
  EXPECT_EQ(t.field("N").asInteger(), 5);
  t.field("NOMBRE").setString("Nuevo");
  t.post();
  EXPECT_EQ(t.recordCount(), 2);
  // Moved to another course, the student leaves the view.
  t.edit();
  t.field("TNC").setString("TBACH1");
  t.post();
  EXPECT_EQ(shown(t, {"NOMBRE"}), std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace tarvel::screens::test
