#include "screens/sidetables.hpp"

#include <QStyle>

#include "platform/data_grid.hpp"
#include "platform/look.hpp"
#include "ui_aulas.h"
#include "ui_nomasg.h"
#include "ui_profes.h"

namespace tarvel::screens {

TNomAsgForm* NomAsgForm = nullptr;
TProfesForm* ProfesForm = nullptr;
TAulasForm* AulasForm = nullptr;

namespace {

constexpr int kSideHelp = 2000;

struct SideValues {
  const char* tableName;  // as the screen opens it
  const char* indexName;  // in force before the renumbering
  int splitter;           // pixels
  // Field, width in characters, title: every column editable.
  std::vector<std::tuple<const char*, int, const char*>> columns;
  // The rooms screen opens its table again on every activation, which
  // changes nothing once it is open.
  bool opensOnActivate;
};

const SideValues& values(SideTable kind) {
  static const SideValues kSideTables[] = {
      {"NomAsg.dbf", "N", 401,
       {{"N", 3, "Nº"}, {"ABREV", 5, "Abrev."}, {"ABREV8", 10, "Abrev. larga"},
        {"NOMBRE", 39, "Nombre"}},
       false},
      {"prof.DBF", "ABREV", 531,
       {{"N", 3, "Nº"}, {"ABREV", 5, "Abrev."}, {"NOMBRE", 39, "Nombre"},
        {"DEPART", 32, "DEPART"}},
       false},
      // ABREV five characters wide, not four, so that its title is not cut.
      {"aulas.DBF", "N", 374,
       {{"N", 3, "Nº"}, {"ABREV", 5, "Abrev"}, {"NOMBRE", 39, "Nombre"},
        {"EDIFICIO", 6, "Edificio"}},
       true},
  };
  return kSideTables[static_cast<int>(kind)];
}

}  // namespace

SideTableForm::SideTableForm(QWidget* owner, data::SharedState& state, SideTable kind)
    : DataEntryForm(owner, state), kind_(kind) {}

void SideTableForm::initSide(ui::DataGrid* grid, ui::TwoPaneSplitter* splitter,
                             QWidget* sidePane) {
  const SideValues& v = values(kind_);
  setHelpContext(kSideHelp);
  splitter_ = splitter;
  splitter->setPosition(v.splitter);
  QPalette pal = sidePane->palette();
  pal.setColor(QPalette::Window, ui::kGridTitle);
  sidePane->setPalette(pal);
  sidePane->setAutoFillBackground(true);

  std::vector<ui::GridColumn> columns;
  for (const auto& [field, width, title] : v.columns)
    columns.emplace_back(field, width, QString::fromUtf8(title));
  // The window's title is the screen's name, and stays so.
  initPattern(grid, nullptr, {v.tableName, v.indexName, "ABREV", std::move(columns), windowTitle()});
  grid->setTitleLines(1);
  grid->setTitleAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // Our font is wider than the one the sizes were drawn for: the grid's pane
  // (and the window with it) widens until every column shows.
  int columnsWidth = 2 * grid->frameWidth() +
                     grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid) + 2;
  for (int c = 0; c < grid->gridModel()->columnCount(); ++c) columnsWidth += grid->columnWidth(c);
  if (columnsWidth > v.splitter) {
    resize(width() + columnsWidth - v.splitter, height());
    splitter->setPosition(columnsWidth);
  }
}

void SideTableForm::FormActivate() {
  placeBelowBar(false, false);
  if (values(kind_).opensOnActivate && !table_.active()) table_.open();
}

TNomAsgForm::TNomAsgForm(QWidget* owner, data::SharedState& state)
    : SideTableForm(owner, state, SideTable::SubjectNames),
      ui_(std::make_unique<Ui::TNomAsgForm>()) {
  NomAsgForm = this;
  ui_->setupUi(this);
  initSide(ui_->DBGridNomAsg, ui_->SplitNomAsg, ui_->Panel1);
}

TNomAsgForm::~TNomAsgForm() {
  if (NomAsgForm == this) NomAsgForm = nullptr;
}

TProfesForm::TProfesForm(QWidget* owner, data::SharedState& state)
    : SideTableForm(owner, state, SideTable::Teachers), ui_(std::make_unique<Ui::TProfesForm>()) {
  ProfesForm = this;
  ui_->setupUi(this);
  initSide(ui_->DBGridProfes, ui_->SplitNomAsg, ui_->Panel1);
}

TProfesForm::~TProfesForm() {
  if (ProfesForm == this) ProfesForm = nullptr;
}

TAulasForm::TAulasForm(QWidget* owner, data::SharedState& state)
    : SideTableForm(owner, state, SideTable::Rooms), ui_(std::make_unique<Ui::TAulasForm>()) {
  AulasForm = this;
  ui_->setupUi(this);
  initSide(ui_->DBGridNomAsg, ui_->SplitNomAsg, ui_->Panel1);
}

TAulasForm::~TAulasForm() {
  if (AulasForm == this) AulasForm = nullptr;
}

}  // namespace tarvel::screens
