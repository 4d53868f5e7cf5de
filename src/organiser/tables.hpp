// The automatic organiser over the tables of a data folder: what it reads of
// the chosen course before a run and what it writes back after one. Plain
// C++ on the dBase engine, no Qt; the engine itself (organiser.hpp) stays
// free of tables.
//
// Codes of groups, divisions and connections are only meaningful together
// with the numbering alphabets they were written in: the rows read carry the
// alphabets in force when the organiser was started, a run may use others,
// and the save writes those chosen when the window closed. recodePlacedRows
// and recodeResult move codes between alphabets without losing any.
#pragma once

#include <string>
#include <vector>

#include "dbase/dbase.hpp"
#include "organiser/organiser.hpp"

namespace tarvel::organiser {

// What the types screen hands to the organiser.
struct TypesScreenLists {
  // Subjects that some but not all active students take (membership only).
  std::vector<std::string> nonCommonSubjects;
  // Subjects counted in the types (they make the type of a student).
  std::vector<std::string> countedOptionalSubjects;
  // N of the tipos2 rows selected in the types view (for "&Selección").
  std::vector<int> selectedTypes;
};

// Reads the chosen course's subject names, course, subjects of the course,
// placed types (tipgrup2) and types (tipos2) into the engine's input, with
// `numbering` as the alphabets of the codes read. Before reading it marks
// SELEC in tipos2: set on the rows of `lists.selectedTypes`, cleared on the
// course's other rows, so that a selection never outlives the window it was
// made for. Capacities are left to the engine, which refuses a course beyond
// them with a message. Database errors (a missing table or field) are thrown.
Input LoadOrganizerData(dbase::Database& db, const std::string& courseTnc,
                        const TypesScreenLists& lists, const Options& numbering);

// Replaces the chosen course's rows of tipos and tipgrup with the engine's
// result (every type in tipos, a placed one with NALUM 0; every placed type
// in tipgrup). Other courses' rows are not touched. Both tables are made
// anew aside and swapped in together (data::TablesAside): after a failure
// (dbase::DbError, files::FileError) both hold the rows they held before,
// after a kill the next opening of the folder puts them back. A table of
// another layout is refused before anything is written. tipos and tipgrup
// must not be open anywhere: the save is refused otherwise.
void SaveOrganizerResult(dbase::Database& db, const std::string& courseTnc, const Output& result);

// Rewrites GRUPO, DIVk and CONk of placed rows from the alphabets of `from`
// to those of `to`. A code that `from` does not know is kept as it is (it
// reads as "none" in every alphabet).
void recodePlacedRows(std::vector<PlacedRow>& rows, const Options& from, const Options& to);
// The same for the rows of a result (GRUPO, TNCG, DIVk, CONk of tipgrup).
void recodeResult(Output& result, const Options& from, const Options& to);

}  // namespace tarvel::organiser
