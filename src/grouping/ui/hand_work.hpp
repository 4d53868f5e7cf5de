// The types screen's work by hand, plugged into its buttons and views: the
// moves with their dialog, the two grid editors and the student lists.
// Each reads the focused line of a view, runs grouping's operation and
// shows what it changed.
#pragma once

#include <QRect>

#include <optional>

#include "grouping/moves.hpp"

namespace tarvel::ui {
class ReportView;
}

namespace tarvel::grouping::ui {

class TTiposForm;

// Sets the screen's MoveDown, MoveUp, EditTypes, EditGroupTypes,
// ListTypeStudents and ListGroupStudents.
void installHandWork(TTiposForm& screen);

// The focused line of a view, with the texts it holds for the line.
std::optional<FocusedLine> focusedLineOf(const tarvel::ui::ReportView& view);

// Where the editors go: the group-type editor over the types view and the
// button bar, the types editor over the bar and the group types.
QRect groupTypeEditorBounds(TTiposForm& screen);
QRect typeEditorBounds(TTiposForm& screen);

void moveDown(TTiposForm& screen);
void moveUp(TTiposForm& screen);
void editTypes(TTiposForm& screen);
void editGroupTypes(TTiposForm& screen);
void listTypeStudents(TTiposForm& screen);
void listGroupStudents(TTiposForm& screen);

}  // namespace tarvel::grouping::ui
