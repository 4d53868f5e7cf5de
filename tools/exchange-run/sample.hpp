// Exchange folders of the administration program's kind, written through the
// program's own engine: the example folder of examples/, the fixtures of the
// exchange tests and the benchmark's large folder. The layouts carry fields
// beyond the ones the program reads and production indexes on their keys, as
// the administration program's tables do.
#pragma once

#include <string>
#include <vector>

namespace tarvel::exchange::sample {

struct Subject {
  std::string cod, nombre, codlargo;
};
struct Course {
  std::string abrev, turno, nivel, curso, nombre;
};
struct CourseSubject {
  std::string nivel, curso, asig;
  double horas;
};
struct Group {
  std::string abrev, turno, nivel, curso, grupo;
};
struct Teacher {
  std::string abrev, nombre, depart;
};
struct Room {
  std::string abrev, nombre, edificio;
};
struct Student {
  std::string exped, nombre, turno, nivel, curso, grupo, opcion;
  bool repite = false;
  std::vector<std::string> asig;  // up to 20 subject codes
};

struct School {
  std::vector<Subject> subjects;
  std::vector<Course> courses;
  std::vector<CourseSubject> courseSubjects;
  std::vector<Group> groups;  // grupt
  std::vector<Teacher> teachers;
  std::vector<Room> rooms;    // aulat
  std::vector<Student> students;
  bool withGrupt = true, withAulat = true, withGrupost = true;
};

// The exchange tables of a school in `folder` (which must exist), under
// upper-case file names: ASIGNOMT.DBF, CURSOST.DBF ... each with its .MDX
// (and ALUMNOST.DBT: students carry a memo of remarks).
void writeSchool(const std::string& folder, const School& school);

// A small school: three courses in two shifts, Spanish names with accents
// and ñ, option letters and repeaters.
School exampleSchool();

// A generated school of `courses` courses with `subjectsPerCourse` subjects
// each and `students` students spread over them, every student taking every
// subject of the course. The same arguments give the same school.
School generatedSchool(int students, int courses, int subjectsPerCourse);

}  // namespace tarvel::exchange::sample
