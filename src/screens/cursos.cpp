#include "screens/cursos.hpp"

#include "data/tableset.hpp"
#include "platform/data_grid.hpp"
#include "platform/look.hpp"
#include "ui_cursos.h"

namespace tarvel::screens {

TCursosForm* CursosForm = nullptr;

namespace {

constexpr int kCoursesHelp = 2003;

std::vector<ui::GridColumn> courseColumns() {
  std::vector<ui::GridColumn> columns = {
      {"N", 3, QStringLiteral("Nº"), true},
      {"ABREV", 7, QStringLiteral("Abrev.")},
      {"TURNO", 5, QStringLiteral("Turno")},
      {"NIVEL", 7, QStringLiteral("Nivel")},
      {"CURSO", 6, QStringLiteral("Curso")},
      {"NGRUP", 6, QStringLiteral("Num. de~grupos")},
      {"MAXALUM", 10, QStringLiteral("Max. Alum~por grupo")},
  };
  for (int k = 1; k <= data::kGroupSlots; ++k) {
    columns.push_back(ui::GridColumn(data::nmaxalField(k), 3, QStringLiteral("G%1").arg(k))
                          .underTitle(QStringLiteral("Número máximo de alumnos en cada grupo")));
  }
  return columns;
}

}  // namespace

TCursosForm::TCursosForm(QWidget* owner, data::SharedState& state)
    : DataEntryForm(owner, state), ui_(std::make_unique<Ui::TCursosForm>()) {
  CursosForm = this;
  ui_->setupUi(this);
  setHelpContext(kCoursesHelp);
  QPalette pal = ui_->Panel2->palette();
  pal.setColor(QPalette::Window, ui::kGridTitle);
  ui_->Panel2->setPalette(pal);
  ui_->Panel2->setAutoFillBackground(true);
  // Nothing lives in the splitter's second pane: shown, it was an empty
  // strip beside a grid whose group columns had to scroll out of sight.
  ui_->Panel1->hide();

  table_.beforePost = [this](dbase::Table& t) { TCursosBeforePost(t); };
  initPattern(ui_->DBGridCursos, ui_->RichEdit1, {"cursos.DBF", "ABREV", "ABREV", courseColumns(), QStringLiteral("Cursos")});
  // Opening on the first line would make leaving the screen choose that
  // course without the user having chosen it.
  if (state_.courseChosen()) {
    for (table_.first(); !table_.eof(); table_.next())
      if (table_.field("TNC").asString() == state_.CourseTnc) break;
    if (table_.eof()) table_.first();
  }
  ui_->DBGridCursos->setTitleLines(2);
  ui_->DBGridCursos->setTitleAlignment(Qt::AlignCenter);
  connect(ui_->DBGridCursos, &ui::DataGrid::rowChanged, this, [this] { DBGridCursosRowChanged(); });
}

TCursosForm::~TCursosForm() {
  if (CursosForm == this) CursosForm = nullptr;
}

ui::DataGrid* TCursosForm::DBGridCursos() const { return ui_->DBGridCursos; }
ui::TwoPaneSplitter* TCursosForm::SplitNomAsg() const { return ui_->SplitNomAsg; }
ui::HelpText* TCursosForm::RichEdit1() const { return ui_->RichEdit1; }

void TCursosForm::TCursosBeforePost(dbase::Table& t) {
  t.field("TNC").setString(data::makeTnc(t.field("TURNO").asString(), t.field("NIVEL").asString(),
                                         t.field("CURSO").asString()));
}

void TCursosForm::setTitle(const std::string& tnc) {
  setWindowTitle(QStringLiteral("Cursos [") + QString::fromStdString(state_.DataName) +
                 QStringLiteral("] ") + QString::fromStdString(tnc));
}

void TCursosForm::DBGridCursosRowChanged() {
  if (!table_.active()) return;
  setTitle(table_.isEmpty() ? std::string() : table_.field("TNC").asString());
}

void TCursosForm::FormActivate() {
  setTitle(state_.CourseTnc);
  placeBelowBar(true, false);
}

void TCursosForm::FormClose() {
  // A second closing (the title bar's close, then leaving the step) finds
  // the table closed and keeps the course the first one chose.
  if (!table_.active()) return;
  auto& main = state_;
  const bool none = table_.isEmpty();
  main.CourseTurno = none ? std::string() : table_.field("TURNO").asString();
  main.CourseNivel = none ? std::string() : table_.field("NIVEL").asString();
  main.CourseCurso = none ? std::string() : table_.field("CURSO").asString();
  main.CourseTnc = none ? std::string() : table_.field("TNC").asString();
  DataEntryForm::onClose();
}

}  // namespace tarvel::screens
