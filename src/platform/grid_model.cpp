/*
 * Adapts a dbase::Table to Qt's table model: each GridColumn names a field, resolveFields maps the
 * columns to field indexes, and data reads cells only when a view asks, through text. The model is
 * the table's observer, so the engine's calls drive either a full resync or narrower dataChanged
 * signals. rows_ and current_ cache the row count and cursor row the view last saw, so insert and
 * remove notices come from the difference. Edits go from setData to writeCell, which turns engine
 * value errors into messages that name the column.
 */
#include "platform/grid_model.hpp"

#include "platform/application.hpp"
#include "platform/dialogs.hpp"
#include "platform/look.hpp"
#include "text/text.hpp"

namespace tarvel::ui {

using dbase::FieldType;
using dbase::Table;

// Every "~" becomes a line break, so "a~b~c" yields three lines; nothing else in the title
// changes.
QString titleLines(const QString& title) {
  QString out = title;
  out.replace(QLatin1Char('~'), QLatin1Char('\n'));
  return out;
}

// Only the first character decides, in either case: "yes" and "T" are true, while "Si" and an
// empty text are false.
bool isTrueText(const std::string& text) {
  if (text.empty()) return false;
  const char c = text.front();
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// The text goes to text::firstUnrepresentable as UTF-8 (toStdString), and the offending code point
// comes back as a one-character string.
QString firstOutsideWindows1252(const QString& text) {
  const auto bad = text::firstUnrepresentable(text.toStdString());
  if (!bad) return {};
  const char32_t c = *bad;
  return QString::fromUcs4(&c, 1);
}

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent),
      background_(kGridBackground),
      alternate_(kGridAlternate),
      titleColour_(kGridTitle) {}

// Detaching here stops the engine from calling back into a destroyed model.
GridModel::~GridModel() {
  if (table_) table_->removeObserver(this);
}

// The whole switch happens inside one reset, so views drop every cached index. The old table stops
// notifying, fields are resolved against the new one, and the row count and cursor are read fresh:
// 0 rows and -1 when the table is null, closed or has its controls disabled.
void GridModel::setTable(Table* table) {
  beginResetModel();
  if (table_) table_->removeObserver(this);
  table_ = table;
  if (table_) table_->addObserver(this);
  resolveFields();
  rows_ = countRows();
  current_ = readable() ? table_->rowIndex() : -1;
  endResetModel();
}

// The reset rebuilds fields_ so that its size again matches columns_, which fieldIndex relies on.
void GridModel::setColumns(std::vector<GridColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  resolveFields();
  endResetModel();
}

// Names are compared byte by byte, ignoring ASCII case, so "Nombre" matches a column for "NOMBRE".
// When several columns show the same field, the first one wins.
int GridModel::columnOf(const std::string& field) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const std::string& name = columns_[i].field;
    if (name.size() == field.size() &&
        std::equal(name.begin(), name.end(), field.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return int(i);
  }
  return -1;
}

int GridModel::fieldIndex(int column) const {
  // Also returns -1 for columns that resolveFields left unresolved.
  if (column < 0 || std::size_t(column) >= fields_.size()) return -1;
  return fields_[std::size_t(column)];
}

QString GridModel::columnName(int c) const {
  // Whitespace is collapsed, each "~" becomes a space, and the result is collapsed again, so "Num.
  // de ~ grupos" becomes "Num. de grupos".
  return column(c).title.simplified().replace(QLatin1Char('~'), QLatin1Char(' ')).simplified();
}

// Builds the column reference used in every refusal message. The place name is added only when the
// placeName callback is set and returns non-empty text.
std::string GridModel::where(int column) const {
  std::string out = "la columna «" + columnName(column).toStdString() + "»";
  const QString place = placeName ? placeName() : QString();
  if (!place.isEmpty()) out += " de «" + place.toStdString() + "»";
  return out;
}

void GridModel::setRowColours(const QColor& background, const QColor& alternate) {
  background_ = background;
  alternate_ = alternate;
  // Marks every cell so the new alternating colours get painted; skipped when there are no rows.
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

// The single gate for every table read: a null, inactive or control-disabled table makes the grid
// show nothing.
bool GridModel::readable() const {
  return table_ && table_->active() && !table_->controlsDisabled();
}

int GridModel::countRows() const {
  if (!readable()) return 0;
  // A row being inserted is not in the table's count yet, but the grid shows it.
  return table_->recordCount() + (table_->state() == Table::State::Insert ? 1 : 0);
}

void GridModel::resolveFields() {
  // Every entry starts at -1, so with a closed table no column has a field and data returns empty
  // cells.
  fields_.assign(columns_.size(), -1);
  if (!table_ || !table_->active()) return;
  for (std::size_t i = 0; i < columns_.size(); ++i)
    fields_[i] = table_->fieldIndex(columns_[i].field);
}

void GridModel::resync() {
  // A closed table leaves the grid empty; a reopened one may have other fields.
  resolveFields();
  // Emits insert or remove notices for the difference from the cached rows_; for example, 10 rows
  // becoming 12 inserts rows 10 and 11. The cache changes between begin and end, as Qt's row
  // notices require.
  const int rows = countRows();
  if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  // Rows that remain may also hold other values now, so every cell and every title is marked
  // changed.
  if (rows_ > 0 && columnCount() > 0)
    emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  // Views are told the cursor row even when it has not moved.
  const int row = readable() ? table_->rowIndex() : -1;
  current_ = row;
  emit tableRowChanged(row);
}

int GridModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has children.
  return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QString GridModel::text(int row, int column) const {
  const int field = fieldIndex(column);
  if (field < 0) return {};
  // Only reads that reach the table are counted; a column without a field adds nothing.
  ++reads_;
  // textAt shows the edit buffer on the row being edited or inserted.
  return QString::fromStdString(table_->textAt(row, field));
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  const int row = index.row();
  const int col = index.column();
  const GridColumn& column = columns_[std::size_t(col)];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // Check-box columns show no text; their value travels through CheckStateRole instead.
      if (column.checkBox || !readable()) return {};
      try {
        return text(row, col);
      } catch (const std::exception&) {
        return {};  // a row that went away under the grid; the next sync redraws
      }
    case Qt::CheckStateRole:
      if (!column.checkBox || !readable()) return {};
      try {
        // The field's text is read as a logical value by its first character.
        return isTrueText(text(row, col).toStdString()) ? Qt::Checked : Qt::Unchecked;
      } catch (const std::exception&) {
        return {};
      }
    case Qt::TextAlignmentRole: {
      const int field = fieldIndex(col);
      if (field >= 0) {
        const FieldType type = table_->fieldDef(field).type;
        // Only SmallInt and Float fields are right-aligned; every other type, and a column without
        // a field, aligns left.
        if (type == FieldType::SmallInt || type == FieldType::Float)
          return int(Qt::AlignRight | Qt::AlignVCenter);
      }
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
      // Even rows take background_ and odd rows alternate_, so row 3 gets alternate_. The callback
      // may then override both colours, but only while the table is readable.
      CellColours colours{row % 2 == 0 ? background_ : alternate_, QColor(Qt::black)};
      if (onCellColours && readable()) onCellColours(row, col, colours);
      return role == Qt::BackgroundRole ? colours.background : colours.text;
    }
    default:
      return {};
  }
}

void GridModel::writeCell(int row, int column, const QVariant& value, bool asCheck) {
  const int field = fieldIndex(column);
  if (field < 0) return;
  // The cursor is moved to the edited row, and a table in Browse state enters edit mode; a table
  // already editing or inserting is written as it stands.
  if (table_->rowIndex() != row) table_->moveToRow(row);
  if (table_->state() == Table::State::Browse) table_->edit();
  dbase::Field f = table_->field(field);
  if (asCheck) {
    // Only Qt::Checked stores true; any other check state writes false.
    f.setBoolean(value.toInt() == Qt::Checked);
    return;
  }
  const QString text = value.toString();
  // The engine would store such a character as "?" without a word.
  const QString bad = firstOutsideWindows1252(text);
  // The value is refused before the column's check or the engine sees it, so the message names
  // both the character and the column.
  if (!bad.isEmpty())
    throw dbase::DbError("El carácter «" + bad.toStdString() + "» no se puede guardar en " +
                         where(column));
  // A column's checker refuses by throwing, and it runs before the field is written, so a refused
  // value never reaches the field.
  if (columns_[std::size_t(column)].check) columns_[std::size_t(column)].check(text);
  // The engine names the table and the field; the user knows the column.
  try {
    f.setString(text.toStdString());
  } catch (const dbase::ValueError& e) {
    // Only the two known reasons are reworded; any other reason is rethrown unchanged below.
    switch (e.reason()) {
      case dbase::ValueError::Reason::NotANumber:
        throw dbase::DbError("«" + e.value() + "» no es un número válido para " + where(column));
      case dbase::ValueError::Reason::DoesNotFit:
        throw dbase::DbError("El valor «" + e.value() + "» no cabe en " + where(column));
    }
    throw;
  }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || !readable()) return false;
  const GridColumn& column = columns_[std::size_t(index.column())];
  if (column.readOnly) return false;
  const bool asCheck = role == Qt::CheckStateRole;
  // The role must fit the column kind: CheckStateRole only on check-box columns, EditRole only on
  // the others.
  if (asCheck != column.checkBox || (!asCheck && role != Qt::EditRole)) return false;
  refused_ = false;
  // Committing unchanged text is accepted without a write, so the table is not put into edit mode
  // for nothing.
  if (!asCheck && value.toString() == data(index, Qt::EditRole).toString()) return true;
  try {
    writeCell(index.row(), index.column(), value, asCheck);
  } catch (...) {
    refused_ = true;
    refusedText_ = value.toString();
    // Behind the message, the cell shows what was typed.
    emit valueRefused();
    // Over the grid's own window, whatever window set off the commit (the
    // bar's buttons): closed, the message gives the keys back to it.
    const auto* view = qobject_cast<QWidget*>(QObject::parent());
    // The owner object stays in scope while showCurrentError runs. It is given the grid's
    // top-level window, or null when the model's parent is not a widget.
    const DialogOwner owner(view ? view->window() : nullptr);
    showCurrentError();
    return false;
  }
  // Only the edited cell is repainted here.
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const GridColumn& column = columns_[std::size_t(index.column())];
  // A writable check-box column is user-checkable but never editable as text; a read-only column
  // of either kind is only enabled and selectable.
  if (column.checkBox) {
    if (!column.readOnly) f |= Qt::ItemIsUserCheckable;
  } else if (!column.readOnly) {
    f |= Qt::ItemIsEditable;
  }
  return f;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal sections within the column count get any header data.
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const GridColumn& column = columns_[std::size_t(section)];
  switch (role) {
    case Qt::DisplayRole:
      return titleLines(column.title);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
      TitleColours colours{titleColour_, QColor(Qt::black)};
      if (onTitleColours && readable()) onTitleColours(section, colours);
      return role == Qt::BackgroundRole ? colours.background : colours.text;
    }
    default:
      return {};
  }
}

// A reload and a state change (entering Insert adds a row in countRows) both need a full resync.
void GridModel::dataSetChanged(Table&) { resync(); }

void GridModel::stateChanged(Table&) { resync(); }

// Repaints only the row the cursor left and the row it reached, each only when it lies inside the
// cached count; a move from row 4 to row 7 repaints just those two.
void GridModel::cursorMoved(Table&) {
  if (!readable()) return;
  const int row = table_->rowIndex();
  const int old = current_;
  current_ = row;
  const int last = columnCount() - 1;
  if (last >= 0) {
    if (old >= 0 && old < rows_) emit dataChanged(index(old, 0), index(old, last));
    if (row >= 0 && row < rows_) emit dataChanged(index(row, 0), index(row, last));
  }
  emit tableRowChanged(row);
}

// Only the cursor row is refreshed, and only in the columns showing the changed field; several
// columns may show the same field.
void GridModel::fieldChanged(Table&, int field) {
  if (!readable()) return;
  const int row = table_->rowIndex();
  if (row < 0 || row >= rows_) return;
  for (std::size_t c = 0; c < fields_.size(); ++c)
    if (fields_[c] == field) emit dataChanged(index(row, int(c)), index(row, int(c)));
}

}  // namespace tarvel::ui
