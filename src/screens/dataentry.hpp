// The data-entry screen of the course data: one table of the data folder in
// one data grid, with the main window's line-editing menu. A screen built on
// it gives its table, its column list and its order of renumbering; the rest
// (numbering N at opening, the focus and new-line handlers, placement below
// the main window's bar, closing the table) is here. A screen with more grids
// binds each of them, so that leaving the screen by any path first posts the
// line being edited in every one, as a move to another line would.
#pragma once

#include <string>
#include <vector>

#include "data/shared_state.hpp"
#include "dbase/dbase.hpp"
#include "platform/form.hpp"
#include "platform/grid_model.hpp"
#include "platform/panes.hpp"

namespace tarvel::ui {
class DataGrid;
}

namespace tarvel::screens {

// The splitter of every data-entry screen: the grid on the left, a pane on
// the right (constructible from a form file).
class DataSplitter : public ui::TwoPaneSplitter {
  Q_OBJECT

 public:
  explicit DataSplitter(QWidget* parent = nullptr)
      : ui::TwoPaneSplitter(Qt::Horizontal, parent) {}
};

class DataEntryForm : public ui::Form {
  Q_OBJECT

 public:
  ~DataEntryForm() override;

  dbase::Table& table() { return table_; }
  ui::DataGrid* grid() const { return grid_; }

  // Renumbers N 1, 2, 3 ... in the order of `orderField`, then shows the
  // table in N order from its first row.
  static void renumber(dbase::Table& table, const std::string& orderField);

  // Posts what is being typed on the current line of every grid of the
  // screen, as moving to another line would. False (the refusal shown) when
  // a value or a post is refused; the line then stays in edit.
  bool postPendingEdits();

 protected:
  struct Setup {
    std::string tableName;   // as the screen opens it: "cursos.DBF"
    std::string indexName;   // order before renumbering
    std::string orderField;  // key of the renumbering
    std::vector<ui::GridColumn> columns;
    QString place;           // how a refused value names the screen
  };

  DataEntryForm(QWidget* owner, data::SharedState& state);

  // Called by the screen's constructor once its form is built: binds the
  // grid to the table and the main window's menu, opens the table and
  // renumbers it.
  void initPattern(ui::DataGrid* grid, ui::HelpText* help, const Setup& setup);

  // Restricts the table before it is renumbered (the students of a course,
  // say). Nothing by default.
  virtual void restrictTable(dbase::Table&) {}
  // The new-line handler: N := the shared SavedN. Screens add their
  // own defaults after calling it.
  virtual void newRecord(dbase::Table& table);
  // The grid's focus handler: the line-editing menu works on this table.
  void gridEnter();
  // Gives a grid the pattern's look, the line-editing menu and the focus
  // handler on `table`, and binds it for postPendingEdits. `place` names
  // the grid in the message on a refused value: the screen, or the list of
  // a screen with several.
  void setUpGrid(ui::DataGrid* grid, std::vector<ui::GridColumn> columns, dbase::Table& table,
                 const QString& place);

  // Detaches every grid from its table and the line-editing menu from the
  // screen's tables; a screen whose own members hold tables calls it in its
  // destructor, before they go.
  void detachViews();

  // Placement below the main window's bar; screens that keep their height
  // place themselves.
  void onActivate() override;
  bool onCloseQuery() override { return postPendingEdits(); }
  void onClose() override;
  void placeBelowBar(bool keepHeight, bool fullWidth);

  data::SharedState& state_;
  dbase::Table table_;

 private:
  struct View {
    ui::DataGrid* grid;
    dbase::Table* table;
  };
  ui::DataGrid* grid_ = nullptr;
  std::vector<View> views_;
};

}  // namespace tarvel::screens
