// Data folders with students for the listing tests and benchmark: the table
// set made by the program's own code, and alum filled with given or
// generated students.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"

namespace tarvel::listings::test {

struct Student {
  std::string name;
  std::string group;
  std::string tnc;
  // Slot k+1 holds subjects[k] (subject, division); empty subjects leave a
  // gap.
  std::vector<std::pair<std::string, std::string>> subjects;
};

// A data folder of the current layout at `folder` (made when missing).
inline void makeDataFolder(dbase::Database& db, const std::string& folder) {
  std::filesystem::create_directories(folder);
  data::pointConnectionAt(db, folder);
  data::createTables(db, folder);
}

inline void addStudents(dbase::Database& db, const std::vector<Student>& students) {
  dbase::Table alum(&db);
  alum.setTableName("alum");
  alum.open();
  int n = alum.recordCount();
  for (const Student& s : students) {
    alum.append();
    alum.field("N").setInteger(++n);
    alum.field("EXPED").setString(std::to_string(1000 + n));
    alum.field("NOMBRE").setString(s.name);
    alum.field("GRUPO").setString(s.group);
    alum.field("TNC").setString(s.tnc);
    for (std::size_t k = 0; k < s.subjects.size(); ++k) {
      alum.field(data::asigField(int(k) + 1)).setString(s.subjects[k].first);
      alum.field(data::divField(int(k) + 1)).setString(s.subjects[k].second);
    }
    alum.post();
  }
}

// A course of `count` students spread over `groups` groups (A, B, ...),
// with Spanish names (accents included) and six to nine subjects each.
inline std::vector<Student> generatedCourse(const std::string& tnc, int count, int groups) {
  static const char* first[] = {"María José", "Ángel", "Iñigo", "Lucía", "José Ramón",
                                "Begoña",     "Óscar", "Nuria", "Raúl",  "Ainhoa",
                                "Sofía",      "Jesús", "Marta", "Tomás", "Elena"};
  static const char* last[] = {"García",    "Fernández", "Muñoz",   "Pérez", "Sánchez",
                               "Gutiérrez", "Ibáñez",    "Alonso",  "Núñez", "Domínguez",
                               "Castaño",   "Ortega",    "Delgado", "Rubio", "Peña"};
  static const char* subjects[] = {"LEN", "MAT", "ING", "HIS", "FIS", "QUI", "BIO",
                                   "DIB", "FRA", "LAT", "GRI", "ECO", "TEC", "MUS"};
  std::vector<Student> out;
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < count; ++i) {
    Student s;
    s.name = std::string(last[next(15)]) + " " + last[next(15)] + ", " + first[next(15)];
    s.group = std::string(1, char('A' + (i % groups) % 26));
    if (groups > 26 && i % groups >= 26) s.group = "Z" + std::to_string(i % groups - 26);
    s.tnc = tnc;
    const int n = 6 + int(next(4));
    for (int k = 0; k < n; ++k)
      s.subjects.emplace_back(subjects[(k * 3 + i) % 14], std::string(1, char('a' + next(3))));
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tarvel::listings::test
