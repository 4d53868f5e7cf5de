/*
 * Builds the types screen and connects its widgets to TypesLogic. The constructor loads the
 * logic's working copies, binds the three report views to the logic's tables, sets up layouts,
 * grids and splitters, and routes every widget signal to a handler. FormCreate then shows the
 * first display while a wait window stays up. Handlers read the check boxes and the group view's
 * focused line into the logic, let the logic do the table work, copy its grids and student lines
 * into the widgets, and refresh the views of the tables they touched. Moves, editors and student
 * lists go through std::function members, so their buttons do nothing until installHandWork sets
 * them.
 */
#include "grouping/ui/tipos.hpp"
#include "grouping/ui/hand_work.hpp"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QStyle>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>

#include <optional>

#include "platform/application.hpp"
#include "platform/dialogs.hpp"
#include "platform/fixed_rows.hpp"
#include "platform/look.hpp"
#include "platform/report_view.hpp"
#include "platform/wait.hpp"
#include "ui_tipos.h"

namespace tarvel::grouping::ui {

using tarvel::ui::ReportColumn;
using tarvel::ui::ReportLayout;
using tarvel::ui::ReportView;

// Set as the constructor's last step, and cleared by the destructor only while it still points to
// this screen.
TTiposForm* TiposForm = nullptr;
// Set by waitWindow. Cleared by Waiting's destructor only while it still points to that Waiting's
// own window, so a newer wait window's pointer survives an older one going away.
tarvel::ui::WaitWindow* EsperaForm = nullptr;

namespace {

constexpr int kTypesHelp = 2006;
const QColor kGridBackground{240, 251, 255};
// The title row and the "Total" row of the two summary grids.
constexpr int kFixedGridRows = 2;

// The families are tried in order, and the TypeWriter hint keeps a fixed-pitch face when none of
// them exists. setUpGrid counts its widths in 'M' advances of this font, so a proportional face
// would cut the texts.
QFont fixedPitch() {
  QFont font;
  font.setFamilies({QStringLiteral("Terminal"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(9);
  return font;
}

// The grids: one title row, no fixed column, 100 rows, the widths (in
// characters of the fixed-pitch font) room for their texts.
void setUpGrid(QTableWidget* grid, const std::vector<int>& chars) {
  grid->setFont(fixedPitch());
  grid->setColumnCount(int(chars.size()));
  grid->setRowCount(kGridRows);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  // Each row is the font's height plus 2 pixels.
  grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(grid->font()).height() + 2);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette pal = grid->palette();
  pal.setColor(QPalette::Base, kGridBackground);
  grid->setPalette(pal);
  // Width example: with an 'M' of 8 px, SGTipos' {7, 5} gives columns of 64 and 48. Those are
  // added to the scroll bar extent, and then the two frames, so the grid fits its columns exactly
  // beside the vertical bar that is always shown.
  const int charWidth = QFontMetrics(grid->font()).horizontalAdvance(QLatin1Char('M'));
  int width = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (std::size_t c = 0; c < chars.size(); ++c) {
    const int w = chars[c] * charWidth + 8;
    grid->setColumnWidth(int(c), w);
    width += w;
  }
  grid->setFixedWidth(width + 2 * grid->frameWidth());
  // The titles and the total stay in sight over a long list of subjects.
  tarvel::ui::keepTopRowsFixed(grid, kFixedGridRows);
}

// Items are made on the first fill: row 0 gets the title background, and every column after the
// first is right-aligned. Later fills set only texts that changed. Only the TextGrid's own rows
// and columns are written, so other cells keep what they held. TextGrid::cell takes the column
// first.
void copyGrid(const TextGrid& from, QTableWidget* to) {
  for (int r = 0; r < from.rowCount(); ++r) {
    for (int c = 0; c < from.colCount(); ++c) {
      const QString text = QString::fromStdString(from.cell(c, r));
      QTableWidgetItem* item = to->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        item->setFont(to->font());
        if (r == 0) item->setBackground(tarvel::ui::kGridTitle);
        if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        to->setItem(r, c, item);
      }
      if (item->text() != text) item->setText(text);
    }
  }
}

}  // namespace

// The inner block scopes the wait window, so it closes after FormCreate and before TiposForm is
// set.
TTiposForm::TTiposForm(QWidget* owner, data::SharedState& state)
    : tarvel::ui::Form(owner), state_(state), ui_(std::make_unique<Ui::TTiposForm>()) {
  {
    // The wait window lives until FormCreate has shown the first display.
    auto wait = waitWindow(QStringLiteral("Clasificando los tipos"));
    logic_ = std::make_unique<TypesLogic>(state_.Database, state_.CourseTnc);
    logic_->LoadWorkingCopies();
    // Both hooks go on before any view reads the table: each post stamps TNC, and each new row
    // gets the next N.
    logic_->TTipos().beforePost = [this](dbase::Table& t) { TTiposBeforePost(t); };
    logic_->TTipos().onNewRecord = [this](dbase::Table& t) { TTiposNewRecord(t); };

    ui_->setupUi(this);
    setHelpContext(kTypesHelp);

    // The views hold pointers to the logic's tables; the destructor unbinds them before the logic
    // goes.
    ODBRVTipos()->setTable(&TTipos());
    ODBRVTipGrup()->setTable(&TTipGrup());
    ODBRVConex()->setTable(&TConex());
    // The organiser marks the types selected here.
    ODBRVTipos()->setMultiSelect(true);
    // The two types layouts differ only in the subjects column and in the field they group by.
    ODBRVTipos()->setLayouts(
        {ReportLayout{QStringLiteral("Simple"), "ASIGSCU",
                      {ReportColumn("NALUM", QStringLiteral("Alum"), true),
                       ReportColumn("ASIGS", QStringLiteral("Asignaturas"))}},
         ReportLayout{QStringLiteral("Columnas"), "ASIGSCUCOL",
                      {ReportColumn("NALUM", QStringLiteral("Alum"), true),
                       ReportColumn("ASIGSCOL", QStringLiteral("Asignaturas"))}}});
    const QString subjectsTitle = QStringLiteral("Asignatura.Division:Conexion");
    // All four group-type layouts group by GRUPO and show the same title; only the subjects field
    // changes.
    auto groupLayout = [&](const char* name, const char* field) {
      return ReportLayout{QString::fromUtf8(name), "GRUPO",
                          {ReportColumn("NALUM", QStringLiteral("Alum"), true), ReportColumn(field, subjectsTitle)}};
    };
    ODBRVTipGrup()->setLayouts({groupLayout("Simple", "ASIGSDC"), groupLayout("Asig en columnas", "ASIGSDC1"),
                                groupLayout("Conex y Asig en Columnas", "ASIGSDC2"),
                                groupLayout("Solo Conex en Columnas", "ASIGSDC3")});
    ODBRVConex()->setLayouts({ReportLayout{QStringLiteral("Conexiones"), "CON",
                                           {ReportColumn("GRUPO", QStringLiteral("G")),
                                            ReportColumn("ASIGDIV", QStringLiteral("AsigDv")),
                                            ReportColumn("NALUM1", QStringLiteral("Alum"))}}});
    OvcViewComboBox1()->setView(ODBRVTipos());
    OvcViewComboBox2()->setView(ODBRVTipGrup());
    setUpGrid(SGTipos(), {7, 5});
    setUpGrid(SGTipGrup(), {7, 5, 6});
    for (auto* combo : {OvcViewComboBox1(), OvcViewComboBox2()}) {
      // Narrow in the bar, the whole names in the list it drops down.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      combo->setMinimumContentsLength(18);
      combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
    }
    // Student lines run down and wrap into further columns, re-laid out when the list is resized.
    ListBoxAlum()->setFlow(QListView::TopToBottom);
    ListBoxAlum()->setWrapping(true);
    ListBoxAlum()->setResizeMode(QListView::Adjust);
    ui_->Splitter1->setStretchFactor(0, 1);
    ui_->Splitter1->setStretchFactor(1, 1);
    ui_->Splitter2->setStretchFactor(0, 3);
    ui_->Splitter2->setStretchFactor(1, 1);

    // Signal arguments are dropped: the slot takes none and calls the member handler inside
    // tarvel::ui::guarded.
    auto on = [this](auto* sender, auto signal, void (TTiposForm::*handler)()) {
      connect(sender, signal, this, [this, handler] { tarvel::ui::guarded([&] { (this->*handler)(); }); });
    };
    on(BCalcularTipos(), &QPushButton::clicked, &TTiposForm::BRecontarClick);
    on(BTrasladarAbajo(), &QPushButton::clicked, &TTiposForm::BAbajoClick);
    on(BTrasladarArriba(), &QPushButton::clicked, &TTiposForm::BArribaClick);
    on(BEditarTipos(), &QPushButton::clicked, &TTiposForm::ODBRVTiposDblClick);
    on(BEditarTipGrup(), &QPushButton::clicked, &TTiposForm::ODBRVTipGrupDblClick);
    on(BOrgAuto(), &QPushButton::clicked, &TTiposForm::BOrgAutoClick);
    // All three check boxes share one handler, which rebuilds the display from all three.
    on(CBMostrarComunes(), &QCheckBox::clicked, &TTiposForm::CBMostrarComunesClick);
    on(CBOpcion(), &QCheckBox::clicked, &TTiposForm::CBMostrarComunesClick);
    on(CBRepite(), &QCheckBox::clicked, &TTiposForm::CBMostrarComunesClick);
    on(ODBRVTipos(), &ReportView::lineDoubleClicked, &TTiposForm::ODBRVTiposDblClick);
    on(ODBRVTipGrup(), &ReportView::lineDoubleClicked, &TTiposForm::ODBRVTipGrupDblClick);
    on(ODBRVTipos(), &ReportView::mouseReleased, &TTiposForm::ODBRVTiposMouseUp);
    on(ODBRVTipos(), &ReportView::keyReleased, &TTiposForm::ODBRVTiposKeyUp);
    on(ODBRVTipGrup(), &ReportView::mouseReleased, &TTiposForm::ODBRVTipGrupMouseUp);
    on(ODBRVTipGrup(), &ReportView::keyReleased, &TTiposForm::ODBRVTipGrupKeyUp);
    on(ODBRVTipos(), &ReportView::entered, &TTiposForm::ODBRVTiposEnter);
    on(ODBRVTipGrup(), &ReportView::entered, &TTiposForm::ODBRVTipGrupEnter);

    // The function members must be set before FormCreate and before the first event reaches a
    // forwarder.
    installHandWork(*this);
    FormCreate();
  }
  TiposForm = this;
}

TTiposForm::~TTiposForm() {
  // The views keep pointers to the logic's tables, which go first.
  for (ReportView* v : {ODBRVTipos(), ODBRVTipGrup(), ODBRVConex()}) v->setTable(nullptr);
  if (TiposForm == this) TiposForm = nullptr;
}

ReportView* TTiposForm::ODBRVTipos() const { return ui_->ODBRVTipos; }
ReportView* TTiposForm::ODBRVTipGrup() const { return ui_->ODBRVTipGrup; }
ReportView* TTiposForm::ODBRVConex() const { return ui_->ODBRVConex; }
tarvel::ui::LayoutSelector* TTiposForm::OvcViewComboBox1() const { return ui_->OvcViewComboBox1; }
tarvel::ui::LayoutSelector* TTiposForm::OvcViewComboBox2() const { return ui_->OvcViewComboBox2; }
QTableWidget* TTiposForm::SGTipos() const { return ui_->SGTipos; }
QTableWidget* TTiposForm::SGTipGrup() const { return ui_->SGTipGrup; }
QListWidget* TTiposForm::ListBoxAlum() const { return ui_->ListBoxAlum; }
QPushButton* TTiposForm::BCalcularTipos() const { return ui_->BCalcularTipos; }
QPushButton* TTiposForm::BTrasladarAbajo() const { return ui_->BTrasladarAbajo; }
QPushButton* TTiposForm::BTrasladarArriba() const { return ui_->BTrasladarArriba; }
QPushButton* TTiposForm::BEditarTipos() const { return ui_->BEditarTipos; }
QPushButton* TTiposForm::BEditarTipGrup() const { return ui_->BEditarTipGrup; }
QPushButton* TTiposForm::BOrgAuto() const { return ui_->BOrgAuto; }
QCheckBox* TTiposForm::CBMostrarComunes() const { return ui_->CBMostrarComunes; }
QCheckBox* TTiposForm::CBOpcion() const { return ui_->CBOpcion; }
QCheckBox* TTiposForm::CBRepite() const { return ui_->CBRepite; }

TTiposForm::Waiting::~Waiting() {
  if (EsperaForm == window.get()) EsperaForm = nullptr;
}

// The Waiting is moved out to the caller, so the window lives until the caller's Waiting is
// destroyed.
TTiposForm::Waiting TTiposForm::waitWindow(const QString& text) {
  // Owned by the main window, as the screen is; deleted by the caller.
  Waiting wait(std::make_unique<tarvel::ui::WaitWindow>(parentWidget(), text));
  wait.window->showNow();
  EsperaForm = wait.window.get();
  return wait;
}

void TTiposForm::FormCreate() {
  // The title joins the course's turno, nivel and curso after "Tipos de".
  setWindowTitle(QStringLiteral("Tipos de ") + QString::fromStdString(state_.CourseTurno) + QLatin1Char(' ') +
                 QString::fromStdString(state_.CourseNivel) + QLatin1Char(' ') +
                 QString::fromStdString(state_.CourseCurso));
  const QRect screen = screenArea();
  // The screen spans the full width, starting 60 px down and 85 px shorter than the screen area.
  setBounds(0, 60, screen.width(), screen.height() - 85);
  logic_->RefreshTypeDisplay();
  FillTypeSubjectGrid();
  // conex before the group grid, whose hours correction reads it.
  logic_->RebuildConex();
  FillGroupGrid();
  refreshViews(true, true, true, true);
}

// closed_ makes a second close do nothing, so the working copies are saved and the tables closed
// only once.
void TTiposForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  // The tables are closed, their closes checked, even when the merge
  // failed: left to the destructor, a failing close could not be told.
  tarvel::ui::guarded([this] { logic_->SaveWorkingCopies(); });
  logic_->closeScreenTables();
}

void TTiposForm::readCheckBoxes() {
  logic_->boxes = {CBMostrarComunes()->isChecked(), CBOpcion()->isChecked(), CBRepite()->isChecked()};
}

// This version also drops a row past the table's end, which readScreen in the hand work does not
// check.
void TTiposForm::readSelectedGroup() {
  ReportView* v = ODBRVTipGrup();
  const int row = v->currentRow();
  // A line of rows that a recount or a reload took away counts as none.
  if (v->currentLine() == ReportView::Line::None || row < 0 || row >= TTipGrup().recordCount()) {
    logic_->SelectedGroup.reset();
    return;
  }
  logic_->SelectedGroup = v->fieldText(row, "GRUPO").toStdString();
}

void TTiposForm::FillGroupGrid() {
  readSelectedGroup();
  readCheckBoxes();
  logic_->FillGroupGrid();
  // This only turns the move-up button on; it never turns it off.
  if (logic_->SelectedGroup) BTrasladarArriba()->setEnabled(true);
  copyGrid(logic_->SGTipGrup, SGTipGrup());
}

void TTiposForm::FillTypeSubjectGrid() {
  readCheckBoxes();
  logic_->FillTypeSubjectGrid();
  copyGrid(logic_->SGTipos, SGTipos());
}

void TTiposForm::showGrids() {
  copyGrid(logic_->SGTipos, SGTipos());
  copyGrid(logic_->SGTipGrup, SGTipGrup());
}

void TTiposForm::showStudentLines() {
  ListBoxAlum()->clear();
  for (const auto& line : logic_->StudentLines.items()) ListBoxAlum()->addItem(QString::fromStdString(line));
}

// Each flag refreshes one view. Collapsing applies only to the views being refreshed.
void TTiposForm::refreshViews(bool tipos, bool tipgrup, bool conex, bool collapse) {
  if (tipos) {
    ODBRVTipos()->refresh();
    if (collapse) ODBRVTipos()->collapseAll();
  }
  if (tipgrup) {
    ODBRVTipGrup()->refresh();
    if (collapse) ODBRVTipGrup()->collapseAll();
  }
  if (conex) {
    ODBRVConex()->refresh();
    if (collapse) ODBRVConex()->collapseAll();
  }
}

// The check boxes and the selected group are read first because the logic's chain uses them.
void TTiposForm::RefreshChain() {
  readCheckBoxes();
  readSelectedGroup();
  logic_->RefreshChain();
  showGrids();
  refreshViews(true, true, true, true);
}

// Locals are destroyed in reverse order: the hourglass first, then enableControls runs, then the
// wait window closes. Enable also re-enables the controls when RecountTypes throws.
void TTiposForm::BRecontarClick() {
  auto wait = waitWindow(QStringLiteral("Calculando los tipos"));
  TTipos().disableControls();
  struct Enable {
    dbase::Table& t;
    ~Enable() { t.enableControls(); }
  } enable{TTipos()};
  // The hourglass comes with the work, after the question: over the
  // question it would stand where the user has to choose.
  std::optional<tarvel::ui::HourglassCursor> hourglass;
  auto working = [&] {
    if (!hourglass) hourglass.emplace();
  };
  logic_->RecountTypes(
      [] {
        // Any answer other than Yes or No, such as closing the box, counts as Cancel.
        switch (tarvel::ui::dialogs().messageBox(QStringLiteral("Borrar tipos?"), tarvel::ui::Buttons::YesNoCancel)) {
          case tarvel::ui::Answer::Yes: return RecountAnswer::Yes;
          case tarvel::ui::Answer::No: return RecountAnswer::No;
          default: return RecountAnswer::Cancel;
        }
      },
      working);
  // The steps below run after Cancel too: the screen shows the tables as
  // they stand and the students are assigned again.
  working();
  readCheckBoxes();
  readSelectedGroup();
  logic_->RefreshChain();
  showGrids();
  // Unlike RefreshChain, this leaves the views' groups as they are.
  refreshViews(true, true, true, false);
}

// All four forwarders do nothing while their function member is unset.
void TTiposForm::BAbajoClick() {
  if (MoveDown) MoveDown(*this);
}

void TTiposForm::BArribaClick() {
  if (MoveUp) MoveUp(*this);
}

void TTiposForm::ODBRVTiposDblClick() {
  if (EditTypes) EditTypes(*this);
}

void TTiposForm::ODBRVTipGrupDblClick() {
  if (EditGroupTypes) EditGroupTypes(*this);
}

void TTiposForm::ODBRVTiposMouseUp() {
  // A line picked here is what the move into a group acts on, also where
  // the view kept the focus while its line was cleared.
  if (ODBRVTipos()->currentLine() != ReportView::Line::None) ODBRVTiposEnter();
  if (ListTypeStudents) ListTypeStudents(*this);
}

// Keys act as a click, so moving with the arrows updates the buttons and the list.
void TTiposForm::ODBRVTiposKeyUp() { ODBRVTiposMouseUp(); }

void TTiposForm::ODBRVTipGrupMouseUp() {
  if (ODBRVTipGrup()->currentLine() != ReportView::Line::None) ODBRVTipGrupEnter();
  // The grid is rebuilt before the list, for the group of the line now focused.
  FillGroupGrid();
  if (ListGroupStudents) ListGroupStudents(*this);
}

void TTiposForm::ODBRVTipGrupKeyUp() { ODBRVTipGrupMouseUp(); }

// Only the move button of the view last entered is on.
void TTiposForm::ODBRVTiposEnter() {
  BTrasladarAbajo()->setEnabled(true);
  BTrasladarArriba()->setEnabled(false);
}

void TTiposForm::ODBRVTipGrupEnter() {
  BTrasladarArriba()->setEnabled(true);
  BTrasladarAbajo()->setEnabled(false);
}

void TTiposForm::CBMostrarComunesClick() {
  tarvel::ui::HourglassCursor hourglass;
  readCheckBoxes();
  logic_->RefreshTypeDisplay();
  // Only the types and group-type views are refreshed and collapsed; conex is left as it is.
  FillGroupGrid();
  FillTypeSubjectGrid();
  refreshViews(true, true, false, true);
}

void TTiposForm::BOrgAutoClick() {
  // The organiser's window is plugged in from outside this unit (see
  // RunOrganizer in the header); until then the button does nothing.
  if (!RunOrganizer) return;
  if (!RunOrganizer(*this)) {
    // No run: the hand work in the copies stays, the marks of this
    // window's selection go.
    logic_->ClearSelectionMarks();
    return;
  }
  // The wait window stays up through the reload and the whole refresh chain.
  auto wait = waitWindow(QStringLiteral("Clasificando los tipos"));
  // The tables are closed and reloaded so the views read what the organiser wrote.
  logic_->closeScreenTables();
  logic_->LoadWorkingCopies();
  RefreshChain();
}

// Called for each type the organiser enumerates; one edit and post per row sets SELEC.
void TTiposForm::ODBRVTiposEnumerate(dbase::Table& table) {
  table.edit();
  table.field("SELEC").setBoolean(true);
  table.post();
}

void TTiposForm::TTiposBeforePost(dbase::Table& table) { table.field("TNC").setString(state_.CourseTnc); }

void TTiposForm::TTiposNewRecord(dbase::Table& table) {
  // The N of the last row in N order, read through a cursor of our own so
  // that the new row's cursor stays where it is.
  auto last = logic_->openTable("tipos2.DBF", "N");
  int n = 0;
  if (!last->isEmpty()) {
    last->last();
    n = last->field("N").asInteger();
  }
  last->close();
  // Example: if the last N is 41, the new row gets 42; on an empty table it gets 1.
  table.field("N").setInteger(n + 1);
}

}  // namespace tarvel::grouping::ui
