/*
 * Builds the per-group report window over table alum: openPerGroupData opens the course's
 * students, narrowed to the typed group when there is one, and returns the rows in group-then-name
 * order, which the report follows. A group band keyed on the GRUPO text shows the group and column
 * headings, and the detail band prints the running number, name and subjects. Subjects come from
 * the calculated field filled by subjectsText, and the detail band's beforePrint asks linePrinted
 * whether each row gets a line.
 */
#include "listings/listasb.hpp"

#include "ui_listasb.h"

namespace tarvel::listings {

TListadosbForm* ListadosbForm = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TListadosbForm::TListadosbForm(QWidget* owner, data::SharedState& state,
                               const ListingFilter& filter)
    : ui::Form(owner),
      ui_(std::make_unique<Ui::TListadosbForm>()),
      filter_(filter),
      QueryAlum_(&state.Database) {
  ui_->setupUi(this);
  title_ = qs(listingTitle(state.CourseTnc, filter_));
  // Must be set before openPerGroupData opens the table, as openOneListData's contract also asks,
  // so ASIGS is filled for every row read.
  QueryAlum_.onCalcFields = [this](dbase::Table& t) { QueryAlumCalcFields(t); };
  // The table keeps name order; this row list lays the group order over it, so the report must
  // walk rows through it rather than in table order.
  QR_.setRowOrder(openPerGroupData(QueryAlum_, state.CourseTnc, filter_.FilterGroup));

  // Positions in report pixels from the band's left edge.
  QR_.setTable(&QueryAlum_);
  QR_.setDocumentName(title_);
  ui::BandReport::Band& title = QR_.title();
  title.height = 67;
  title.label(title_, 0, 12, 8);

  ui::BandReport::Band& group =
      QR_.group([this] { return qs(QueryAlum_.field("GRUPO").asString()); }, true, true);
  group.height = 56;
  group.label(QStringLiteral("Grupo:"), 8, 11, 6)
      .bold()
      .fieldText("GRUPO", 72, 60, 11, 6)
      .bold()
      .label(QStringLiteral("Nº"), 8, 10, 35)
      .label(QStringLiteral("Nombre"), 65, 10, 35)
      .label(QStringLiteral("Asignaturas"), 352, 10, 35);
  // The hook does nothing yet; it is wired so the group band's after-print step has a place to go.
  group.afterPrint = [this] { QRGroup1AfterPrint(); };

  ui::BandReport::Band& detail = QR_.detail();
  detail.height = 19;
  detail.count(0, 60)
      .fieldText("NOMBRE", 64, 281)
      .wrap()
      .expression([this] { return qs(QueryAlum_.field("ASIGS").asString()); }, 352, 361)
      .wrap();
  detail.beforePrint = [this] { return QRBand2BeforePrint(); };
}

TListadosbForm::~TListadosbForm() {
  // Clears the global only if it still names this window.
  if (ListadosbForm == this) ListadosbForm = nullptr;
}

void TListadosbForm::QueryAlumCalcFields(dbase::Table& alum) {
  alum.field("ASIGS").setString(subjectsText(alum, filter_));
}

bool TListadosbForm::QRBand2BeforePrint() { return linePrinted(QueryAlum_, filter_); }

}  // namespace tarvel::listings
