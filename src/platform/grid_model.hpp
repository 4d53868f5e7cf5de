// The table model behind DataGrid: the columns of a dbase::Table as the grid
// shows them. It reads only the rows the view asks for (Table::textAt), shows
// the edit buffer on the row being edited, and follows the table through the
// engine's observer calls.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "dbase/dbase.hpp"

namespace tarvel::ui {

struct GridColumn {
  GridColumn(std::string fieldName, int widthInCharacters, QString titleText,
             bool isReadOnly = false)
      : field(std::move(fieldName)),
        width(widthInCharacters),
        title(std::move(titleText)),
        readOnly(isReadOnly) {}
  GridColumn& withCheckBox() { checkBox = true; return *this; }
  GridColumn& underTitle(const QString& common) { family = common; return *this; }
  GridColumn& startHidden() { hidden = true; return *this; }
  // A cell editor of the screen's own (a combo box, say) in place of the line
  // editor; the grid reads and writes its user property (text, currentText).
  GridColumn& withEditor(std::function<QWidget*(QWidget* parent)> factory) {
    editor = std::move(factory);
    return *this;
  }
  // A check of typed text before it is written: it throws (a dbase::DbError
  // with the message for the user) to refuse the value.
  GridColumn& withCheck(std::function<void(const QString& text)> checker) {
    check = std::move(checker);
    return *this;
  }

  std::string field;      // field name, any case
  int width = 10;         // display width in characters
  QString title;          // "~" breaks it into lines
  bool readOnly = false;
  bool checkBox = false;  // a logical field shown as a check box
  QString family;         // common title over consecutive columns of one family
  bool hidden = false;
  std::function<QWidget*(QWidget* parent)> editor;
  std::function<void(const QString& text)> check;
};

struct CellColours {
  QColor background;  // preset to the row's colour
  QColor text;        // preset to black
};

struct TitleColours {
  QColor background;  // preset to the grid's title colour
  QColor text;        // preset to black
};

class GridModel : public QAbstractTableModel, public dbase::TableObserver {
  Q_OBJECT

 public:
  explicit GridModel(QObject* parent = nullptr);
  ~GridModel() override;

  // The table is not owned; the model observes it until setTable(nullptr) or
  // the model's end.
  void setTable(dbase::Table* table);
  dbase::Table* table() const { return table_; }

  void setColumns(std::vector<GridColumn> columns);
  const std::vector<GridColumn>& columns() const { return columns_; }
  const GridColumn& column(int c) const { return columns_.at(std::size_t(c)); }
  int columnOf(const std::string& field) const;  // -1 when no column shows it
  // Field index in the table, -1 when the table is closed or has no such field.
  int fieldIndex(int column) const;

  void setRowColours(const QColor& background, const QColor& alternate);
  void setTitleColour(const QColor& colour) { titleColour_ = colour; }
  QColor titleColour() const { return titleColour_; }

  // Called for every cell painted, with the row and the column of the grid.
  std::function<void(int row, int column, CellColours&)> onCellColours;
  // Called for every title painted.
  std::function<void(int column, TitleColours&)> onTitleColours;

  // Re-reads the row count and repaints everything (also the titles).
  void resync();
  // The table's current row as the grid shows it; -1 when none.
  int currentRow() const { return current_; }
  // Number of field reads made for painting (lets tests check that only the
  // visible rows are read).
  long long reads() const { return reads_; }
  // Whether a value typed since the last call was refused (and shown).
  bool takeRefusal() {
    const bool refused = refused_;
    refused_ = false;
    return refused;
  }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // dbase::TableObserver
  void dataSetChanged(dbase::Table&) override;
  void cursorMoved(dbase::Table&) override;
  void fieldChanged(dbase::Table&, int field) override;
  void stateChanged(dbase::Table&) override;

 signals:
  // The table's cursor is now on this row (moved by code or by the engine).
  void tableRowChanged(int row);

 private:
  bool readable() const;
  int countRows() const;
  void resolveFields();
  QString text(int row, int column) const;
  void writeCell(int row, int column, const QVariant& value, bool asCheck);

  dbase::Table* table_ = nullptr;
  std::vector<GridColumn> columns_;
  std::vector<int> fields_;
  int rows_ = 0;
  int current_ = -1;
  QColor background_;
  QColor alternate_;
  QColor titleColour_;
  mutable long long reads_ = 0;
  bool refused_ = false;
};

// "Num. de~grupos" -> "Num. de\ngrupos".
QString titleLines(const QString& title);
bool isTrueText(const std::string& text);
// The first character of `text` that Windows-1252, the code page of the data
// folder's tables, cannot hold (text::firstUnrepresentable); empty when
// every one fits.
QString firstOutsideWindows1252(const QString& text);

}  // namespace tarvel::ui
