// Step 24's filter dialog "Configurar listado": the group, subject and
// division that limit a listing, whether subjects are shown, and which of
// the two listings is made. It has no logic of its own; the step reads it.
#pragma once

#include <memory>

#include "listings/listing.hpp"
#include "platform/form.hpp"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class TSelecListadosForm;
}

namespace tarvel::listings {

class TSelecListadosForm : public ui::Form {
  Q_OBJECT

 public:
  explicit TSelecListadosForm(QWidget* owner);
  ~TSelecListadosForm() override;

  QLineEdit* EditGrup() const;
  QLineEdit* EditAsig() const;
  QLineEdit* EditDiv() const;
  QCheckBox* CBMostrarAsig() const;
  QCheckBox* CBSepararGrupos() const;
  QPushButton* BitBtn1() const;

  // The filter as typed and ticked.
  ListingFilter filter() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<Ui::TSelecListadosForm> ui_;
};

extern TSelecListadosForm* SelecListadosForm;

}  // namespace tarvel::listings
