// The per-group student listing: the course's students by group and name,
// each group on a page of its own under a band with the group and the column
// headings that comes again on every further page of the group; the running
// number goes on across groups. Twin of the one-list window (listas.hpp).
#pragma once

#include <memory>

#include "data/shared_state.hpp"
#include "listings/listing.hpp"
#include "platform/band_report.hpp"
#include "platform/form.hpp"

namespace Ui {
class TListadosbForm;
}

namespace tarvel::listings {

class TListadosbForm : public ui::Form {
  Q_OBJECT

 public:
  // Opens the course's students (the group's, when the filter names one); a
  // DbError when table alum or one of its fields is missing.
  TListadosbForm(QWidget* owner, data::SharedState& state, const ListingFilter& filter);
  ~TListadosbForm() override;

  dbase::Table& QueryAlum() { return QueryAlum_; }
  ui::BandReport& QR() { return QR_; }
  const QString& LabelTitulo() const { return title_; }

  void QueryAlumCalcFields(dbase::Table& alum);
  bool QRBand2BeforePrint();
  void QRGroup1AfterPrint() {}

 private:
  std::unique_ptr<Ui::TListadosbForm> ui_;
  ListingFilter filter_;
  QString title_;
  dbase::Table QueryAlum_;
  ui::BandReport QR_;
};

extern TListadosbForm* ListadosbForm;

}  // namespace tarvel::listings
