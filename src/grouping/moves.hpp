// Work by hand on the types screen: the moves of students between the
// unplaced types (tipos2) and the groups (tipgrup2), and the two student
// lists shown under the group types. Plain C++ over TypesLogic; the screen's
// buttons and views and tools/types-run call these same functions.
//
// What a caller must know:
// - A move changes only NALUM counts (and adds or deletes working-copy rows);
//   which student sits where is decided afterwards by the assignment that
//   every move ends with. No move may lose or double a student: the sum of
//   NALUM over tipos2 and tipgrup2 stays the same, whatever the dialog says.
// - The move dialog is a callback, so the screen shows TTrasladarForm and the
//   tool answers from its scenario; both check the answer with
//   checkMoveAnswer, which asks its questions through the callbacks given.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "grouping/types.hpp"

namespace tarvel::grouping {

// The line that holds the focus in one of the two report views. From a
// group heading the N is that of the group's first row.
struct FocusedLine {
  int n = 0;
  bool heading = false;
  // The texts the view holds for the line (student lists only). Left out,
  // they are read from the first row with that N.
  std::optional<std::string> grupo;
  std::optional<std::string> opcion;
  std::optional<bool> repite;
};

// What the move dialog is set up with.
enum class MoveDirection { IntoGroup = 1, BackToTypes = 2 };  // the dialog's Tag
struct MoveRequest {
  MoveDirection direction = MoveDirection::IntoGroup;
  std::string caption;  // "Trasladar SubTipo a Grupo", ...
  int offered = 0;      // the spin box's value and its top
  std::string label;    // what is being moved
  bool askGroup() const { return direction == MoveDirection::IntoGroup; }
};
struct MoveAnswer {
  bool ok = false;    // the dialog ended with OK
  int count = 0;      // the spin box's value
  std::string group;  // the group box's text, as typed (at most 2 characters)
};
using MoveDialog = std::function<MoveAnswer(const MoveRequest&)>;

// The texts of the dialog's questions.
inline constexpr const char* kBadCount = "Número de alumnos incorrecto";
inline constexpr const char* kNoGroup = "No se ha especificado grupo";
inline constexpr int kGroupBoxWidth = 2;

// The OK button's test of the dialog: a count outside 1..offered is refused
// with the plain message kBadCount; an empty group for a move into a group
// asks kNoGroup (OK goes on with the empty group). True when the dialog
// ends with OK.
bool checkMoveAnswer(const MoveRequest& request, int count, const std::string& group,
                     const std::function<void(const std::string&)>& message,
                     const std::function<bool(const std::string&)>& askOkCancel);

// Rows of tipos2 and tipgrup2 (or two of one) are of the same kind when
// their OPCION texts are equal, their REPITE equal, and they hold as many
// non-empty subject codes, each code of `source` occurring in `candidate`
// with letter case ignored.
struct KindOf {
  std::string opcion;
  bool repite = false;
  std::vector<std::string> codes;  // non-empty, slot order, duplicates kept
};
bool sameKind(const KindOf& source, const KindOf& candidate);

// "Tr&asladar" (types to a group): a sub-type (item line) or a whole type
// (heading). Ends, in every case, with the refresh chain. True when the
// dialog ended with OK and students were moved; `landed`, when given,
// receives the N of every tipgrup2 row that received students.
bool BAbajoClick(TypesLogic& logic, const std::optional<FocusedLine>& focused, const MoveDialog& dialog,
                 std::vector<int>* landed = nullptr);

// "T&rasladar" (a group back to the types): a group type (item line) or a
// whole group (heading). Ends, in every case, with the assignment, both
// grids and the connections. True when students were moved; `landed`, when
// given, receives the N of every tipos2 row that received students.
bool BArribaClick(TypesLogic& logic, const std::optional<FocusedLine>& focused, const MoveDialog& dialog,
                  std::vector<int>* landed = nullptr);

// The students behind the focused line of the group-type view, into
// logic.StudentLines. Nothing focused: the lines stay as they are.
void ListGroupStudents(TypesLogic& logic, const std::optional<FocusedLine>& focused);
// The unplaced students that match the focused line of the types view.
void ListTypeStudents(TypesLogic& logic, const std::optional<FocusedLine>& focused);

}  // namespace tarvel::grouping
