/*
 * Implements the shared data-entry pattern: one main table_ plus a list of grid-and-table bindings
 * (views_) that setUpGrid builds up. initPattern opens, restricts and renumbers table_ before
 * binding it to its grid. postPendingEdits and detachViews walk views_, and each grid's entered
 * signal writes the shared CurTable that the line-editing menu works on.
 */
#include "screens/dataentry.hpp"

#include "platform/application.hpp"
#include "platform/data_grid.hpp"
#include "platform/look.hpp"

namespace tarvel::screens {

DataEntryForm::DataEntryForm(QWidget* owner, data::SharedState& state)
    : ui::Form(owner), state_(state) {
  setFont(ui::screenFont());
  table_.setDatabase(&state_.Database);
}

DataEntryForm::~DataEntryForm() { detachViews(); }

// Clears CurTable when it points at any bound table or at table_, so the shared state never keeps
// a table that is about to go. Clearing views_ makes a second call do nothing.
void DataEntryForm::detachViews() {
  // The grids stop observing before the tables go.
  for (const View& v : views_) {
    v.grid->setTable(nullptr);
    if (state_.CurTable == v.table) state_.CurTable = nullptr;
  }
  views_.clear();
  if (state_.CurTable == &table_) state_.CurTable = nullptr;
}

void DataEntryForm::initPattern(ui::DataGrid* grid, ui::HelpText* help, const Setup& setup) {
  grid_ = grid;
  if (help) help->setBackground(ui::kHelpTextBackground);

  table_.setTableName(setup.tableName);
  table_.onNewRecord = [this](dbase::Table& t) { newRecord(t); };
  table_.open();
  if (!setup.indexName.empty()) table_.setIndexName(setup.indexName);
  restrictTable(table_);
  // Runs after restrictTable, so only the rows left in the table are numbered.
  renumber(table_, setup.orderField);

  setUpGrid(grid, setup.columns, table_, setup.place);
}

void DataEntryForm::setUpGrid(ui::DataGrid* grid, std::vector<ui::GridColumn> columns,
                              dbase::Table& table, const QString& place) {
  grid->setFont(ui::screenFont());
  grid->setPlaceName(place);
  grid->setRowColours(ui::kGridBackground, ui::kGridAlternate);
  grid->setTitleColour(ui::kGridTitle);
  grid->setFixedColumns(1);
  grid->setColumns(std::move(columns));
  grid->setTable(&table);
  if (state_.PopupMenu1) grid->setPopupMenu(state_.PopupMenu1);
  dbase::Table* target = &table;
  // The lambda keeps a raw table pointer, which is why detachViews must run before any bound table
  // is destroyed.
  connect(grid, &ui::DataGrid::entered, this, [this, target] { state_.CurTable = target; });
  views_.push_back({grid, &table});
}

// Stops at the first grid whose editor value is refused. A line that was typed in is posted, and
// an untouched one is cancelled.
bool DataEntryForm::postPendingEdits() {
  for (const View& v : views_) {
    if (!v.grid->editorValueTaken()) return false;
    dbase::Table& t = *v.table;
    const auto state = t.state();
    if (state != dbase::Table::State::Edit && state != dbase::Table::State::Insert) continue;
    // As a move does: a line in which nothing was typed is dropped.
    if (!ui::guarded([&] { t.modified() ? t.post() : t.cancel(); })) return false;
  }
  return true;
}

// For example, three rows in ABREV order get N 1, 2 and 3, and are then shown in N order.
void DataEntryForm::renumber(dbase::Table& table, const std::string& orderField) {
  table.setIndexFieldName(orderField);
  table.first();
  int k = 1;
  while (!table.eof()) {
    table.edit();
    table.field("N").setInteger(k++);
    // Moving on posts the row left behind.
    table.next();
  }
  // Posts the last row, which is still in edit when next reaches the end.
  table.post();
  table.setIndexFieldName("N");
  table.first();
}

void DataEntryForm::newRecord(dbase::Table& table) {
  table.field("N").setInteger(state_.SavedN);
}

void DataEntryForm::gridEnter() { state_.CurTable = &table_; }

void DataEntryForm::onActivate() { placeBelowBar(false, false); }

void DataEntryForm::onClose() { table_.close(); }

void DataEntryForm::placeBelowBar(bool keepHeight, bool fullWidth) {
  const QRect screen = screenArea();
  const QRect now = bounds();
  const int width = fullWidth ? screen.width() : now.width();
  const int height = keepHeight ? now.height() : screen.height() - 85;
  // Bounds are set only when they differ, which avoids a redundant move and resize.
  if (now != QRect(0, 60, width, height)) setBounds(0, 60, width, height);
}

}  // namespace tarvel::screens
