#include "platform/data_grid.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "platform/application.hpp"
#include "platform/dialogs.hpp"
#include "platform/grid_header.hpp"
#include "platform/look.hpp"

namespace tarvel::ui {

using dbase::Table;

namespace {

// Cells: the row colours, a light mark on the current row, check boxes
// centred, text editors no longer than the field.
class GridDelegate : public QStyledItemDelegate {
 public:
  GridDelegate(DataGrid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const auto* model = grid_->gridModel();
    const bool currentRow = index.row() == model->currentRow();
    QColor background = opt.backgroundBrush.color();
    if (currentRow && !(opt.state & QStyle::State_Selected)) {
      // A light blue wash shows the row the cursor is on.
      background = QColor::fromRgbF(background.redF() * 0.78f + 0.22f * 0.75f,
                                    background.greenF() * 0.78f + 0.22f * 0.85f,
                                    background.blueF() * 0.78f + 0.22f * 1.0f);
      opt.backgroundBrush = background;
    }
    if (!model->column(index.column()).checkBox) {
      QStyledItemDelegate::paint(p, opt, index);
    } else {
      p->fillRect(opt.rect, (opt.state & QStyle::State_Selected)
                                ? opt.palette.brush(QPalette::Highlight)
                                : QBrush(background));
      QStyleOptionViewItem box = opt;
      const int size = std::min(opt.rect.height() - 4, 13);
      box.rect = QRect(opt.rect.center().x() - size / 2, opt.rect.center().y() - size / 2,
                       size, size);
      box.state = (opt.state & QStyle::State_Enabled) | QStyle::State_Enabled;
      box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                          : QStyle::State_Off;
      const QWidget* widget = option.widget;
      QStyle* style = widget ? widget->style() : QApplication::style();
      style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, p, widget);
    }
    // Fine grid lines in the colour of the titles.
    p->save();
    p->setPen(kGridTitle.darker(115));
    p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
    p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
    p->restore();
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    const GridColumn& column = grid_->gridModel()->column(index.column());
    if (column.editor) return column.editor(parent);
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    const auto* model = grid_->gridModel();
    const int field = model->fieldIndex(index.column());
    if (field >= 0 && model->table()) {
      const dbase::FieldDef& def = model->table()->fieldDef(field);
      if (def.type == dbase::FieldType::String && def.size > 0) editor->setMaxLength(def.size);
      if (def.type == dbase::FieldType::SmallInt || def.type == dbase::FieldType::Float)
        editor->setAlignment(Qt::AlignRight);
    }
    return editor;
  }

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    const auto* gm = grid_->gridModel();
    if (!gm->column(index.column()).checkBox)
      return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
      // Only where the press was made too: a release after a press the grid
      // kept from moving (a refused value waits) changes nothing.
      auto* me = static_cast<QMouseEvent*>(event);
      toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint()) &&
               grid_->pressedCell() == index;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      return true;  // no editor, and not a second toggle
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      toggle = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (!toggle) return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  }

 private:
  DataGrid* grid_;
};

}  // namespace

// The fixed leading columns: a second view laid over the left edge of the
// grid, on the same model and selection, scrolling up and down with it.
class FixedColumnsView : public QTableView {
 public:
  explicit FixedColumnsView(DataGrid* grid) : QTableView(grid), grid_(grid) {
    setHorizontalHeader(header_ = new GridHeader(this));
    header_->setEdgeLine(true);
    verticalHeader()->hide();
    setFrameStyle(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(ScrollPerPixel);
    setShowGrid(false);
    setItemDelegate(new GridDelegate(grid, this));
  }
  GridHeader* header() const { return header_; }
  bool startEdit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    return QTableView::edit(index, trigger, event);
  }
  void dropEditor(QWidget* editor) {
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QTableView::paintEvent(event);
    QPainter p(viewport());
    p.setPen(QPen(kEdgeColour, 2));
    const int x = viewport()->width() - 1;
    p.drawLine(x, 0, x, viewport()->height());
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    grid_->showPopupMenu(event->globalPos());
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Keys left over by this view's own editor stay here, but a move takes
    // the typed value along or stays; other keys are the grid's.
    if (state() != EditingState) {
      grid_->keyPressEvent(event);
      return;
    }
    if (DataGrid::isRowMove(event) && !grid_->editorValueTaken()) return;
    if (event->key() == Qt::Key_Down && grid_->appendRow()) return;
    QTableView::keyPressEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (grid_->holdsRefusedValue()) {
      grid_->pressedCell_ = QModelIndex();
      return;
    }
    if (!grid_->hasFocus()) grid_->setFocus(Qt::MouseFocusReason);
    grid_->notePress(this, event->position().toPoint());
    QTableView::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QTableView::mouseReleaseEvent(event);
    grid_->noteRelease(this, event->position().toPoint());
  }
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    if (grid_->keepsRefusedEditor(this, editor, hint)) return;
    const bool stillHere = indexWidget(currentIndex()) == editor;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    grid_->setFocus(Qt::OtherFocusReason);
    if (stillHere) grid_->moveAfterEditor(hint);
  }

 private:
  DataGrid* grid_;
  GridHeader* header_ = nullptr;
};

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), model_(new GridModel(this)), header_(new GridHeader(this)) {
  // Scrolling and editing overrides consult the fixed view, which is made
  // after the model is set.
  setHorizontalHeader(header_);
  setModel(model_);
  setItemDelegate(new GridDelegate(this, this));
  setSelectionMode(SingleSelection);
  setSelectionBehavior(SelectItems);
  setHorizontalScrollMode(ScrollPerPixel);
  setVerticalScrollMode(ScrollPerItem);
  setShowGrid(false);
  setWordWrap(false);
  // A value wider than its cell is cut at the cell's edge, not shortened
  // with an ellipsis: a code of four capitals in a column of five characters
  // then shows whole instead of as "GO…".
  setTextElideMode(Qt::ElideNone);
  setCornerButtonEnabled(false);
  // A click on the current cell opens its editor here (noteRelease), not
  // through the view's own delayed start, which drops the keys typed while
  // it waits for a double click.
  setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
  setTabKeyNavigation(true);
  verticalHeader()->hide();
  // Fixed row heights: the view never asks the model about rows it does not show.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, kGridBackground);
  pal.setColor(QPalette::Highlight, QColor(38, 98, 196));
  pal.setColor(QPalette::HighlightedText, Qt::white);
  setPalette(pal);

  fixedView_ = new FixedColumnsView(this);
  fixedView_->setModel(model_);
  fixedView_->setSelectionModel(selectionModel());
  fixedView_->setEditTriggers(editTriggers());
  fixedView_->setTextElideMode(Qt::ElideNone);
  fixedView_->setPalette(pal);
  viewport()->stackUnder(fixedView_);

  model_->placeName = [this] { return placeName(); };
  connect(model_, &GridModel::tableRowChanged, this, &DataGrid::onTableRowChanged);
  connect(model_, &GridModel::valueRefused, this, [this] {
    if (QWidget* editor = openEditor()) putBackRefused(editor);
  });
  connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::applyColumns);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, fixedView_->verticalScrollBar(),
          &QScrollBar::setValue);
  connect(fixedView_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
          &QScrollBar::setValue);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, header_->viewport(),
          qOverload<>(&QWidget::update));
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &DataGrid::snapSideways);
  connect(header_, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
    if (logical < fixed_) fixedView_->setColumnWidth(logical, size);
    updateFixedView();
  });
  connect(fixedView_->header(), &QHeaderView::sectionResized, this,
          [this](int logical, int, int size) {
            if (logical < fixed_ && columnWidth(logical) != size) setColumnWidth(logical, size);
          });
  auto clicked = [this](int column) {
    if (column >= 0 && column < model_->columnCount())
      emit titleButtonClicked(column, QString::fromStdString(model_->column(column).field));
  };
  connect(header_, &GridHeader::titleClicked, this, clicked);
  connect(fixedView_->header(), &GridHeader::titleClicked, this, clicked);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (ownsWidget(now) && !ownsWidget(old)) emit entered();
  });
  applyColumns();
}

DataGrid::~DataGrid() {
  // The model stops observing the table before the views go.
  model_->setTable(nullptr);
}

bool DataGrid::ownsWidget(QWidget* widget) const {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (w == this) return true;
  return false;
}

QTableView* DataGrid::fixedView() const { return fixedView_; }

QString DataGrid::placeName() const {
  if (!place_.isEmpty()) return place_;
  return window() != this ? window()->windowTitle() : QString();
}

void DataGrid::setTable(Table* table) {
  model_->setTable(table);
  lastRow_ = -1;
  onTableRowChanged(model_->currentRow());
}

void DataGrid::setColumns(std::vector<GridColumn> columns) {
  model_->setColumns(std::move(columns));
  onTableRowChanged(model_->currentRow());
}

void DataGrid::applyColumns() {
  const int lines = [&] {
    if (titleLines_ > 0) return titleLines_;
    int n = 1;
    for (const GridColumn& c : model_->columns()) n = std::max(n, int(c.title.count('~')) + 1);
    return n;
  }();
  header_->setTitleLines(lines);
  fixedView_->header()->setTitleLines(lines);
  for (int c = 0; c < model_->columnCount(); ++c) {
    const bool hidden = model_->column(c).hidden;
    QTableView::setColumnHidden(c, hidden);
    fixedView_->setColumnHidden(c, hidden || c >= fixed_);
  }
  applyWidths();
}

void DataGrid::applyWidths() {
  const QFontMetrics fm(font());
  const int charWidth = std::max(fm.horizontalAdvance(QLatin1Char('0')), fm.averageCharWidth());
  // A column is never narrower than its title: widths in characters were
  // measured with other fonts, and a title cut at its edges reads wrong.
  const QFontMetrics titles(header_->font());
  for (int c = 0; c < model_->columnCount(); ++c) {
    int w = model_->column(c).width * charWidth + 8;
    for (const QString& line : model_->column(c).title.split(QLatin1Char('~')))
      w = std::max(w, titles.horizontalAdvance(line) + GridHeader::kTitleMargins);
    setColumnWidth(c, w);
    fixedView_->setColumnWidth(c, w);
  }
  const int rowHeight = fm.height() + 6;
  verticalHeader()->setDefaultSectionSize(rowHeight);
  verticalHeader()->setMinimumSectionSize(rowHeight);
  fixedView_->verticalHeader()->setDefaultSectionSize(rowHeight);
  fixedView_->verticalHeader()->setMinimumSectionSize(rowHeight);
  fixedView_->setFont(font());
  fixedView_->header()->setFont(header_->font());
  header_->updateGeometry();
  updateGeometries();
  updateFixedView();
}

void DataGrid::setColumnHidden(const std::string& field, bool hidden) {
  const int c = columnOf(field);
  if (c < 0) return;
  QTableView::setColumnHidden(c, hidden);
  fixedView_->setColumnHidden(c, hidden || c >= fixed_);
  updateFixedView();
}

void DataGrid::setFixedColumns(int count) {
  fixed_ = std::max(0, count);
  applyColumns();
}

void DataGrid::setTitleLines(int lines) {
  titleLines_ = lines;
  applyColumns();
}

void DataGrid::setTitleAlignment(Qt::Alignment alignment) {
  header_->setTitleAlignment(alignment);
  fixedView_->header()->setTitleAlignment(alignment);
}

void DataGrid::setRowColours(const QColor& background, const QColor& alternate) {
  model_->setRowColours(background, alternate);
}

void DataGrid::setTitleColour(const QColor& colour) {
  model_->setTitleColour(colour);
  refreshTitles();
}

void DataGrid::setCellColours(std::function<void(int, int, CellColours&)> callback) {
  model_->onCellColours = std::move(callback);
  viewport()->update();
  fixedView_->viewport()->update();
}

void DataGrid::setTitleColours(std::function<void(int, TitleColours&)> callback) {
  model_->onTitleColours = std::move(callback);
  refreshTitles();
}

void DataGrid::refreshTitles() {
  header_->viewport()->update();
  fixedView_->header()->viewport()->update();
}

void DataGrid::setPopupMenu(QMenu* menu) {
  if (menu_)
    for (QAction* a : menu_->actions()) removeAction(a);
  menu_ = menu;
  if (menu_) addActions(menu_->actions());
}

void DataGrid::showPopupMenu(const QPoint& globalPos) {
  if (menu_) menu_->popup(globalPos);
}

void DataGrid::setAllowEdit(bool allow) {
  allowEdit_ = allow;
  const EditTriggers triggers =
      allow ? EditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed)
            : EditTriggers(NoEditTriggers);
  setEditTriggers(triggers);
  fixedView_->setEditTriggers(triggers);
}

// --- Cursor and current row -------------------------------------------------

int DataGrid::firstVisibleColumn() const {
  for (int c = 0; c < model_->columnCount(); ++c)
    if (!isColumnHidden(c)) return c;
  return -1;
}

int DataGrid::currentColumnOr(int fallback) const {
  const QModelIndex cur = currentIndex();
  if (cur.isValid() && !isColumnHidden(cur.column())) return cur.column();
  return fallback;
}

void DataGrid::noteRow(int row) {
  if (row == lastRow_) return;
  lastRow_ = row;
  emit rowChanged(row);
}

void DataGrid::onTableRowChanged(int row) {
  if (moving_) return;
  syncing_ = true;
  const int column = currentColumnOr(firstVisibleColumn());
  if (row >= 0 && row < model_->rowCount() && column >= 0) {
    const QModelIndex target = model_->index(row, column);
    if (currentIndex() != target)
      selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    scrollTo(target);
  } else if (row < 0) {
    selectionModel()->clear();
  }
  syncing_ = false;
  viewport()->update();
  fixedView_->viewport()->update();
  noteRow(row);
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  Table* t = table();
  if (syncing_ || !current.isValid() || !t || !t->active() || t->controlsDisabled()) return;
  if (current.row() == t->rowIndex()) {
    noteRow(current.row());
    return;
  }
  moving_ = true;
  guarded([&] { t->moveToRow(current.row()); });
  moving_ = false;
  // The cursor may have ended elsewhere (a refused post keeps it on its row,
  // a post may reorder the rows): the grid shows where it really is.
  onTableRowChanged(t->active() ? t->rowIndex() : -1);
}

// --- Keys, editing, menu ----------------------------------------------------

void DataGrid::moveToNextCell() {
  const QModelIndex cur = currentIndex();
  if (!cur.isValid()) return;
  for (int c = cur.column() + 1; c < model_->columnCount(); ++c) {
    if (!isColumnHidden(c)) {
      setCurrentIndex(model_->index(cur.row(), c));
      return;
    }
  }
  const int first = firstVisibleColumn();
  if (cur.row() + 1 < model_->rowCount() && first >= 0) {
    showFromStart();
    setCurrentIndex(model_->index(cur.row() + 1, first));
  }
}

void DataGrid::moveToAdjacentCell(bool forward) {
  const QModelIndex next = moveCursor(forward ? MoveNext : MovePrevious, Qt::NoModifier);
  if (next.isValid() && next != currentIndex()) setCurrentIndex(next);
}

void DataGrid::moveAfterEditor(QAbstractItemDelegate::EndEditHint hint) {
  switch (hint) {
    case QAbstractItemDelegate::SubmitModelCache: moveToNextCell(); break;
    case QAbstractItemDelegate::EditNextItem: moveToAdjacentCell(true); break;
    case QAbstractItemDelegate::EditPreviousItem: moveToAdjacentCell(false); break;
    default: break;
  }
}

void DataGrid::showFromStart() { horizontalScrollBar()->setValue(0); }

void DataGrid::insertRow() {
  Table* t = table();
  if (!t || !t->active()) return;
  guarded([&] { t->insert(); });
}

bool DataGrid::appendRow() {
  Table* t = table();
  if (!allowInsert_ || !t || !t->active() || t->controlsDisabled()) return false;
  const int rows = model_->rowCount();
  const QModelIndex cur = currentIndex();
  if (rows > 0 && (!cur.isValid() || cur.row() != rows - 1)) return false;
  if (!editorValueTaken()) return true;
  if (QWidget* editor = openEditor()) {
    if (fixedView_->indexWidget(fixedView_->currentIndex()) == editor)
      fixedView_->dropEditor(editor);
    else
      QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    setFocus(Qt::OtherFocusReason);
  }
  // A new line in which nothing was typed is not followed by another.
  if (t->state() == Table::State::Insert && !t->modified()) return true;
  guarded([&] { t->append(); });
  return true;
}

void DataGrid::deleteRow() {
  Table* t = table();
  if (!t || !t->active()) return;
  if (t->isEmpty() && t->state() != Table::State::Insert) return;
  if (dialogs().messageBox(QStringLiteral("Borrar registro?"), Buttons::OkCancel,
                           Icon::Question) != Answer::Ok)
    return;
  guarded([&] {
    if (t->state() == Table::State::Insert)
      t->cancel();  // the new row was never written
    else
      t->remove();
  });
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Insert:
      if (mods == Qt::NoModifier && allowInsert_) {
        insertRow();
        return;
      }
      break;
    case Qt::Key_Delete:
      if (mods == Qt::ControlModifier && allowDelete_) {
        deleteRow();
        return;
      }
      break;
    case Qt::Key_Down:
      if (mods == Qt::NoModifier && appendRow()) return;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (state() != EditingState) {
        moveToNextCell();
        return;
      }
      break;
    case Qt::Key_Escape:
      if (state() != EditingState && table() && table()->active() &&
          table()->state() != Table::State::Browse) {
        guarded([&] { table()->cancel(); });
        return;
      }
      break;
    default:
      break;
  }
  QTableView::keyPressEvent(event);
}

void DataGrid::mousePressEvent(QMouseEvent* event) {
  // The focus left the editor of a refused value for this click, and the
  // editor took it back: the click moves nothing.
  if (holdsRefusedValue()) {
    pressedCell_ = QModelIndex();
    return;
  }
  notePress(this, event->position().toPoint());
  QTableView::mousePressEvent(event);
}

void DataGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  noteRelease(this, event->position().toPoint());
}

void DataGrid::notePress(QAbstractItemView* view, const QPoint& pos) {
  clickEdit_.stop();
  const QModelIndex index = view->indexAt(pos);
  pressedCell_ = index;
  pressOnCurrent_ = index.isValid() && index == currentIndex();
}

void DataGrid::noteRelease(QAbstractItemView* view, const QPoint& pos) {
  const bool again = pressOnCurrent_;
  pressOnCurrent_ = false;
  pressedCell_ = QModelIndex();
  const QModelIndex index = view->indexAt(pos);
  if (!again || !allowEdit_ || index != currentIndex() || openEditor() ||
      !(index.flags() & Qt::ItemIsEditable))
    return;
  // The editor opens once the click cannot be the first of a double click;
  // a key typed before that opens it at once, with the key (AnyKeyPressed).
  clickedCell_ = index;
  clickEdit_.start(QApplication::doubleClickInterval(), this);
}

void DataGrid::timerEvent(QTimerEvent* event) {
  if (event->timerId() != clickEdit_.timerId()) {
    QTableView::timerEvent(event);
    return;
  }
  clickEdit_.stop();
  // Not when the cursor or the focus went elsewhere meanwhile, nor over an
  // editor a key or a double click opened.
  if (clickedCell_.isValid() && clickedCell_ == currentIndex() && hasFocus() && !openEditor())
    edit(clickedCell_, AllEditTriggers, nullptr);
}

void DataGrid::contextMenuEvent(QContextMenuEvent* event) {
  showPopupMenu(event->globalPos());
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // A fixed column is edited in the fixed view, which lies over this one.
  if (index.isValid() && index.column() < fixed_ && fixedView_ && fixedView_->isVisible() &&
      !fixedView_->isColumnHidden(index.column()))
    return fixedView_->startEdit(index, trigger, event);
  return QTableView::edit(index, trigger, event);
}

bool DataGrid::commitPendingEdit() {
  model_->takeRefusal();
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(this),
                                  static_cast<QAbstractItemView*>(fixedView_)}) {
    if (!view) continue;
    // The open cell editor, if any, is the current cell's index widget.
    if (QWidget* editor = view->indexWidget(view->currentIndex()))
      QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection,
                                Q_ARG(QWidget*, editor));
  }
  return !model_->takeRefusal();
}

void DataGrid::putBackRefused(QWidget* editor) {
  // Putting the row in edit state to take the value redrew every cell, the
  // editor's too, with the value the table holds.
  const QMetaProperty text = editor->metaObject()->userProperty();
  if (text.isValid()) text.write(editor, model_->refusedText());
}

bool commitFocusedGridEdit() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (auto* grid = qobject_cast<DataGrid*>(w)) return grid->editorValueTaken();
  return true;
}

QWidget* DataGrid::openEditor() const {
  if (QWidget* editor = indexWidget(currentIndex())) return editor;
  return fixedView_ ? fixedView_->indexWidget(fixedView_->currentIndex()) : nullptr;
}

bool DataGrid::editorValueTaken() {
  QWidget* editor = openEditor();
  if (!editor || commitPendingEdit()) return true;
  keepEditing(editor);
  return false;
}

bool DataGrid::holdsRefusedValue() const { return held_ && held_ == openEditor(); }

void DataGrid::keepEditing(QWidget* editor) {
  held_ = editor;
  // After the focus change under way, if any, has ended: a line editor that
  // loses the focus drops its selection.
  QMetaObject::invokeMethod(
      editor,
      [this, editor] {
        // Given up (Esc) or taken meanwhile.
        if (held_ != editor) return;
        // A refusal set off from another window of the program (the bar's
        // buttons, its close) leaves that one active: the keys come back to
        // the editor. Another program the user went to keeps them.
        if (QApplication::activeWindow() && !editor->isActiveWindow())
          editor->window()->activateWindow();
        editor->setFocus(Qt::OtherFocusReason);
        // The character the tables cannot hold is selected, so that typing
        // replaces it.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
          const QString bad = firstOutsideWindows1252(line->text());
          if (!bad.isEmpty())
            line->setSelection(int(line->text().indexOf(bad)), int(bad.size()));
        }
      },
      Qt::QueuedConnection);
}

bool DataGrid::keepsRefusedEditor(QAbstractItemView* view, QWidget* editor,
                                  QAbstractItemDelegate::EndEditHint hint) {
  // Esc gives the cell up whatever was typed; a move already made (the
  // cursor on another cell) has taken the editor's place.
  const bool refused = model_->takeRefusal();
  if (refused && hint != QAbstractItemDelegate::RevertModelCache &&
      view->indexWidget(view->currentIndex()) == editor) {
    keepEditing(editor);
    return true;
  }
  if (held_ == editor) held_ = nullptr;
  return false;
}

bool DataGrid::isRowMove(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
  }
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (keepsRefusedEditor(this, editor, hint)) return;
  // Enter and Tab go on; a move to another row has gone already.
  const bool stillHere = indexWidget(currentIndex()) == editor;
  QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
  if (stillHere) moveAfterEditor(hint);
}

// --- Fixed columns ------------------------------------------------------------

int DataGrid::fixedWidth() const {
  int width = 0;
  if (!fixedView_) return 0;
  for (int c = 0; c < std::min(fixed_, model_->columnCount()); ++c)
    if (!isColumnHidden(c)) width += columnWidth(c);
  return width;
}

void DataGrid::updateFixedView() {
  if (!fixedView_) return;  // still being built
  const int width = fixedWidth();
  fixedView_->setVisible(width > 0);
  header_->setCoveredLeft(width);
  if (width <= 0) return;
  fixedView_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
  fixedView_->setGeometry(frameWidth(), frameWidth(), width,
                          viewport()->height() + horizontalHeader()->height());
  fixedView_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void DataGrid::updateGeometries() {
  QTableView::updateGeometries();
  updateFixedView();
}

void DataGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  updateFixedView();
}

void DataGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) applyWidths();
}

void DataGrid::snapSideways(int value) {
  // Beside the fixed columns a column shows whole or not at all: a sliver of
  // one under their edge would look like a drawing fault.
  const int before = sideways_;
  sideways_ = value;
  QScrollBar* bar = horizontalScrollBar();
  if (snapping_ || !fixedView_ || !fixedView_->isVisible() || value <= 0 ||
      value >= bar->maximum())
    return;
  const int edge = fixedWidth();
  const int c = header_->logicalIndexAt(edge);
  if (c < 0) return;
  const int start = header_->sectionViewportPosition(c);
  if (start == edge) return;
  const int size = header_->sectionSize(c);
  // The way the grid went decides, so that a step of the scroll bar's arrows
  // (less than half a column) moves it a column instead of back where it
  // was: going right the column at the edge goes out of sight, going left
  // it comes in whole.
  const int target = value > before ? value + (start + size - edge) : value + (start - edge);
  snapping_ = true;
  bar->setValue(std::clamp(target, 0, bar->maximum()));
  snapping_ = false;
  sideways_ = bar->value();
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // A key the cell editor left alone moves the cursor: the typed value goes
  // first, or nothing moves.
  if (state() == EditingState && !editorValueTaken()) return currentIndex();
  const QModelIndex from = currentIndex();
  const QModelIndex target = QTableView::moveCursor(action, modifiers);
  // Tab on the last cell and Shift+Tab on the first stay there, rather than
  // go round to the other end of the table.
  if (from.isValid() && target.isValid() &&
      ((action == MoveNext && target.row() < from.row()) ||
       (action == MovePrevious && target.row() > from.row())))
    return from;
  // Home, and a move onto the first column from another, show the grid from
  // its start: the first column stays in sight when the grid is scrolled,
  // and those after it would not.
  if (target.isValid() && target.column() == firstVisibleColumn() &&
      (action == MoveHome || target.column() != from.column())) {
    showFromStart();
    return target;
  }
  const int width = fixedWidth();
  if (target.isValid() && target.column() >= fixed_ && width > 0) {
    const int x = visualRect(target).left();
    if (x < width) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x - width);
  }
  return target;
}

void DataGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const bool fixedShown = fixedView_ && fixedView_->isVisible();
  if (index.column() >= fixed_ || !fixedShown) {
    QTableView::scrollTo(index, hint);
    const int x = visualRect(index).left();
    const int width = fixedShown ? fixedWidth() : 0;
    if (x < width) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x - width);
    return;
  }
  // A fixed column is always in sight: only the rows scroll.
  const int keep = horizontalScrollBar()->value();
  QTableView::scrollTo(index, hint);
  horizontalScrollBar()->setValue(keep);
}

}  // namespace tarvel::ui
