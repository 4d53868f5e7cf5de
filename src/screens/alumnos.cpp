/*
 * Runs the students screen over alum.DBF, which restrictTable and newRecord keep to the rows of
 * the current course. The constructor builds the grid columns and wires the four batch buttons and
 * the title clicks through ui::guarded. It also colours red the title of the column the table is
 * ordered by. Each batch button goes through forEachStudent, which posts pending edits and then
 * edits and posts every row, with controls off, inside a BatchScope. A title click changes the
 * order only for columns backed by an index definition.
 */
#include "screens/alumnos.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "data/tableset.hpp"
#include "platform/application.hpp"
#include "platform/data_grid.hpp"
#include "platform/look.hpp"
#include "ui_alumnos.h"

namespace tarvel::screens {

// Set by the constructor; the destructor clears it only if it still points at this screen.
TAlumForm* AlumForm = nullptr;

namespace {

constexpr int kStudentsHelp = 2004;
constexpr int kSplitterPosition = 787;

std::vector<ui::GridColumn> studentColumns() {
  std::vector<ui::GridColumn> columns = {
      {"N", 4, QStringLiteral("Nº")},
      ui::GridColumn("ANULAR", 5, QStringLiteral("Anular")).withCheckBox(),
      {"EXPED", 10, QStringLiteral("Exped")},
      {"NOMBRE", 33, QStringLiteral("Nombre")},
      {"OPCION", 3, QStringLiteral("Op")},
      ui::GridColumn("REPITE", 4, QStringLiteral("Rep")).withCheckBox(),
      // Three characters, not two, so that the title "Gru" is not cut.
      {"GRUPO", 3, QStringLiteral("Gru")},
  };
  const QString family = QStringLiteral("Asignaturas y divisiones");
  // Each subject slot adds a pair of columns: k = 1 gives As1 and D, both under the shared family
  // title.
  for (int k = 1; k <= data::kSubjectSlots; ++k) {
    columns.push_back(
        ui::GridColumn(data::asigField(k), 5, QStringLiteral("As%1").arg(k)).underTitle(family));
    columns.push_back(ui::GridColumn(data::divField(k), 2, QStringLiteral("D")).underTitle(family));
  }
  return columns;
}

std::string upper(std::string s) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Ends a batch however it ends: controls back on, and a row left in edit by
// a refused post cancelled, so that the grid stays usable.
struct BatchScope {
  explicit BatchScope(dbase::Table& t) : table(t) { table.disableControls(); }
  ~BatchScope() {
    // A destructor must not throw: an error here is shown like any other.
    ui::guarded([this] {
      // A row left in edit or insert by a failed post is cancelled, and then the cursor returns to
      // the first row.
      if (table.state() != dbase::Table::State::Browse) table.cancel();
      table.first();
    });
    // Controls are re-enabled outside guarded, so the grid recovers even when the cleanup fails.
    table.enableControls();
  }
  dbase::Table& table;
};

}  // namespace

TAlumForm::TAlumForm(QWidget* owner, data::SharedState& state)
    : DataEntryForm(owner, state), ui_(std::make_unique<Ui::TAlumForm>()) {
  AlumForm = this;
  ui_->setupUi(this);
  setHelpContext(kStudentsHelp);
  setWindowTitle(QStringLiteral("Alumnos de [") + QString::fromStdString(state_.DataName) +
                 QStringLiteral("] ") + QString::fromStdString(state_.CourseTnc));
  ui_->Draw3D1->setColours(ui::kGradientFrom, ui::kGradientTo);
  ui_->Draw3D2->setColours(ui::kGradientFrom, ui::kGradientTo);
  QPalette pal = ui_->Panel1->palette();
  pal.setColor(QPalette::Window, ui::kGridTitle);
  ui_->Panel1->setPalette(pal);
  ui_->Panel1->setAutoFillBackground(true);
  ui_->SplitNomAsg->setPosition(kSplitterPosition);

  QStyle* st = style();
  ui_->BLimpiarGyD->setIcon(st->standardIcon(QStyle::SP_DialogResetButton));
  ui_->BLimpiarAnular->setIcon(st->standardIcon(QStyle::SP_DialogNoButton));
  ui_->BInvertirAnular->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
  ui_->BAnular->setIcon(st->standardIcon(QStyle::SP_DialogApplyButton));
  // Each button handler runs inside ui::guarded, so an error from a batch is reported instead of
  // escaping the slot.
  const auto button = [this](QPushButton* b, void (TAlumForm::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] {
      ui::guarded([&] { (this->*handler)(); });
    });
  };
  button(ui_->BLimpiarGyD, &TAlumForm::BLimpiarGyDClick);
  button(ui_->BLimpiarAnular, &TAlumForm::BLimpiarAnularClick);
  button(ui_->BInvertirAnular, &TAlumForm::BInvertirAnularClick);
  button(ui_->BAnular, &TAlumForm::BAnularClick);

  initPattern(ui_->DBGridAlum, ui_->RichEdit1, {"alum.DBF", "NOMBRE", "NOMBRE", studentColumns(), QStringLiteral("Alumnos")});
  ui::DataGrid* grid = ui_->DBGridAlum;
  grid->setTitleLines(2);
  grid->setTitleAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid->setTitleColours([this](int column, ui::TitleColours& colours) {
    const auto& cols = ui_->DBGridAlum->columns();
    // The field is compared in upper case against orderField(), which is already upper case.
    const bool ordered = upper(cols.at(std::size_t(column)).field) == orderField();
    colours.text = ordered ? QColor(255, 0, 0) : QColor(0, 0, 0);
  });
  connect(grid, &ui::DataGrid::titleButtonClicked, this,
          [this](int, const QString& field) {
            ui::guarded([&] { DBGridAlumTitleButtonClick(field.toStdString()); });
          });
}

TAlumForm::~TAlumForm() {
  if (AlumForm == this) AlumForm = nullptr;
}

ui::DataGrid* TAlumForm::DBGridAlum() const { return ui_->DBGridAlum; }
ui::TwoPaneSplitter* TAlumForm::SplitNomAsg() const { return ui_->SplitNomAsg; }
ui::HelpText* TAlumForm::RichEdit1() const { return ui_->RichEdit1; }
QPushButton* TAlumForm::BLimpiarGyD() const { return ui_->BLimpiarGyD; }
QPushButton* TAlumForm::BLimpiarAnular() const { return ui_->BLimpiarAnular; }
QPushButton* TAlumForm::BInvertirAnular() const { return ui_->BInvertirAnular; }
QPushButton* TAlumForm::BAnular() const { return ui_->BAnular; }
QLineEdit* TAlumForm::EdAsig() const { return ui_->EdAsig; }

void TAlumForm::restrictTable(dbase::Table& table) {
  // The old filter is dropped first, and then only rows whose TNC equals the course stay visible.
  table.clearFilter();
  table.setFilter("TNC", state_.CourseTnc);
}

void TAlumForm::newRecord(dbase::Table& table) {
  // TNC is set before the base class runs, so the new row belongs to the course and passes the
  // filter.
  table.field("TNC").setString(state_.CourseTnc);
  DataEntryForm::newRecord(table);
}

void TAlumForm::FormActivate() {
  const QRect screen = screenArea();
  // Full screen width from y = 60, and 85 px shorter than the screen: a 1366×768 area gives
  // 1366×683.
  const QRect want(0, 60, screen.width(), screen.height() - 85);
  // Bounds are set only when they differ, so an activation does not move the window again.
  if (bounds() != want) setBounds(want.left(), want.top(), want.width(), want.height());
}

void TAlumForm::forEachStudent(const std::function<void(dbase::Table&)>& change) {
  if (!table_.active()) return;
  // The line being typed is posted first, as leaving it would.
  if (!postPendingEdits()) return;
  BatchScope batch(table_);
  // If a post throws, the walk stops there and BatchScope cancels that row's edit.
  for (table_.first(); !table_.eof(); table_.next()) {
    table_.edit();
    change(table_);
    table_.post();
  }
}

void TAlumForm::BLimpiarGyDClick() {
  forEachStudent([](dbase::Table& t) {
    t.field("GRUPO").setString("");
    for (int k = 1; k <= data::kSubjectSlots; ++k) t.field(data::divField(k)).setString("");
  });
}

void TAlumForm::BLimpiarAnularClick() {
  forEachStudent([](dbase::Table& t) { t.field("ANULAR").setBoolean(false); });
}

void TAlumForm::BInvertirAnularClick() {
  forEachStudent([](dbase::Table& t) {
    dbase::Field f = t.field("ANULAR");
    f.setBoolean(!f.asBoolean());
  });
}

void TAlumForm::BAnularClick() {
  const std::string subject = ui_->EdAsig->text().toStdString();
  // An empty box changes nothing.
  if (subject.empty()) return;
  forEachStudent([&subject](dbase::Table& t) {
    for (int k = 1; k <= data::kSubjectSlots; ++k) {
      // Whole strings, exactly: "mat" and "MATE" are not "MAT".
      if (t.field(data::asigField(k)).asString() == subject) {
        t.field("ANULAR").setBoolean(true);
        // Returning ends the slot search for this student only; the walk goes on to the next row.
        return;
      }
    }
  });
}

std::string TAlumForm::orderField() const {
  if (!table_.active()) return {};
  // The tag matches an index definition by name, ignoring case. That definition's field is
  // returned, or its name when the field is empty; a tag with no match is returned itself.
  const std::string& tag = table_.indexName();
  for (const dbase::IndexDef& def : table_.indexDefs())
    if (upper(def.name) == upper(tag)) return upper(def.field.empty() ? def.name : def.field);
  return upper(tag);
}

void TAlumForm::DBGridAlumTitleButtonClick(const std::string& field) {
  if (!table_.active()) return;
  // Columns without an index tag (the marks, the subjects, the divisions)
  // keep the order in force; the red title stays where the order is.
  bool tagged = false;
  // A column counts as indexed when it names a definition's field, or the definition's name when
  // it has no field.
  for (const dbase::IndexDef& def : table_.indexDefs())
    if (upper(def.field.empty() ? def.name : def.field) == upper(field)) tagged = true;
  if (!tagged) return;
  // Pending edits are posted before reordering; a refused post leaves the order as it is.
  if (!postPendingEdits()) return;
  table_.setIndexFieldName(field);
  // The titles are repainted so that the red mark follows the new order.
  ui_->DBGridAlum->refreshTitles();
}

}  // namespace tarvel::screens
