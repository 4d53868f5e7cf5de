#include "grouping/ui/hand_work.hpp"

#include <QCheckBox>
#include <QPushButton>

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
  BAbajoClick(screen.logic(), focusedLineOf(*screen.ODBRVTipos()), modalMoveDialog(&screen));
  screen.showGrids();
  screen.refreshViews(true, true, false, true);
  // conex was rebuilt: its view shows the new connections, as it stood.
  screen.refreshViews(false, false, true, false);
}

void moveUp(TTiposForm& screen) {
  readScreen(screen);
  BArribaClick(screen.logic(), focusedLineOf(*screen.ODBRVTipGrup()), modalMoveDialog(&screen));
  screen.showGrids();
  screen.refreshViews(true, true, false, true);
  screen.refreshViews(false, false, true, false);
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
