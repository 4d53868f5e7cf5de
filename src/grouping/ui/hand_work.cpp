#include "grouping/ui/hand_work.hpp"

#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "grouping/editors.hpp"
#include "grouping/ui/editipgrup2.hpp"
#include "grouping/ui/editipos2.hpp"
#include "grouping/ui/tipos.hpp"
#include "grouping/ui/trasladar.hpp"
#include "platform/report_view.hpp"
#include "platform/wait.hpp"

namespace tarvel::grouping::ui {

using tarvel::ui::ReportView;

namespace {

// What the grids and the assignment read from the screen: the check boxes
// and the group of the group-type view's focused line.
void readScreen(TTiposForm& screen) {
  TypesLogic& logic = screen.logic();
  logic.boxes = {screen.CBMostrarComunes()->isChecked(), screen.CBOpcion()->isChecked(),
                 screen.CBRepite()->isChecked()};
  const ReportView& v = *screen.ODBRVTipGrup();
  if (v.currentLine() == ReportView::Line::None || v.currentRow() < 0)
    logic.SelectedGroup.reset();
  else
    logic.SelectedGroup = v.fieldText(v.currentRow(), "GRUPO").toStdString();
}

// Table rows of a view whose N is one of `ns`.
std::vector<int> rowsWithN(const ReportView& view, const std::vector<int>& ns) {
  std::vector<int> rows;
  const dbase::Table* t = view.table();
  if (!t || !t->active()) return rows;
  for (int r = 0; r < t->recordCount(); ++r) {
    bool number = false;
    const int n = view.fieldText(r, "N").trimmed().toInt(&number);
    if (number && std::find(ns.begin(), ns.end(), n) != ns.end()) rows.push_back(r);
  }
  return rows;
}

// Focuses the line that stands for the rows numbered `ns`: the row itself
// when it is one and no heading is wanted, else the heading of the one group
// that holds them all. False, with nothing focused, when there is no such line.
bool focusLineOf(ReportView& view, const std::vector<int>& ns, bool heading) {
  const std::vector<int> rows = rowsWithN(view, ns);
  if (rows.empty()) return false;
  if (!heading && rows.size() == 1) return view.focusRow(rows.front());
  const QString key = view.groupKeyOf(rows.front());
  for (int r : rows)
    if (view.groupKeyOf(r) != key) return false;
  return view.focusGroup(key);
}

// After a move the views come back collapsed, and the line they kept by its
// place may be another one, or out of sight inside a closed group. So the
// line the students went to (the one they were to leave, when nothing
// moved) is shown selected, with the move button, the group grid and the
// student list that go with it; with no such line nothing is selected and
// both move buttons stay off until the user picks a line.
void showAfterMove(TTiposForm& screen, ReportView& target, const std::vector<int>& ns, bool heading) {
  ReportView& types = *screen.ODBRVTipos();
  ReportView& groups = *screen.ODBRVTipGrup();
  types.clearFocusedLine();
  groups.clearFocusedLine();
  const bool shown = focusLineOf(target, ns, heading);
  screen.FillGroupGrid();
  if (!shown) {
    screen.BTrasladarAbajo()->setEnabled(false);
    screen.BTrasladarArriba()->setEnabled(false);
    screen.logic().StudentLines.clear();
    screen.showStudentLines();
    return;
  }
  target.setFocus();
  if (&target == &types) {
    screen.ODBRVTiposEnter();
    listTypeStudents(screen);
  } else {
    screen.ODBRVTipGrupEnter();
    listGroupStudents(screen);
  }
}

}  // namespace

void installHandWork(TTiposForm& screen) {
  screen.MoveDown = moveDown;
  screen.MoveUp = moveUp;
  screen.EditTypes = editTypes;
  screen.EditGroupTypes = editGroupTypes;
  screen.ListTypeStudents = listTypeStudents;
  screen.ListGroupStudents = listGroupStudents;
}

std::optional<FocusedLine> focusedLineOf(const ReportView& view) {
  const int row = view.currentRow();
  if (view.currentLine() == ReportView::Line::None || row < 0) return std::nullopt;
  FocusedLine line;
  bool number = false;
  line.n = view.fieldText(row, "N").trimmed().toInt(&number);
  // A first field that reads as no number names no row.
  if (!number) line.n = -1;
  line.heading = view.currentLine() == ReportView::Line::Group;
  const dbase::Table* t = view.table();
  if (t && t->fieldIndex("GRUPO") >= 0) line.grupo = view.fieldText(row, "GRUPO").toStdString();
  line.opcion = view.fieldText(row, "OPCION").toStdString();
  line.repite = view.fieldText(row, "REPITE").trimmed().compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
  return line;
}

QRect groupTypeEditorBounds(TTiposForm& screen) {
  const QRect outer = screen.frameGeometry();
  const int frame = outer.height() - screen.height();
  const int bar = screen.BCalcularTipos()->parentWidget()->height();
  return {20, outer.top(), tarvel::ui::Form::screenArea().width() - 50,
          frame + screen.ODBRVTipos()->height() + bar};
}

QRect typeEditorBounds(TTiposForm& screen) {
  const QRect outer = screen.frameGeometry();
  const int frame = outer.height() - screen.height();
  const int bar = screen.BCalcularTipos()->parentWidget()->height();
  return {20, outer.top() + frame + screen.ODBRVTipos()->height(), tarvel::ui::Form::screenArea().width() - 50,
          bar + screen.ODBRVTipGrup()->height()};
}

void moveDown(TTiposForm& screen) {
  readScreen(screen);
  const auto source = focusedLineOf(*screen.ODBRVTipos());
  std::vector<int> landed;
  const bool moved = BAbajoClick(screen.logic(), source, modalMoveDialog(&screen), &landed);
  screen.showGrids();
  screen.refreshViews(true, true, false, true);
  // conex was rebuilt: its view shows the new connections, as it stood.
  screen.refreshViews(false, false, true, false);
  // A whole type lands in one group: its heading stands for it.
  const bool heading = source && source->heading;
  if (moved)
    showAfterMove(screen, *screen.ODBRVTipGrup(), landed, heading);
  else
    showAfterMove(screen, *screen.ODBRVTipos(), source ? std::vector<int>{source->n} : std::vector<int>{}, heading);
}

void moveUp(TTiposForm& screen) {
  readScreen(screen);
  const auto source = focusedLineOf(*screen.ODBRVTipGrup());
  std::vector<int> landed;
  const bool moved = BArribaClick(screen.logic(), source, modalMoveDialog(&screen), &landed);
  screen.showGrids();
  screen.refreshViews(true, true, false, true);
  screen.refreshViews(false, false, true, false);
  const bool heading = source && source->heading;
  if (moved)
    showAfterMove(screen, *screen.ODBRVTipos(), landed, heading);
  else
    showAfterMove(screen, *screen.ODBRVTipGrup(), source ? std::vector<int>{source->n} : std::vector<int>{},
                  heading);
}

void editGroupTypes(TTiposForm& screen) {
  dbase::Table& placed = screen.TTipGrup();
  const ReportView& view = *screen.ODBRVTipGrup();
  if (view.currentLine() != ReportView::Line::None && view.currentRow() >= 0) {
    // A key the table does not hold opens nothing.
    if (!placed.findKey(view.fieldText(view.currentRow(), "N").trimmed().toStdString())) return;
  }
  const std::string group = placed.active() && !placed.isEmpty() ? placed.field("GRUPO").asString() : std::string();
  {
    TEdiTipGrupForm2 editor(&screen, screen.logic(), group);
    editor.setPlacement(groupTypeEditorBounds(screen));
    editor.showModal();
  }
  readScreen(screen);
  AfterGroupTypeEditor(screen.logic());
  screen.showGrids();
  screen.refreshViews(false, true, false, true);
  screen.refreshViews(false, false, true, false);
  // The editor may have deleted or changed the line, which the collapsed
  // view would keep out of sight: no line stands selected, and the move back
  // waits until the user picks one.
  screen.ODBRVTipGrup()->clearFocusedLine();
  screen.BTrasladarArriba()->setEnabled(false);
}

void editTypes(TTiposForm& screen) {
  const ReportView& view = *screen.ODBRVTipos();
  std::string block;
  if (view.currentLine() != ReportView::Line::None && view.currentRow() >= 0) {
    block = view.fieldText(view.currentRow(), "ASIGS").toStdString();
  } else {
    dbase::Table& types = screen.TTipos();
    if (types.active() && !types.isEmpty()) block = types.field("ASIGS").asString();
  }
  {
    TEdiTiposForm2 editor(&screen, screen.logic(), block);
    editor.setPlacement(typeEditorBounds(screen));
    editor.showModal();
  }
  readScreen(screen);
  AfterTypeEditor(screen.logic());
  screen.showGrids();
  screen.refreshViews(true, false, false, true);
  screen.ODBRVTipos()->clearFocusedLine();
  screen.BTrasladarAbajo()->setEnabled(false);
}

void listTypeStudents(TTiposForm& screen) {
  tarvel::ui::HourglassCursor hourglass;
  readScreen(screen);
  ListTypeStudents(screen.logic(), focusedLineOf(*screen.ODBRVTipos()));
  screen.showStudentLines();
}

void listGroupStudents(TTiposForm& screen) {
  tarvel::ui::HourglassCursor hourglass;
  ListGroupStudents(screen.logic(), focusedLineOf(*screen.ODBRVTipGrup()));
  screen.showStudentLines();
}

}  // namespace tarvel::grouping::ui
