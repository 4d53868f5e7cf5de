/*
 * Builds and runs the group-type editor over its own tipgrup2 table object. The constructor opens
 * the table, fills the group combo from that table's GRUPO choices, shows the requested group, and
 * binds a grid with four leading columns plus three columns per subject slot. Each later change of
 * the combo hands the new text to ShowChoice. On close, any pending grid edit is committed and
 * posted, and the grid is unbound before the table closes.
 */
#include "grouping/ui/editipgrup2.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "data/tableset.hpp"
#include "grouping/editors.hpp"
#include "platform/data_grid.hpp"
#include "platform/look.hpp"
#include "ui_editipgrup2.h"

namespace tarvel::grouping::ui {

// Points to the live editor. The constructor sets it, and the destructor clears it only while it
// still points to this editor, so a newer editor's pointer is kept.
TEdiTipGrupForm2* EdiTipGrupForm2 = nullptr;

namespace {

constexpr int kGroupTypeEditorHelp = 2008;
const QColor kSubjectCell{192, 192, 192};

std::vector<tarvel::ui::GridColumn> groupTypeColumns() {
  std::vector<tarvel::ui::GridColumn> columns = {
      {"NALUM", 5, QStringLiteral("Alum."), true},
      {"GRUPO", 4, QStringLiteral("Gru"), true},
      {"OPCION", 2, QStringLiteral("Op"), true},
      tarvel::ui::GridColumn("REPITE", 3, QStringLiteral("Rep"), true).withCheckBox(),
  };
  const QString family = QStringLiteral("ASIGNATURA - DIVISIÓN - CONEXIÓN");
  // Each subject slot k adds three columns under the one shared family title: its subject code,
  // division and connection. The division column of slot 16 is wider than the others.
  for (int k = 1; k <= data::kSubjectSlots; ++k) {
    columns.push_back(tarvel::ui::GridColumn(data::asigField(k), 5, QStringLiteral("As%1").arg(k), true).underTitle(family));
    columns.push_back(tarvel::ui::GridColumn(data::divField(k), k == 16 ? 4 : 2, QStringLiteral("d")).underTitle(family));
    columns.push_back(tarvel::ui::GridColumn(data::conField(k), 2, QStringLiteral("c")).underTitle(family));
  }
  return columns;
}

}  // namespace

TEdiTipGrupForm2::TEdiTipGrupForm2(QWidget* owner, TypesLogic& logic, const std::string& group)
    : tarvel::ui::Form(owner), ui_(std::make_unique<Ui::TEdiTipGrupForm2>()), table_(&logic.database()) {
  EdiTipGrupForm2 = this;
  ui_->setupUi(this);
  setHelpContext(kGroupTypeEditorHelp);
  QPalette pal = Panel1()->palette();
  pal.setColor(QPalette::Window, tarvel::ui::kGridTitle);
  Panel1()->setPalette(pal);

  table_.setTableName("tipgrup2.DBF");
  table_.open();
  {
    const QSignalBlocker quiet(CBGrupos());
    for (const auto& choice : EditorChoices(table_, "GRUPO")) CBGrupos()->addItem(QString::fromStdString(choice));
    // When `group` is not among the choices, findText gives -1 and the combo shows no item.
    // ShowChoice below still receives `group` itself.
    CBGrupos()->setCurrentIndex(CBGrupos()->findText(QString::fromStdString(group), Qt::MatchExactly));
  }
  ShowChoice(table_, "GRUPO", group);

  auto* grid = wwDBGridTipGrup();
  grid->setColumns(groupTypeColumns());
  grid->setTable(&table_);
  // The four leading columns (NALUM, GRUPO, OPCION, REPITE) are the fixed ones.
  grid->setFixedColumns(4);
  grid->setTitleLines(2);
  grid->setAllowInsert(false);
  grid->setAllowDelete(true);
  grid->setRowColours(tarvel::ui::kGridBackground, tarvel::ui::kGridAlternate);
  // Only columns whose field name starts with AS are painted grey; rfind at position 0 is a prefix
  // test.
  grid->setCellColours([grid](int, int column, tarvel::ui::CellColours& colours) {
    const auto& field = grid->columns().at(std::size_t(column)).field;
    if (field.rfind("AS", 0) == 0) colours.background = kSubjectCell;
  });

  connect(CBGrupos(), &QComboBox::currentTextChanged, this, [this] { CBGruposChange(); });
  connect(BCerrar(), &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

TEdiTipGrupForm2::~TEdiTipGrupForm2() {
  // The table was closed, its close checked, when the window closed; the
  // grid must not outlive it in any case.
  wwDBGridTipGrup()->setTable(nullptr);
  if (EdiTipGrupForm2 == this) EdiTipGrupForm2 = nullptr;
}

tarvel::ui::DataGrid* TEdiTipGrupForm2::wwDBGridTipGrup() const { return ui_->wwDBGridTipGrup; }
QFrame* TEdiTipGrupForm2::Panel1() const { return ui_->Panel1; }
QLabel* TEdiTipGrupForm2::Label1() const { return ui_->Label1; }
QComboBox* TEdiTipGrupForm2::CBGrupos() const { return ui_->CBGrupos; }
QPushButton* TEdiTipGrupForm2::BCerrar() const { return ui_->BCerrar; }

void TEdiTipGrupForm2::FormActivate() {
  if (placement_) setBounds(placement_->left(), placement_->top(), placement_->width(), placement_->height());
}

bool TEdiTipGrupForm2::onCloseQuery() { return wwDBGridTipGrup()->editorValueTaken(); }

void TEdiTipGrupForm2::FormClose() {
  // A change still being typed, or not yet posted, is kept; one that cannot
  // be is told, and the table is still closed, its close checked.
  tarvel::ui::guarded([this] {
    wwDBGridTipGrup()->commitPendingEdit();
    if (table_.active() && (table_.state() == dbase::Table::State::Edit || table_.state() == dbase::Table::State::Insert))
      table_.post();
  });
  // This runs even when the commit or post above failed, so the grid is always unbound before the
  // table closes.
  wwDBGridTipGrup()->setTable(nullptr);
  table_.close();
}

void TEdiTipGrupForm2::CBGruposChange() {
  ShowChoice(table_, "GRUPO", CBGrupos()->currentText().toStdString());
}

void TEdiTipGrupForm2::SpeedButton1Click() { close(); }

}  // namespace tarvel::grouping::ui
