/*
 * Runs step 24: it deletes any earlier listing window, shows a new filter dialog modally and, on
 * OK, builds whichever of the two listing windows the dialog's box picks and previews its report.
 * The windows live in globals until DeleteListingForms or the next call removes them.
 */
#include "listings/step.hpp"

#include <QCheckBox>

#include "listings/listas.hpp"
#include "listings/listasb.hpp"
#include "listings/seleclistado.hpp"

namespace tarvel::listings {

void ShowListings(QWidget* owner, data::SharedState& state, QPointer<ui::Form>& dialogHolder) {
  DeleteListingForms();
  auto* dialog = new TSelecListadosForm(owner);
  SelecListadosForm = dialog;
  // Handed to the holder before anything can throw, so a failing listing constructor still leaves
  // the dialog to the step's end.
  dialogHolder = dialog;
  if (dialog->showModal() != ui::mrOk) return;

  if (dialog->CBSepararGrupos()->isChecked()) {
    ListadosbForm = new TListadosbForm(owner, state, dialog->filter());
    ListadosbForm->QR().preview(owner);
  } else {
    ListadosForm = new TListadosForm(owner, state, dialog->filter());
    ListadosForm->QR().preview(owner);
  }
}

void DeleteListingForms() {
  // Deleting a null pointer does nothing, so this is harmless when no listing exists; resetting
  // each global stops a second call deleting twice.
  delete ListadosbForm;
  ListadosbForm = nullptr;
  delete ListadosForm;
  ListadosForm = nullptr;
}

}  // namespace tarvel::listings
