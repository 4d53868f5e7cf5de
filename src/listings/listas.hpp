// The one-list student listing: the course's students in name order, each
// line with its running number, group, name and subjects. A window that only
// carries its report (it is never shown); step 24 previews the report and
// tools/listing-pdf prints it to a file.
#pragma once

#include <memory>

#include "data/shared_state.hpp"
#include "listings/listing.hpp"
#include "platform/band_report.hpp"
#include "platform/form.hpp"

namespace Ui {
class TListadosForm;
}

namespace tarvel::listings {

class TListadosForm : public ui::Form {
  Q_OBJECT

 public:
  // Opens the course's students with this filter; a DbError when table alum
  // or one of its fields is missing.
  TListadosForm(QWidget* owner, data::SharedState& state, const ListingFilter& filter);
  ~TListadosForm() override;

  dbase::Table& TAlum() { return TAlum_; }
  ui::BandReport& QR() { return QR_; }
  const QString& LabelTitulo() const { return title_; }

  void TAlumCalcFields(dbase::Table& alum);
  bool QRBand2BeforePrint();

 private:
  std::unique_ptr<Ui::TListadosForm> ui_;
  ListingFilter filter_;
  QString title_;
  dbase::Table TAlum_;
  ui::BandReport QR_;
};

extern TListadosForm* ListadosForm;

}  // namespace tarvel::listings
