/*
 * Builds and runs the types editor over its own tipos2 table object and an asigcur table filtered
 * to the course. The constructor hooks new-record completion before opening tipos2, fills the
 * block combo from the ASIGS choices, shows the requested block and records the block of its first
 * row. It then binds a grid whose subject cells are edited through a combo of the course's subject
 * codes. Each combo change shows that block and records it again. On close, the pending edit is
 * posted, the grid is unbound and both tables close.
 */
#include "grouping/ui/editipos2.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "data/tableset.hpp"
#include "grouping/editors.hpp"
#include "platform/data_grid.hpp"
#include "platform/look.hpp"
#include "ui_editipos2.h"

namespace tarvel::grouping::ui {

TEdiTiposForm2* EdiTiposForm2 = nullptr;

namespace {

constexpr int kTypeEditorHelp = 2007;

}  // namespace

TEdiTiposForm2::TEdiTiposForm2(QWidget* owner, TypesLogic& logic, const std::string& block)
    : tarvel::ui::Form(owner),
      ui_(std::make_unique<Ui::TEdiTiposForm2>()),
      logic_(logic),
      table_(&logic.database()),
      asigcur_(&logic.database()) {
  EdiTiposForm2 = this;
  ui_->setupUi(this);
  setHelpContext(kTypeEditorHelp);
  QPalette pal = Panel1()->palette();
  pal.setColor(QPalette::Window, tarvel::ui::kGridTitle);
  Panel1()->setPalette(pal);

  table_.setTableName("tipos2.DBF");
  // This is set before open, so every row the grid adds is handed to CompleteNewType together with
  // logic_ and currentBlock_.
  table_.onNewRecord = [this](dbase::Table& t) { wwTableTiposNewRecord(t); };
  table_.open();
  {
    const QSignalBlocker quiet(CBBloques());
    for (const auto& choice : EditorChoices(table_, "ASIGS")) CBBloques()->addItem(QString::fromStdString(choice));
    CBBloques()->setCurrentIndex(CBBloques()->findText(QString::fromStdString(block), Qt::MatchExactly));
  }
  ShowChoice(table_, "ASIGS", block);

  asigcur_.setTableName("asigcur.DBF");
  asigcur_.setFilter("TNC", logic.courseTnc());
  asigcur_.open();
  QStringList codes;
  // The course's ASIG codes are read once here; asigcur stays open until FormClose.
  for (asigcur_.first(); !asigcur_.eof(); asigcur_.next()) codes << QString::fromStdString(asigcur_.field("ASIG").asString());
  takeFirstRowsBlock();
  // A block is a display string of up to 249 characters: the box keeps a
  // readable width and its list shows them whole.
  CBBloques()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CBBloques()->setMinimumContentsLength(40);
  // The drop-down list is sized to its widest entry plus 24 pixels.
  CBBloques()->view()->setMinimumWidth(CBBloques()->view()->sizeHintForColumn(0) + 24);

  // The subject cells offer the course's subjects and take what is typed.
  auto lookup = [codes](QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->addItems(codes);
    combo->setMaxVisibleItems(12);
    return static_cast<QWidget*>(combo);
  };
  std::vector<tarvel::ui::GridColumn> columns = {
      {"NALUM", 5, QStringLiteral("Alum.")},
      {"OPCION", 2, QStringLiteral("Op")},
      tarvel::ui::GridColumn("REPITE", 3, QStringLiteral("Rep")).withCheckBox(),
  };
  for (int k = 1; k <= data::kSubjectSlots; ++k)
    columns.push_back(tarvel::ui::GridColumn(data::asigField(k), 6, QString::number(k))
                          .underTitle(QStringLiteral("ASIGNATURAS"))
                          .withEditor(lookup));
  auto* grid = wwDBGridTipGrup();
  grid->setColumns(std::move(columns));
  grid->setTable(&table_);
  grid->setFixedColumns(0);
  grid->setTitleLines(2);
  grid->setRowColours(tarvel::ui::kGridBackground, tarvel::ui::kGridAlternate);

  connect(CBBloques(), &QComboBox::currentTextChanged, this, [this] { CBBloquesChange(); });
  connect(BCerrar(), &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

TEdiTiposForm2::~TEdiTiposForm2() {
  FormDestroy();
  if (EdiTiposForm2 == this) EdiTiposForm2 = nullptr;
}

tarvel::ui::DataGrid* TEdiTiposForm2::wwDBGridTipGrup() const { return ui_->wwDBGridTipGrup; }
QFrame* TEdiTiposForm2::Panel1() const { return ui_->Panel1; }
QLabel* TEdiTiposForm2::Label1() const { return ui_->Label1; }
QComboBox* TEdiTiposForm2::CBBloques() const { return ui_->CBBloques; }
QPushButton* TEdiTiposForm2::BCerrar() const { return ui_->BCerrar; }

void TEdiTiposForm2::takeFirstRowsBlock() {
  table_.first();
  currentBlock_ = table_.isEmpty() ? std::string() : table_.field("ASIGS").asString();
}

void TEdiTiposForm2::FormActivate() {
  if (placement_) setBounds(placement_->left(), placement_->top(), placement_->width(), placement_->height());
}

bool TEdiTiposForm2::onCloseQuery() { return wwDBGridTipGrup()->editorValueTaken(); }

void TEdiTiposForm2::FormClose() {
  // A change that cannot be kept is told, and the tables are still closed,
  // each close checked.
  tarvel::ui::guarded([this] {
    wwDBGridTipGrup()->commitPendingEdit();
    if (table_.active() && (table_.state() == dbase::Table::State::Edit || table_.state() == dbase::Table::State::Insert))
      table_.post();
  });
  wwDBGridTipGrup()->setTable(nullptr);
  // Each close is checked on its own. A failing tipos2 close is shown and asigcur still closes,
  // while an error from asigcur's close reaches the guard in onClose.
  tarvel::ui::guarded([this] { table_.close(); });
  asigcur_.close();
}

// The tables were closed, their closes checked, when the window closed;
// the grid must not outlive them in any case.
void TEdiTiposForm2::FormDestroy() { wwDBGridTipGrup()->setTable(nullptr); }

void TEdiTiposForm2::CBBloquesChange() {
  ShowChoice(table_, "ASIGS", CBBloques()->currentText().toStdString());
  // The block on display changed, so the block given to new rows is read again from its first row.
  takeFirstRowsBlock();
}

void TEdiTiposForm2::SpeedButton1Click() { close(); }

void TEdiTiposForm2::wwTableTiposNewRecord(dbase::Table& table) { CompleteNewType(table, logic_, currentBlock_); }

}  // namespace tarvel::grouping::ui
