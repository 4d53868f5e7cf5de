// The rebuild of a course's subject list (table asigcur) from the subjects
// its students take, run when the subjects-of-the-course screen opens. Plain
// C++ over the engine's tables, so that it is tested on its own.
//
// What a reader must know: codes are matched without regard to letter case
// when a student's subject is looked up in the lists, but exactly when the
// lists are built against a student's slots and when asigcur is searched.
#pragma once

#include <string>
#include <vector>

#include "dbase/dbase.hpp"

namespace tarvel::screens {

// Subject kinds of asigcur's TIPO.
enum SubjectKind { kOptional = 1, kCommon = 2, kUnused = 3 };

struct CourseSubjects {
  // Codes the course's non-annulled students take, in the order first met
  // (walking the students in table order, slots in order); without students,
  // the course's asigcur codes in N order.
  std::vector<std::string> studentSubjects;
  // The first non-annulled student's codes that every non-annulled student
  // takes; empty without students or when every one is annulled.
  std::vector<std::string> commonSubjects;
};

// Code comparison of the lists: letter case does not count (text::fold).
bool sameCode(const std::string& a, const std::string& b);
bool listHolds(const std::vector<std::string>& list, const std::string& code);

// The two lists of a course, from the students in `alum` (any order and
// filter; only rows whose TNC is `tnc` count) or, without students, from the
// course's rows of `asigcur`.
CourseSubjects collectCourseSubjects(dbase::Table& alum, dbase::Table& asigcur,
                                     const std::string& tnc);

// The whole rebuild on the connection's tables:
// 1. nextSubjectN := the highest N of the course's rows (0 without rows);
// 2. every row of asigcur, of any course, with an empty or blank code goes;
// 3. a row is appended for every student subject the course lacks (searched
//    exactly by code), numbered on from nextSubjectN, HORAS 0, CUENTA and
//    MOSTRAR true, TIPO 1;
// 4. in code order, optional subjects (taken by some) get TIPO 1 and N 1, 2,
//    3 ..., common ones (taken by all) TIPO 2 and unused ones TIPO 3, both
//    keeping their N.
// Rows posted stay when a database error stops it.
void rebuildCourseSubjects(dbase::Database& db, const std::string& tnc, int& nextSubjectN);

}  // namespace tarvel::screens
