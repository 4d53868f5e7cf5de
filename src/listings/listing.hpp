// The data side of the student listings: which students of the course a
// listing reads and in what order, the subjects text of each, the title, and
// the line filter that decides whether a student is printed. Plain C++ over
// table alum; the report windows and tools/listing-pdf both stand on it.
//
// A listing has two sieves: the data set (the course, and for the per-group
// listing the typed group) decides whether there is a report at all; the
// line filter then decides which of its students get a numbered line. An
// empty data set gives no report; a data set that the line filter empties
// gives a report without lines.
#pragma once

#include <string>
#include <vector>

#include "dbase/dbase.hpp"

namespace tarvel::listings {

// The texts typed in the filter dialog, as typed, and its "Mostrar
// asignaturas" box.
struct ListingFilter {
  std::string FilterGroup;
  std::string FilterSubject;
  std::string FilterDivision;
  bool ShowSubjects = true;
};

// The widest subjects text, in characters.
inline constexpr int kSubjectsWidth = 100;

// "Listado de alumnos de " + course, with the group, the subject and (only
// together with a subject) the division that the filter names.
std::string listingTitle(const std::string& courseTnc, const ListingFilter& filter);

// The non-empty subject codes of the current row, in slot order, joined by
// ", " and cut to kSubjectsWidth characters; empty when subjects are not
// shown.
std::string subjectsText(dbase::Table& alum, const ListingFilter& filter);

// Whether the current row gets a line: its group is the filter's (when one
// was typed) and one of its slots holds the subject (and the division) that
// the filter names. Values compare as the table stores them: case, accents
// and leading blanks count, trailing blanks do not.
bool linePrinted(dbase::Table& alum, const ListingFilter& filter);

// Sets up and opens `alum` (a closed Table on the data folder's connection)
// as the one-list data set, read only: the course's students in name order,
// with the calculated field ASIGS declared (its onCalcFields is the caller's;
// set it before, with subjectsText).
void openOneListData(dbase::Table& alum, const std::string& courseTnc);

// The same for the per-group listing: the course's students (only the
// group's, when `group` is not empty). Returns the rows of the open table in
// the order the listing prints them: by group, then by name.
std::vector<int> openPerGroupData(dbase::Table& alum, const std::string& courseTnc,
                                  const std::string& group);

}  // namespace tarvel::listings
