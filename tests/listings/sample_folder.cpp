// Writes a sample data folder for looking at the listings (not a test):
//   listing-sample FOLDER [STUDENTS] [GROUPS]
// Course MESO1 holds the generated students plus the awkward ones: a name
// of 50 characters with accents, a student with 20 subjects, a group of two
// characters, and gaps between subject slots.
#include <cstdlib>
#include <string>

#include "students.hpp"

int main(int argc, char** argv) {
  using namespace tarvel::listings::test;
  if (argc < 2) return 2;
  const int count = argc > 2 ? std::atoi(argv[2]) : 120;
  const int groups = argc > 3 ? std::atoi(argv[3]) : 4;
  tarvel::dbase::Database db;
  makeDataFolder(db, argv[1]);
  std::vector<Student> students = generatedCourse("MESO1", count, groups);
  Student longName{"Fernández-Villaseñor Peñalosa, María Ángeles Íñiga", "1A", "MESO1", {}};
  for (const char* s : {"LEN", "MAT", "ING", "HIS", "FIS", "QUI", "BIO", "DIB", "FRA", "LAT",
                        "GRI", "ECO", "TEC", "MUS", "EFI", "REL", "FIL", "INF", "GEO", "ART"})
    longName.subjects.emplace_back(s, "a");
  students.push_back(longName);
  students.push_back({"Zubizarreta Olaizola, Ánxela",
                      "1A",
                      "MESO1",
                      {{"", ""}, {"ING", "a"}, {"", ""}, {"MAT", "b"}}});
  addStudents(db, students);
  return 0;
}
