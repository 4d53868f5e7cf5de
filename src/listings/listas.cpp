/*
 * Builds the one-list report window: the constructor opens table alum with its calculated subjects
 * field, takes the title from the filter, and lays out two bands, a title band with the column
 * headings and a detail band with the running number, group, name and subjects. The report reads
 * the table row by row; for each row the calculated field is filled from subjectsText, and the
 * detail band's beforePrint asks linePrinted whether that student gets a line.
 */
#include "listings/listas.hpp"

#include "ui_listas.h"

namespace tarvel::listings {

TListadosForm* ListadosForm = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TListadosForm::TListadosForm(QWidget* owner, data::SharedState& state, const ListingFilter& filter)
    : ui::Form(owner),
      ui_(std::make_unique<Ui::TListadosForm>()),
      filter_(filter),
      TAlum_(&state.Database) {
  ui_->setupUi(this);
  // Set before openOneListData, as that function requires, so that ASIGS is already computed for
  // the rows the open reads.
  TAlum_.onCalcFields = [this](dbase::Table& t) { TAlumCalcFields(t); };
  openOneListData(TAlum_, state.CourseTnc);
  title_ = qs(listingTitle(state.CourseTnc, filter_));

  // Positions in report pixels from the band's left edge.
  QR_.setTable(&TAlum_);
  QR_.setDocumentName(title_);
  ui::BandReport::Band& title = QR_.title();
  title.height = 83;
  title.label(title_, 0, 12, 8);
  title.label(QStringLiteral("Nº"), 0, 10, 62)
      .label(QStringLiteral("Grupo"), 41, 10, 62)
      .label(QStringLiteral("Nombre"), 97, 10, 62)
      .label(QStringLiteral("Asignaturas"), 352, 10, 62);

  ui::BandReport::Band& detail = QR_.detail();
  detail.height = 19;
  detail.count(0, 38)
      .fieldText("GRUPO", 40, 54)
      .fieldText("NOMBRE", 96, 256)
      .wrap()
      .expression([this] { return qs(TAlum_.field("ASIGS").asString()); }, 352, 361)
      .wrap();
  // The filter's group, subject and division are tested here, per row, on top of the course filter
  // the table was opened with.
  detail.beforePrint = [this] { return QRBand2BeforePrint(); };
}

TListadosForm::~TListadosForm() {
  // Clears the global only when it still points at this window, so deleting another instance
  // leaves it alone.
  if (ListadosForm == this) ListadosForm = nullptr;
}

void TListadosForm::TAlumCalcFields(dbase::Table& alum) {
  alum.field("ASIGS").setString(subjectsText(alum, filter_));
}

bool TListadosForm::QRBand2BeforePrint() { return linePrinted(TAlum_, filter_); }

}  // namespace tarvel::listings
