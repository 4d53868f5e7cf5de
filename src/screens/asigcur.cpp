/*
 * Shows the chosen course's rows of asigcur in three views of the same table, one per kind of
 * subject (optional, common, unused), each in its own grid. The constructor rebuilds the course's
 * rows, opens the three views and wires them together. A post in one view refreshes the others
 * that are browsing, and a change to CUENTA or NASALUM in the optional view is copied across its
 * option block. copying_ is the flag that keeps those handlers quiet during the copy's own edits.
 * FormActivate reads the course's NGRUP into CourseGroupCount, which FormClose then writes into
 * the common and unused rows.
 */
#include "screens/asigcur.hpp"

#include <QLabel>

#include <algorithm>

#include "data/tableset.hpp"
#include "platform/application.hpp"
#include "platform/data_grid.hpp"
#include "platform/grid_header.hpp"
#include "platform/look.hpp"
#include "screens/subject_list.hpp"
#include "ui_asigcur.h"

namespace tarvel::screens {

// Set by the constructor; the destructor clears it only if it still points to that instance, so a
// newer screen's pointer survives an older one's destruction.
TAsigCurForm* AsigCurForm = nullptr;
// newSubject pre-increments it, so with a value of 12 the next new row gets N 13.
int NextSubjectN = 0;
// Written by FormActivate only when the course is found in Cursos; otherwise the previous value
// stays and FormClose uses it.
int CourseGroupCount = 0;

namespace {

constexpr int kSubjectsHelp = 2005;
constexpr int kSplitterPosition = 606;
constexpr int kVerticalPosition = 269;
// checkCode drops trailing blanks before comparing: "MATE  " counts 4 and passes, "MATEM" counts 5
// and is refused.
constexpr int kCodeWidth = 4;
const QString kGroupsTitle = QStringLiteral("Número máximo de alumnos");

// A code wider than the column would be cut without a word; refused instead.
void checkCode(const QString& text) {
  // Trailing blanks are not kept anyway.
  qsizetype length = text.size();
  while (length > 0 && text.at(length - 1) == QLatin1Char(' ')) --length;
  if (length > kCodeWidth)
    throw dbase::DbError("El código de asignatura «" + text.toStdString() +
                         "» es demasiado largo: admite " + std::to_string(kCodeWidth) +
                         " caracteres");
}

// All three grids share this column, so a code is checked the same way in each.
ui::GridColumn codeColumn() {
  return ui::GridColumn("ASIG", 7, QStringLiteral("Asig")).withCheck(checkCode);
}

// The G columns come one per group slot, all under the same title; FormActivate hides those beyond
// the course's group count.
std::vector<ui::GridColumn> optionalColumns() {
  std::vector<ui::GridColumn> columns = {
      {"N", 3, QStringLiteral("Nº")},
      codeColumn(),
      {"HORAS", 6, QStringLiteral("Horas")},
      ui::GridColumn("CUENTA", 11, QStringLiteral("Tener en~ cuenta al~ calcular tipos "))
          .withCheckBox(),
      {"NDIV", 8, QStringLiteral("Num. de~divisiones")},
      {"MAXALUM", 8, QStringLiteral("Max. alum.~por div.")},
      {"NPROF", 8, QStringLiteral("Num. de~profes.")},
      {"BLOPT", 8, QStringLiteral("Bloque~optativas")},
      {"NASALUM", 8, QStringLiteral("Asig. cada~alumno")},
  };
  for (int k = 1; k <= data::kGroupSlots; ++k)
    columns.push_back(ui::GridColumn(data::nmaxalField(k), 3, QStringLiteral("G%1").arg(k))
                          .underTitle(kGroupsTitle));
  return columns;
}

std::vector<ui::GridColumn> shortColumns() {
  return {codeColumn(), {"HORAS", 6, QStringLiteral("Horas")}};
}

}  // namespace

TAsigCurForm::TAsigCurForm(QWidget* owner, data::SharedState& state)
    : DataEntryForm(owner, state), ui_(std::make_unique<Ui::TAsigCurForm>()) {
  AsigCurForm = this;
  ui_->setupUi(this);
  setHelpContext(kSubjectsHelp);
  setWindowTitle(QStringLiteral("Asignaturas de [") + QString::fromStdString(state_.DataName) +
                 QStringLiteral("] ") + QString::fromStdString(state_.CourseTnc));
  for (QWidget* w : {static_cast<QWidget*>(ui_->LabOpt), static_cast<QWidget*>(ui_->LabCom),
                     static_cast<QWidget*>(ui_->LabNoUs), static_cast<QWidget*>(ui_->Panel2)}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ui::kGridTitle);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
  }
  ui_->RichEdit1->setBackground(ui::kHelpTextBackground);
  ui_->SplitNomAsg->setPosition(kSplitterPosition);
  ui_->SplitVert->setPosition(kVerticalPosition);

  // Done before the views open, so they read the rebuilt rows.
  rebuildCourseSubjects(state_.Database, state_.CourseTnc, NextSubjectN);

  // The three tables are views of the one asigcur.DBF; only the filters set in openView tell them
  // apart.
  for (dbase::Table* t : {&table_, &com_, &noUs_}) {
    t->setDatabase(&state_.Database);
    t->setTableName("asigcur.DBF");
  }
  // Each view stamps its own kind on a new row, so the row passes that view's TIPO filter once
  // posted.
  table_.onNewRecord = [this](dbase::Table& t) { newSubject(t, kOptional); };
  com_.onNewRecord = [this](dbase::Table& t) { newSubject(t, kCommon); };
  noUs_.onNewRecord = [this](dbase::Table& t) { newSubject(t, kUnused); };
  // The optional view is ordered by N, the other two by subject code.
  openView(table_, kOptional, "N");
  openView(com_, kCommon, "ASIG");
  openView(noUs_, kUnused, "ASIG");
  // A line posted through one view may belong to another (a recovered line
  // keeps the kind it was deleted with): the others show it at once. A view
  // in the middle of an edit is left alone; it reads the line when it moves.
  for (dbase::Table* view : {&table_, &com_, &noUs_}) {
    view->afterPost = [this, view](dbase::Table&) {
      // copyThroughBlock posts one line per member of the block, and no view is refreshed for any
      // of those posts.
      if (copying_) return;
      for (dbase::Table* other : {&table_, &com_, &noUs_})
        if (other != view && other->active() && other->state() == dbase::Table::State::Browse) other->refresh();
    };
  }
  // Only the optional view has this handler; CUENTA and NASALUM are copied only from there.
  table_.onFieldChange = [this](dbase::Table& t, int field) {
    if (copying_) return;
    const std::string& name = t.fieldDef(field).name;
    if (name == "CUENTA" || name == "NASALUM") copyThroughBlock(name);
  };

  // Each grid is named by the title above it.
  setUpGrid(ui_->DBGridAsigCurOpt, optionalColumns(), table_, ui_->LabOpt->text());
  setUpGrid(ui_->DBGridAsigCurCom, shortColumns(), com_, ui_->LabCom->text());
  setUpGrid(ui_->DBGridAsigCurNoUs, shortColumns(), noUs_, ui_->LabNoUs->text());
  // The optional grid gets three centred title lines; the other two grids get one each.
  ui_->DBGridAsigCurOpt->setTitleLines(3);
  ui_->DBGridAsigCurOpt->setTitleAlignment(Qt::AlignCenter);
  for (ui::DataGrid* g : {ui_->DBGridAsigCurCom, ui_->DBGridAsigCurNoUs}) g->setTitleLines(1);
}

TAsigCurForm::~TAsigCurForm() {
  // Two of the views are members of this class and go before the base's
  // destructor runs.
  detachViews();
  if (AsigCurForm == this) AsigCurForm = nullptr;
}

ui::DataGrid* TAsigCurForm::DBGridAsigCurOpt() const { return ui_->DBGridAsigCurOpt; }
ui::DataGrid* TAsigCurForm::DBGridAsigCurCom() const { return ui_->DBGridAsigCurCom; }
ui::DataGrid* TAsigCurForm::DBGridAsigCurNoUs() const { return ui_->DBGridAsigCurNoUs; }
ui::TwoPaneSplitter* TAsigCurForm::SplitNomAsg() const { return ui_->SplitNomAsg; }
ui::TwoPaneSplitter* TAsigCurForm::SplitVert() const { return ui_->SplitVert; }
ui::HelpText* TAsigCurForm::RichEdit1() const { return ui_->RichEdit1; }

// Rows of other courses or other kinds are hidden by the two filters; the view opens on its first
// row in the given order.
void TAsigCurForm::openView(dbase::Table& view, int kind, const std::string& order) {
  view.open();
  view.setFilter("TNC", state_.CourseTnc);
  view.setFilter("TIPO", std::to_string(kind));
  view.setIndexName(order);
  view.first();
}

// MOSTRAR starts true on every new subject row, whatever its kind.
void TAsigCurForm::newSubject(dbase::Table& t, int kind) {
  t.field("TNC").setString(state_.CourseTnc);
  t.field("N").setInteger(++NextSubjectN);
  t.field("TIPO").setInteger(kind);
  t.field("MOSTRAR").setBoolean(true);
}

// A BLOPT of 0 means the line is in no block, and nothing is copied. Otherwise every optional row
// of the course whose BLOPT matches gets the value, including the edited line. For example, with
// block 2 and NASALUM set to 1, every row with BLOPT 2 ends with NASALUM 1.
void TAsigCurForm::copyThroughBlock(const std::string& field) {
  dbase::Table& t = table_;
  const int block = t.field("BLOPT").asInteger();
  if (block == 0) return;
  const bool logical = field == "CUENTA";
  // The value is taken from the edited line before the walk moves the cursor away from it.
  const bool flag = logical && t.field(field).asBoolean();
  const int number = logical ? 0 : t.field(field).asInteger();
  copying_ = true;
  t.disableControls();
  // The user's edit is posted first: refused, it stays on its line to be
  // corrected, and nothing is copied.
  if (ui::guarded([&] { t.post(); })) {
    // Where the line stands once posted: a line just inserted takes its
    // place in N order then.
    const int row = t.rowIndex();
    // ok is false when any edit or post in the walk is refused; rows already posted keep the
    // copied value.
    const bool ok = ui::guarded([&] {
      for (t.first(); !t.eof(); t.next()) {
        if (t.field("BLOPT").asInteger() != block) continue;
        t.edit();
        if (logical)
          t.field(field).setBoolean(flag);
        else
          t.field(field).setInteger(number);
        t.post();
      }
    });
    // Drops the row that was left in edit when the refusal came.
    if (!ok && t.state() != dbase::Table::State::Browse) t.cancel();
    // The cursor goes back to the edited line's position only when that index is still within the
    // view.
    if (row >= 0 && row < t.recordCount()) t.moveToRow(row);
  }
  t.enableControls();
  copying_ = false;
}

// Cursos is opened as a temporary table indexed by TNC and is closed again on every path; a
// failure is handled inside guarded. With NGRUP 3, G1 to G3 are shown and the rest hidden.
void TAsigCurForm::FormActivate() {
  ui::guarded([&] {
    dbase::Table cursos(&state_.Database);
    cursos.setTableName("Cursos");
    cursos.open();
    cursos.setIndexName("TNC");
    if (cursos.findKey(state_.CourseTnc)) {
      CourseGroupCount = cursos.field("NGRUP").asInteger();
      for (int k = 1; k <= data::kGroupSlots; ++k)
        ui_->DBGridAsigCurOpt->setColumnHidden(data::nmaxalField(k), k > CourseGroupCount);
    }
    cursos.close();
  });
  placeBelowBar(false, false);
}

// Returns at once if the optional view is already closed, so a second close changes nothing. Each
// move to the next row posts the row left behind; the explicit post covers the last one.
void TAsigCurForm::FormClose() {
  if (!table_.active()) return;
  for (dbase::Table* view : {&com_, &noUs_}) {
    for (view->first(); !view->eof(); view->next()) {
      view->edit();
      view->field("NDIV").setInteger(CourseGroupCount);
      view->field("MAXALUM").setInteger(0);
      view->field("NPROF").setInteger(CourseGroupCount);
    }
    view->post();
  }
  // All three views close together, so the next close finds table_ inactive.
  for (dbase::Table* view : {&table_, &com_, &noUs_}) view->close();
}

}  // namespace tarvel::screens
