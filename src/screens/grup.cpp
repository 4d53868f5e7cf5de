#include "screens/grup.hpp"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

#include "exchange/exchange.hpp"
#include "platform/data_grid.hpp"
#include "ui_grup.h"

namespace tarvel::screens {

TGrupForm* GrupForm = nullptr;

namespace {

constexpr int kGroupsHelp = 2000;
constexpr int kSplitterPosition = 237;

std::vector<ui::GridColumn> groupColumns() {
  return {
      {"N", 3, QStringLiteral("Nº")},
      {"ABREV", 5, QStringLiteral("Abrev")},
      {"TURNO", 5, QStringLiteral("Turno")},
      {"NIVEL", 5, QStringLiteral("Nivel")},
      {"CURSO", 5, QStringLiteral("Curso")},
      // One character wider than the original's 4, so that the title shows.
      {"GRUPO", 5, QStringLiteral("Grupo")},
  };
}

}  // namespace

TGrupForm::TGrupForm(QWidget* owner, data::SharedState& state)
    : DataEntryForm(owner, state), ui_(std::make_unique<Ui::TGrupForm>()) {
  GrupForm = this;
  ui_->setupUi(this);
  setHelpContext(kGroupsHelp);
  // The rebuild numbers N in group-key order, so renumbering in N order
  // keeps it.
  exchange::RebuildGroupsTable(state_.Database);
  initPattern(ui_->DBGridGrupos, nullptr, {"grupos.DBF", "N", "N", groupColumns(), QStringLiteral("Grupos")});
  ui_->DBGridGrupos->setAllowEdit(false);
  ui_->DBGridGrupos->setTitleAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The pane is as wide as the grid's six columns need in this font, so
  // that none of them is cut off behind a sideways scroll bar.
  ui::DataGrid* grid = ui_->DBGridGrupos;
  int columns = 0;
  for (int c = 0; c < grid->model()->columnCount(); ++c) columns += grid->columnWidth(c);
  const int needed = columns + grid->verticalHeader()->width() + 2 * grid->frameWidth() +
                     grid->verticalScrollBar()->sizeHint().width();
  ui_->SplitNomAsg->setPosition(std::max(kSplitterPosition, needed));
}

TGrupForm::~TGrupForm() {
  if (GrupForm == this) GrupForm = nullptr;
}

ui::DataGrid* TGrupForm::DBGridGrupos() const { return ui_->DBGridGrupos; }
ui::TwoPaneSplitter* TGrupForm::SplitNomAsg() const { return ui_->SplitNomAsg; }

}  // namespace tarvel::screens
