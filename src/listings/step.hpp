// Step 24 of the main window: the filter dialog, then the preview of the
// listing it asks for. The main window keeps the dialog as its step dialog
// and, on leaving the step, deletes the listing window and then the dialog.
#pragma once

#include <QPointer>

#include "data/shared_state.hpp"
#include "platform/form.hpp"

namespace tarvel::listings {

// Shows a new filter dialog modally; on OK makes the listing window the
// dialog asks for (ListadosForm or ListadosbForm) and shows its report's
// preview, from which the user prints. `dialog` holds the dialog from the
// moment it exists (so that an error of the listing's table still leaves it
// to the step's end), and it stays until the step is left.
void ShowListings(QWidget* owner, data::SharedState& state, QPointer<ui::Form>& dialog);

// Deletes the listing window that ShowListings made, if any.
void DeleteListingForms();

}  // namespace tarvel::listings
