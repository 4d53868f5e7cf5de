// The data-aware grid: a view on a dbase::Table cursor with a column list.
//
// The grid's current row and the table's cursor move together: choosing a row
// in the grid moves the cursor (which posts a pending edit), and a cursor move
// by code moves the grid. Typing in a cell puts the row in edit state and
// writes the field into the table's edit buffer; the row is posted when the
// cursor leaves it. A value the field refuses is reported and its cell editor
// stays open with what was typed, for the user to correct. Enter moves to
// the next cell, Tab and Shift+Tab to the next and the previous one, with or
// without an open editor; Insert inserts a row, Down on the last row appends
// one, and Ctrl+Delete deletes the current one after the question "Borrar
// registro?". A click on the current cell opens its editor, and keys typed
// right after the click go into it. The first columns stay in place when the
// grid scrolls sideways; Home and every move to the first column bring the
// grid back to its start.
//
// Only the visible rows are read, so tables of any size show at once.
#pragma once

#include <QBasicTimer>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbase/dbase.hpp"
#include "platform/grid_model.hpp"

#include <QMenu>

namespace tarvel::ui {

class GridHeader;
class FixedColumnsView;

class DataGrid : public QTableView {
  Q_OBJECT

 public:
  explicit DataGrid(QWidget* parent = nullptr);
  ~DataGrid() override;

  // The table is not owned and must outlive the grid or be detached with
  // setTable(nullptr).
  void setTable(dbase::Table* table);
  dbase::Table* table() const { return model_->table(); }
  void setColumns(std::vector<GridColumn> columns);
  const std::vector<GridColumn>& columns() const { return model_->columns(); }
  GridModel* gridModel() const { return model_; }
  // Column of the grid showing this field; -1 when none.
  int columnOf(const std::string& field) const { return model_->columnOf(field); }

  using QTableView::setColumnHidden;
  void setColumnHidden(const std::string& field, bool hidden);

  // The place named when a typed value is refused ("Cursos"); by default
  // the title of the grid's window.
  void setPlaceName(const QString& name) { place_ = name; }
  QString placeName() const;

  // How many leading columns stay fixed (1 by default; 0 for none).
  void setFixedColumns(int count);
  int fixedColumns() const { return fixed_; }

  // Title lines (1 to 3); by default as many as the titles need.
  void setTitleLines(int lines);
  void setTitleAlignment(Qt::Alignment alignment);
  void setRowColours(const QColor& background, const QColor& alternate);
  void setTitleColour(const QColor& colour);
  void setCellColours(std::function<void(int row, int column, CellColours&)> callback);
  void setTitleColours(std::function<void(int column, TitleColours&)> callback);
  // Repaints the titles (after the table's order changed, for instance).
  void refreshTitles();

  // The popup menu (not owned). Its actions are added to the grid so that
  // their shortcuts work while the grid's window is active.
  void setPopupMenu(QMenu* menu);
  QMenu* popupMenu() const { return menu_; }
  void showPopupMenu(const QPoint& globalPos);

  void setAllowInsert(bool allow) { allowInsert_ = allow; }
  void setAllowDelete(bool allow) { allowDelete_ = allow; }
  // Read-only grids: no cell can be edited (the keys may still insert or delete).
  void setAllowEdit(bool allow);

  // Enter's move: the next visible column, or the first one of the next row.
  void moveToNextCell();
  // Tab's and Shift+Tab's move, also when they close a cell editor.
  void moveToAdjacentCell(bool forward);
  // Inserts a row (Insert key) and deletes the current one after the question
  // (Ctrl+Delete); errors are shown and the grid goes on.
  void insertRow();
  void deleteRow();
  // Down on the last row: a new row at the end, unless the row the cursor is
  // on is a new one nothing was typed in. False when the cursor is not on
  // the last row.
  bool appendRow();
  // Writes what is being typed in a cell into the table's edit buffer, as
  // leaving the cell would, so that a command acting on the row keeps it.
  // False when the value was refused (the message has been shown).
  bool commitPendingEdit();
  // The same before a move away from the cell: on a refusal the cell editor
  // stays open with the typed text and the focus, and the move must not go on.
  bool editorValueTaken();
  // A refused value is waiting in its cell editor to be corrected.
  bool holdsRefusedValue() const;
  // The cell the mouse button went down on, while it is down; none when the
  // grid kept the press from acting.
  QModelIndex pressedCell() const { return pressedCell_; }

  QTableView* fixedView() const;
  GridHeader* header() const { return header_; }

 signals:
  // The input focus came into the grid from elsewhere.
  void entered();
  // The current row changed (by the user or by a cursor move in code).
  void rowChanged(int row);
  void titleButtonClicked(int column, const QString& field);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void updateGeometries() override;

 private:
  friend class FixedColumnsView;
  void onTableRowChanged(int row);
  void noteRow(int row);
  void applyColumns();
  void applyWidths();
  void updateFixedView();
  void snapSideways(int value);
  // The grid from its first column, as after Home.
  void showFromStart();
  // A click on the cell that was already current opens its editor once no
  // double click can follow; until then keys typed open it themselves.
  void notePress(QAbstractItemView* view, const QPoint& pos);
  void noteRelease(QAbstractItemView* view, const QPoint& pos);
  // What a closed cell editor's way out asks for: Enter the next cell, Tab
  // and Shift+Tab the adjacent ones.
  void moveAfterEditor(QAbstractItemDelegate::EndEditHint hint);
  int fixedWidth() const;
  int currentColumnOr(int fallback) const;
  int firstVisibleColumn() const;
  bool ownsWidget(QWidget* widget) const;
  // The open cell editor of either view, if any.
  QWidget* openEditor() const;
  // After a refused value: the editor stays, with the focus, for the user
  // to correct what was typed.
  void keepEditing(QWidget* editor);
  // Gives the editor back the text just refused.
  void putBackRefused(QWidget* editor);
  // closeEditor() of either view: true when the editor stays because the
  // value it just committed was refused.
  bool keepsRefusedEditor(QAbstractItemView* view, QWidget* editor,
                          QAbstractItemDelegate::EndEditHint hint);
  static bool isRowMove(const QKeyEvent* event);

  GridModel* model_;
  GridHeader* header_;
  FixedColumnsView* fixedView_ = nullptr;
  QPointer<QMenu> menu_;
  int fixed_ = 1;
  int titleLines_ = 0;  // 0: as many as the titles need
  bool allowInsert_ = true;
  bool allowDelete_ = true;
  bool allowEdit_ = true;
  bool moving_ = false;   // the grid itself is moving the cursor
  bool syncing_ = false;  // the grid follows a cursor move
  bool snapping_ = false;
  int sideways_ = 0;  // the sideways position before the last scroll
  bool pressOnCurrent_ = false;
  QBasicTimer clickEdit_;
  QPersistentModelIndex clickedCell_;
  QPersistentModelIndex pressedCell_;
  int lastRow_ = -1;
  QString place_;
  QPointer<QWidget> held_;  // the editor of a refused value
};

// commitPendingEdit() on the grid that holds the input focus, if any; false
// when it refused the value (its editor then stays open).
bool commitFocusedGridEdit();

}  // namespace tarvel::ui
