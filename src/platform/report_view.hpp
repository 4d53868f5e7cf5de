// A grouped report view on a dbase::Table: the rows gathered under group
// headings (one per value of a field, in ascending order), with group totals,
// several named layouts to choose from, single or multiple selection.
//
// The view reads its table only when it is refreshed (refresh(), or the end
// of the outermost beginUpdate/endUpdate); in between it shows what it read.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QTreeView>

#include <functional>
#include <string>
#include <vector>

#include "dbase/dbase.hpp"

class QStandardItemModel;
class QStandardItem;

namespace tarvel::ui {

struct ReportColumn {
  ReportColumn(std::string fieldName, QString titleText, bool withTotals = false)
      : field(std::move(fieldName)), title(std::move(titleText)), total(withTotals) {}
  std::string field;
  QString title;
  bool total = false;  // the group heading shows the sum of the group's rows
};

struct ReportLayout {
  QString name;            // "Simple", "Columnas" ...
  std::string groupField;  // rows with the same text of this field form a group
  std::vector<ReportColumn> columns;
};

class ReportView : public QTreeView {
  Q_OBJECT

 public:
  enum class Line { None, Item, Group };

  explicit ReportView(QWidget* parent = nullptr);

  // The table is not owned.
  void setTable(dbase::Table* table);
  dbase::Table* table() const { return table_; }

  void setLayouts(std::vector<ReportLayout> layouts);
  const std::vector<ReportLayout>& layouts() const { return layouts_; }
  QStringList layoutNames() const;
  void setCurrentLayout(int index);
  int currentLayout() const { return current_; }

  void setMultiSelect(bool multi);

  // Reads the table again (keeping the focused line where it can).
  void refresh();
  void beginUpdate();
  void endUpdate();  // the outermost end refreshes

  // --- The focused line ---
  Line currentLine() const;
  // The table row of the focused item line; for a group heading, the group's
  // first row. -1 with no focused line.
  int currentRow() const;
  QString currentGroupKey() const;
  // The table rows of the focused line's group (those of the item's group for
  // an item line).
  std::vector<int> currentGroupRows() const;
  // Makes a line the focused (and selected) one, opening its group and
  // scrolling it into sight: an item by its table row, a group by its key.
  bool focusRow(int row);
  bool focusGroup(const QString& key);
  // No line focused or selected.
  void clearFocusedLine();
  // The key of the group a table row stands in, in the current layout.
  QString groupKeyOf(int row) const;

  // Text of a field of a table row, as read now.
  QString fieldText(int row, const std::string& field) const;

  // Moves the table's cursor to each selected row in turn (a selected group
  // heading stands for all its rows), in table order, and calls `handler`.
  void enumerateSelected(const std::function<void(dbase::Table&)>& handler);
  std::vector<int> selectedRows() const;

  int groupCount() const;
  QStandardItemModel* reportModel() const { return model_; }

 signals:
  // The input focus came into the view from another control of its window.
  void entered();
  void lineDoubleClicked();
  void keyReleased(int key);
  void mouseReleased();
  void layoutChanged(int index);

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QStandardItem* lineItem(const QModelIndex& index) const;
  std::vector<int> rowsOfGroup(const QStandardItem* group) const;

  QStandardItemModel* model_;
  dbase::Table* table_ = nullptr;
  std::vector<ReportLayout> layouts_;
  int current_ = -1;
  int updating_ = 0;
};

// The combo box that chooses the layout of a ReportView.
class LayoutSelector : public QComboBox {
  Q_OBJECT

 public:
  explicit LayoutSelector(QWidget* parent = nullptr);
  void setView(ReportView* view);

 private:
  QPointer<ReportView> view_;
};

}  // namespace tarvel::ui
