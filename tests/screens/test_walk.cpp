// A new user's walk through steps 2, 3 and 4 on an opened data folder:
// choose a course, correct a student, complete a subject, and find both
// changes on disk, with the subject list rebuilt from the students.
#include <QAction>

#include "app/placeholder.hpp"
#include "platform/data_grid.hpp"
#include "screens/alumnos.hpp"
#include "screens/asigcur.hpp"
#include "screens/cursos.hpp"
#include "screens_fixture.hpp"

namespace tarvel::screens::test {
namespace {

using app::test::AppTest;

TEST_F(AppTest, WalkThroughStepsTwoThreeAndFour) {
  const std::string folder = makeDataFolder(
      "2025", {{1, "1A", "M", "ESO", "1", ""}, {2, "1B", "T", "BACH", "1", ""}});
  openFolder(folder);
  addStudents(w().Database, {{"Pérez, Ana", "TBACH1", {"LEN", "MAT", "FIS"}},
                             {"Gil, Luis", "TBACH1", {"LEN", "MAT", "BIO"}},
                             {"Otro curso", "MESO1", {"LEN"}}});

  w().MISelecCurso->trigger();
  auto* courses = qobject_cast<TCursosForm*>(w().stepScreen());
  ASSERT_NE(courses, nullptr);
  courses->DBGridCursos()->setCurrentIndex(courses->DBGridCursos()->gridModel()->index(1, 1));
  w().BSiguiente->click();
  ASSERT_EQ(w().Step, 3);
  EXPECT_EQ(w().CourseTnc, "TBACH1");

  auto* students = qobject_cast<TAlumForm*>(w().stepScreen());
  ASSERT_NE(students, nullptr);
  ui::DataGrid* sg = students->DBGridAlum();
  ASSERT_EQ(sg->gridModel()->rowCount(), 2);
  // The first line is Gil (name order); the edit is left on the line.
  sg->gridModel()->setData(sg->gridModel()->index(0, sg->columnOf("OPCION")), "B", Qt::EditRole);
  w().BSiguiente->click();
  ASSERT_EQ(w().Step, 4);

  auto* subjects = qobject_cast<TAsigCurForm*>(w().stepScreen());
  ASSERT_NE(subjects, nullptr);
  EXPECT_EQ(shown(subjects->TAsigCurOpt(), {"N", "ASIG"}),
            (std::vector<std::string>{"1:BIO", "2:FIS"}));
  EXPECT_EQ(shown(subjects->TAsigCurCom(), {"ASIG"}), (std::vector<std::string>{"LEN", "MAT"}));
  ui::DataGrid* og = subjects->DBGridAsigCurOpt();
  og->gridModel()->setData(og->gridModel()->index(1, og->columnOf("HORAS")), "3.5", Qt::EditRole);
  w().BSiguiente->click();
  EXPECT_EQ(w().Step, 5);
  EXPECT_TRUE(shownTexts().isEmpty());

  main_.reset();  // the program ends; what is on disk is what counts
  EXPECT_EQ(onDisk(folder, "alum", {"NOMBRE", "OPCION", "N"}, "NOMBRE"),
            (std::vector<std::string>{"Gil, Luis:B:1", "Otro curso::0", "Pérez, Ana::2"}));
  EXPECT_EQ(onDisk(folder, "asigcur", {"ASIG", "TIPO", "HORAS"}, "ASIG"),
            (std::vector<std::string>{"BIO:1:0", "FIS:1:3.5", "LEN:2:0", "MAT:2:0"}));
}

}  // namespace
}  // namespace tarvel::screens::test
