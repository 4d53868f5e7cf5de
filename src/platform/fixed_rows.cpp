/*
 * Lays a second table view over the top of a grid's viewport, sharing the grid's model and showing
 * only its first rows. The overlay copies the grid's look once, then follows its column widths,
 * the heights of the fixed rows, newly inserted rows and the viewport's moves and resizes.
 * keepTopRowsFixed parents it to the grid, which owns it and deletes it.
 */
#include "platform/fixed_rows.hpp"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace tarvel::ui {

namespace {

class FixedRowsView : public QTableView {
 public:
  // Rows from rows_ on are hidden rather than removed, so the overlay can share the model
  // unchanged. It takes no focus, so key presses stay with the grid.
  FixedRowsView(QTableView* grid, int rows) : QTableView(grid), grid_(grid), rows_(rows) {
    setObjectName(QStringLiteral("fixedRows"));
    setModel(grid->model());
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(grid->selectionMode());
    setEditTriggers(grid->editTriggers());
    setShowGrid(grid->showGrid());
    setFont(grid->font());
    setPalette(grid->palette());
    for (int c = 0; c < model()->columnCount(); ++c) setColumnWidth(c, grid->columnWidth(c));
    for (int r = 0; r < model()->rowCount(); ++r) {
      if (r < rows_)
        setRowHeight(r, grid->rowHeight(r));
      else
        setRowHidden(r, true);
    }
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { setColumnWidth(column, width); });
    connect(grid->verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int height) {
      if (row >= rows_) return;
      setRowHeight(row, height);
      place();
    });
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
      for (int r = std::max(first, rows_); r <= last; ++r) setRowHidden(r, true);
    });
    // Where the grid's viewport goes (a resize, a scroll bar shown), the
    // overlay follows.
    grid->viewport()->installEventFilter(this);
    place();
    show();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == grid_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
      place();
    return QTableView::eventFilter(watched, event);
  }

 private:
  void place() {
    // The viewport's geometry is in the grid's coordinates, which are also the overlay's because
    // the grid is its parent. Example: two fixed rows of 20 and 22 pixels give an overlay 42
    // pixels high, or less if the viewport is shorter.
    const QRect area = grid_->viewport()->geometry();
    int height = 0;
    for (int r = 0; r < rows_ && r < model()->rowCount(); ++r) height += grid_->rowHeight(r);
    setGeometry(area.x(), area.y(), area.width(), std::min(height, area.height()));
    raise();
  }

  QTableView* grid_;
  int rows_;
};

}  // namespace

void keepTopRowsFixed(QTableView* grid, int rows) {
  if (!grid || !grid->model() || rows <= 0) return;
  new FixedRowsView(grid, rows);
}

}  // namespace tarvel::ui
