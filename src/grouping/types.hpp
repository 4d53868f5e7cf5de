// The table logic of the types screen (step 5), apart from its widgets: the
// working copies tipos2 and tipgrup2 of the chosen course and their merge
// back, the recount of the student types, the subject lists and display
// strings, the group assignment of the students, the two summary grids and
// the connections table. Plain C++ over the engine's tables; the screen
// (TTiposForm) and tools/types-run drive the same object.
//
// What a caller must know:
// - The object owns the screen's three data-aware tables TTipos (tipos2, tag
//   N), TTipGrup (tipgrup2, tag N, with the calculated display strings) and
//   TConex (conex, tag TNCCON). The views bind to them; the operations close
//   and reopen them around their own rewrites, so a view must be refreshed
//   after each operation (afterReopen is called when they are open again).
// - N is the identity that ties a working-copy row to its master row. Every
//   new N of tipos2 must be absent from tipos2 and tipos, every new N of
//   tipgrup2 from tipgrup2 and tipgrup: take them from NewTipoN/NewTipGrupN.
// - Database errors propagate as dbase::DbError; what was posted stays.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dbase/dbase.hpp"
#include "grouping/lists.hpp"

namespace tarvel::grouping {

// Grid sizes of the screen's two summary grids.
inline constexpr int kGridRows = 100;
inline constexpr int kTypeGridCols = 2;
inline constexpr int kGroupGridCols = 3;
// Loaded types are numbered below this; recounted types from it on.
inline constexpr int kFirstRecountN = 10000;

enum class RecountAnswer { Yes, No, Cancel };

struct CheckBoxes {
  bool mostrarComunes = false;  // "Mostrar comunes"
  bool opcion = false;          // "Tener en cuenta OPCION al agrupar por tipos"
  bool repite = false;          // "Tener en cuenta REPITE al agrupar por tipos"
};

class TypesLogic {
 public:
  // `courseTnc` is read at every operation (the chosen course may not change
  // while the screen lives, but the object does not copy it).
  TypesLogic(dbase::Database& db, const std::string& courseTnc);
  ~TypesLogic();
  TypesLogic(const TypesLogic&) = delete;
  TypesLogic& operator=(const TypesLogic&) = delete;

  // --- Working copies ---
  // Renumbers tipos and tipgrup, refills tipos2 and tipgrup2 with the
  // course's rows, empties conex, sets TipoNextN and TipGrupNextN.
  void LoadWorkingCopies();
  // Rebuilds or extends tipos2 from the course's students. `ask` is called
  // only when tipos2 or tipgrup2 holds a row ("Borrar tipos?"). `working`,
  // when given, is called once the work starts: after the answer, or at once
  // when nothing is asked (the screen shows its hourglass then, not over its
  // question); not after Cancel. Returns the answer that took effect, or
  // nullopt when nothing was asked.
  std::optional<RecountAnswer> RecountTypes(const std::function<RecountAnswer()>& ask,
                                            const std::function<void()>& working = {});
  // Merges tipos2 and tipgrup2 back into tipos and tipgrup, both made anew
  // aside and swapped in together: after a failure both are as they were
  // (and TTipos and TTipGrup are left closed).
  void SaveWorkingCopies();

  // --- Display and assignment ---
  void RefreshTypeDisplay();
  // Gives every student of the course a group and a division per subject
  // from the group types (first come, first served); `flag` clears every
  // student's group and divisions first.
  void AssignStudentsToGroups(bool flag);
  // The calculated-fields handler of TTipGrup.
  static void TTipGrupCalcFields(dbase::Table& table);

  // --- Grids and connections ---
  // false when tipos2 has no rows (no cell written).
  bool FillTypeSubjectGrid();
  // Reads SelectedGroup; false when tipgrup2 has no rows or no group is
  // selected (rows 1 to 99 blanked, row 0 left as it was).
  bool FillGroupGrid();
  void RebuildConex();

  // The refresh chain of the screen's changes: RefreshTypeDisplay,
  // AssignStudentsToGroups(true), FillTypeSubjectGrid, RebuildConex,
  // FillGroupGrid (connections rebuilt before the group grid reads them).
  void RefreshChain();

  // Clears SELEC of every tipos2 row: the organiser's loading marks the
  // types selected for one run, and the marks must not reach the next.
  void ClearSelectionMarks();

  // --- New line numbers (for the moves and the editors) ---
  // TipoNextN + 1, raised while tipos2 or tipos holds it; the counter takes
  // the value returned.
  int NewTipoN();
  int NewTipGrupN();

  // --- State the screen shows ---
  dbase::Table& TTipos() { return tipos_; }
  dbase::Table& TTipGrup() { return tipgrup_; }
  dbase::Table& TConex() { return conex_; }

  CheckBoxes boxes;
  // The GRUPO of the line focused in the group-type view; nullopt = none.
  std::optional<std::string> SelectedGroup;

  StringList CountedOptionalSubjects;
  StringList CountedSubjects;
  StringList ActiveStudentSubjects;
  StringList CommonSubjects;
  StringList NonCommonSubjects;
  StringList AllStudentSubjects;
  StringList CommonSubjectsAll;
  StringList NonCommonSubjectsAll;
  StringList ConnectionCodes;
  StringList StudentLines;

  int TipoNextN = 0;
  int TipGrupNextN = 0;

  TextGrid SGTipos{kTypeGridCols, kGridRows};
  TextGrid SGTipGrup{kGroupGridCols, kGridRows};

  // Called after an operation has reopened the screen's tables (a view
  // re-reads its table here). Optional.
  std::function<void()> afterReopen;

  dbase::Database& database() { return db_; }
  const std::string& courseTnc() const { return course_; }

  // Opens one of our own table objects on the connection.
  std::unique_ptr<dbase::Table> openTable(const std::string& name, const std::string& tag = {},
                                          bool courseFilter = false);
  void openScreenTables();
  void closeScreenTables();

 private:
  dbase::Database& db_;
  const std::string& course_;
  dbase::Table tipos_;
  dbase::Table tipgrup_;
  dbase::Table conex_;
};

// Rounds half to the even number, as the hours of a subject are counted.
int roundHalfEven(double value);

}  // namespace tarvel::grouping
