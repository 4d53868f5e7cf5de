/*
 * Builds a two-level tree from a dbase::Table: refresh() reads every record, gathers rows by the
 * text of the layout's group field, and appends one bold heading per group with its item lines
 * beneath. Each line keeps its table row, its kind and its group key as item data on column 0.
 * Every query about the focused or selected lines reads those roles back rather than the table.
 * beginUpdate and endUpdate hold refreshes off with a nesting counter. LayoutSelector mirrors the
 * view's layout names and current layout in a combo box and passes the user's choice back through
 * setCurrentLayout.
 */
#include "platform/report_view.hpp"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>

#include <map>
#include <set>

#include "platform/application.hpp"

namespace tarvel::ui {

namespace {

// Item data: on column 0 of every line.
constexpr int kRowRole = Qt::UserRole + 1;   // table row of an item line
constexpr int kKindRole = Qt::UserRole + 2;  // Line::Item or Line::Group
constexpr int kKeyRole = Qt::UserRole + 3;   // group key

// Whole sums print as integers because QString::number(double) uses the %g style with six
// significant digits: 1234567.0 would otherwise show as 1.23457e+06, while 7.25 still prints as
// 7.25.
QString sumText(double sum) {
  if (sum == static_cast<double>(static_cast<long long>(sum)))
    return QString::number(static_cast<long long>(sum));
  return QString::number(sum);
}

QStandardItem* cellItem(const QString& text) {
  auto* item = new QStandardItem(text);
  item->setEditable(false);
  return item;
}

}  // namespace

// The model is a QObject child of the view and is destroyed with it.
ReportView::ReportView(QWidget* parent) : QTreeView(parent), model_(new QStandardItemModel(this)) {
  setModel(model_);
  setUniformRowHeights(true);
  setSelectionBehavior(SelectRows);
  setSelectionMode(SingleSelection);
  setEditTriggers(NoEditTriggers);
  // A double-click must not fold a group; it is reported through lineDoubleClicked instead.
  setExpandsOnDoubleClick(false);
  setAllColumnsShowFocus(true);
  setAlternatingRowColors(true);
  QFont font;
  // Families are tried in order, so the first one installed gives the monospaced look.
  font.setFamilies({QStringLiteral("Terminal"), QStringLiteral("DejaVu Sans Mono"),
                    QStringLiteral("Monospace")});
  font.setPointSize(9);
  setFont(font);
  header()->setStretchLastSection(true);
}

void ReportView::setTable(dbase::Table* table) {
  table_ = table;
  refresh();
}

void ReportView::setLayouts(std::vector<ReportLayout> layouts) {
  layouts_ = std::move(layouts);
  // The first layout becomes current, or -1 when there are none; layoutChanged is emitted even if
  // the index did not change, so a LayoutSelector reloads the new names.
  current_ = layouts_.empty() ? -1 : 0;
  refresh();
  emit layoutChanged(current_);
}

QStringList ReportView::layoutNames() const {
  QStringList names;
  for (const ReportLayout& l : layouts_) names << l.name;
  return names;
}

void ReportView::setCurrentLayout(int index) {
  // Out-of-range indexes and the layout already shown are ignored, with no refresh and no signal.
  if (index < 0 || index >= int(layouts_.size()) || index == current_) return;
  current_ = index;
  refresh();
  emit layoutChanged(index);
}

void ReportView::setMultiSelect(bool multi) {
  setSelectionMode(multi ? ExtendedSelection : SingleSelection);
}

void ReportView::beginUpdate() {
  // Calls nest: painting and refresh stay off until every beginUpdate has had its endUpdate.
  ++updating_;
  setUpdatesEnabled(false);
}

void ReportView::endUpdate() {
  // An unmatched endUpdate is ignored, so the counter never goes below zero.
  if (updating_ == 0) return;
  if (--updating_ == 0) {
    setUpdatesEnabled(true);
    refresh();
  }
}

void ReportView::refresh() {
  if (updating_ > 0) return;
  // Where the focus was, to find it again.
  const Line line = currentLine();
  const QString key = currentGroupKey();
  const int row = line == Line::Item ? currentRow() : -1;

  // The focus was read above because clear() destroys every item and the current index with it.
  model_->clear();
  // With no layout the view stays empty; with a layout but no open table only the column titles
  // appear.
  if (current_ < 0) return;
  const ReportLayout& layout = layouts_[std::size_t(current_)];
  QStringList titles;
  for (const ReportColumn& c : layout.columns) titles << c.title;
  model_->setHorizontalHeaderLabels(titles);
  if (!table_ || !table_->active()) return;

  // Unknown field names give index -1, which is kept and yields empty text below rather than an
  // error.
  const int groupField = table_->fieldIndex(layout.groupField);
  std::vector<int> fields;
  for (const ReportColumn& c : layout.columns) fields.push_back(table_->fieldIndex(c.field));
  // The group's name stands in the first column without totals.
  int labelColumn = 0;
  // Example: with columns A (total), B, C (total) the key goes in column 1. If every column has
  // totals, labelColumn stays 0 and the key replaces that column's sum.
  for (std::size_t c = 0; c < layout.columns.size(); ++c)
    if (!layout.columns[c].total) {
      labelColumn = int(c);
      break;
    }

  // std::map orders the groups by QString's operator<, by UTF-16 code units, so lower-case keys
  // sort after all upper-case ones. Without a group field every row falls under one empty key.
  std::map<QString, std::vector<int>> groups;
  const int rows = table_->recordCount();
  for (int r = 0; r < rows; ++r) {
    const QString k =
        groupField >= 0 ? QString::fromStdString(table_->textAt(r, groupField)) : QString();
    groups[k].push_back(r);
  }

  for (const auto& [groupKey, members] : groups) {
    std::vector<double> sums(fields.size(), 0.0);
    QList<QList<QStandardItem*>> children;
    for (int r : members) {
      QList<QStandardItem*> cells;
      for (std::size_t c = 0; c < fields.size(); ++c) {
        const QString text =
            fields[c] >= 0 ? QString::fromStdString(table_->textAt(r, fields[c])) : QString();
        if (layout.columns[c].total) sums[c] += text.toDouble();
        QStandardItem* item = cellItem(text);
        if (layout.columns[c].total) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cells << item;
      }
      // A layout with no columns still gets one empty cell, because the line's data roles live on
      // column 0.
      if (cells.isEmpty()) cells << cellItem({});
      cells[0]->setData(r, kRowRole);
      cells[0]->setData(int(Line::Item), kKindRole);
      cells[0]->setData(groupKey, kKeyRole);
      children << cells;
    }
    QList<QStandardItem*> heading;
    for (std::size_t c = 0; c < std::max<std::size_t>(fields.size(), 1); ++c) {
      QString text;
      if (c < fields.size() && layout.columns[c].total) text = sumText(sums[c]);
      if (int(c) == labelColumn) text = groupKey;
      QStandardItem* item = cellItem(text);
      QFont bold = font();
      bold.setBold(true);
      item->setFont(bold);
      if (c < fields.size() && layout.columns[c].total)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      heading << item;
    }
    // members is never empty, as each map entry was made by a push_back; the heading carries its
    // group's first row in table order.
    heading[0]->setData(members.front(), kRowRole);
    heading[0]->setData(int(Line::Group), kKindRole);
    heading[0]->setData(groupKey, kKeyRole);
    for (const auto& cells : children) heading[0]->appendRow(cells);
    model_->appendRow(heading);
  }
  // Every group is opened on each refresh, so a group the user closed is open again.
  expandAll();
  for (int c = 0; c < model_->columnCount(); ++c) resizeColumnToContents(c);

  // Focus comes back by row number, not by record, so after rows are added or removed the same
  // number may name another record. An item whose row is gone falls back to its group heading; if
  // that is gone too, no line is focused.
  if (line == Line::Item && focusRow(row)) return;
  if (line != Line::None && focusGroup(key)) return;
}

QStandardItem* ReportView::lineItem(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  // Any column of a line maps to its column-0 item, where the roles are stored.
  return model_->itemFromIndex(index.siblingAtColumn(0));
}

ReportView::Line ReportView::currentLine() const {
  const QStandardItem* item = lineItem(currentIndex());
  if (!item) return Line::None;
  return static_cast<Line>(item->data(kKindRole).toInt());
}

int ReportView::currentRow() const {
  const QStandardItem* item = lineItem(currentIndex());
  return item ? item->data(kRowRole).toInt() : -1;
}

QString ReportView::currentGroupKey() const {
  const QStandardItem* item = lineItem(currentIndex());
  return item ? item->data(kKeyRole).toString() : QString();
}

std::vector<int> ReportView::rowsOfGroup(const QStandardItem* group) const {
  std::vector<int> rows;
  // Rows come out in the order the items were appended, which is ascending table order within the
  // group.
  for (int i = 0; i < group->rowCount(); ++i) rows.push_back(group->child(i)->data(kRowRole).toInt());
  return rows;
}

std::vector<int> ReportView::currentGroupRows() const {
  QStandardItem* item = lineItem(currentIndex());
  if (!item) return {};
  // An item line is replaced by its heading; a heading is used as it is.
  if (static_cast<Line>(item->data(kKindRole).toInt()) == Line::Item) item = item->parent();
  return item ? rowsOfGroup(item) : std::vector<int>{};
}

bool ReportView::focusRow(int row) {
  for (int g = 0; g < model_->rowCount(); ++g) {
    QStandardItem* group = model_->item(g);
    // Linear search over every item line; the first match wins.
    for (int i = 0; i < group->rowCount(); ++i) {
      if (group->child(i)->data(kRowRole).toInt() == row) {
        // A line inside a closed group would be focused out of sight.
        expand(group->index());
        setCurrentIndex(group->child(i)->index());
        scrollTo(currentIndex());
        return true;
      }
    }
  }
  return false;
}

bool ReportView::focusGroup(const QString& key) {
  for (int g = 0; g < model_->rowCount(); ++g) {
    // Only headings are searched, and the group is focused without being expanded.
    if (model_->item(g)->data(kKeyRole).toString() == key) {
      setCurrentIndex(model_->item(g)->index());
      scrollTo(currentIndex());
      return true;
    }
  }
  return false;
}

void ReportView::clearFocusedLine() {
  // Both are cleared because clearing the selection alone leaves the current index and its focus
  // frame in place.
  selectionModel()->clear();
  setCurrentIndex(QModelIndex());
}

QString ReportView::groupKeyOf(int row) const {
  // Reads the table now, not the model, so after a change to the table it can name a group that
  // the view shows only after the next refresh.
  if (current_ < 0 || !table_ || !table_->active()) return {};
  const int field = table_->fieldIndex(layouts_[std::size_t(current_)].groupField);
  return field >= 0 ? QString::fromStdString(table_->textAt(row, field)) : QString();
}

QString ReportView::fieldText(int row, const std::string& field) const {
  if (!table_ || !table_->active()) return {};
  const int f = table_->fieldIndex(field);
  // An unknown field throws dbase::DbError naming the table and the field, whereas no open table
  // just yields empty text.
  if (f < 0) throw dbase::DbError("La tabla «" + table_->tableName() + "» no tiene el campo «" +
                                  field + "»");
  return QString::fromStdString(table_->textAt(row, f));
}

std::vector<int> ReportView::selectedRows() const {
  // The set drops duplicates, such as a heading selected together with one of its items, and sorts
  // the rows into table order.
  std::set<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows(0)) {
    const QStandardItem* item = lineItem(index);
    if (!item) continue;
    if (static_cast<Line>(item->data(kKindRole).toInt()) == Line::Group) {
      for (int r : rowsOfGroup(item)) rows.insert(r);
    } else {
      rows.insert(item->data(kRowRole).toInt());
    }
  }
  return {rows.begin(), rows.end()};
}

void ReportView::enumerateSelected(const std::function<void(dbase::Table&)>& handler) {
  if (!table_ || !table_->active()) return;
  // The row list is taken once before the walk, from the view as last refreshed.
  for (int r : selectedRows()) {
    table_->moveToRow(r);
    handler(*table_);
  }
}

// Counts headings only, that is the top-level rows.
int ReportView::groupCount() const { return model_->rowCount(); }

void ReportView::keyReleaseEvent(QKeyEvent* event) {
  // The base handler runs first so that listeners see the new current line and selection.
  QTreeView::keyReleaseEvent(event);
  emit keyReleased(event->key());
}

void ReportView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeView::mouseReleaseEvent(event);
  emit mouseReleased();
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  emit lineDoubleClicked();
}

void ReportView::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // The window coming back (after a dialog, from another window) is not the
  // user entering the view.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) emit entered();
}

LayoutSelector::LayoutSelector(QWidget* parent) : QComboBox(parent) {
  // activated fires only on the user's choice, not on setCurrentIndex, so syncing from the view
  // does not call back into it.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (view_) guarded([&] { view_->setCurrentLayout(index); });
  });
}

void LayoutSelector::setView(ReportView* view) {
  // Connections from the previous view are dropped so that it no longer drives this box; view_ is
  // a QPointer and becomes null if the view is destroyed.
  if (view_) disconnect(view_, nullptr, this, nullptr);
  view_ = view;
  clear();
  if (!view_) return;
  addItems(view_->layoutNames());
  setCurrentIndex(view_->currentLayout());
  connect(view_, &ReportView::layoutChanged, this, [this](int index) {
    const QStringList names = view_->layoutNames();
    QStringList mine;
    for (int i = 0; i < count(); ++i) mine << itemText(i);
    // The list is rebuilt only when the names differ, so a plain layout switch leaves the items
    // untouched.
    if (mine != names) {
      clear();
      addItems(names);
    }
    // An index of -1, with no layouts, leaves the box with no current item.
    if (index != currentIndex()) setCurrentIndex(index);
  });
}

}  // namespace tarvel::ui
