#include "organiser/window/from_types.hpp"

#include "grouping/ui/tipos.hpp"
#include "organiser/window/organizar.hpp"
#include "platform/report_view.hpp"

namespace tarvel::organiser {

bool RunOrganizerFromTypes(grouping::ui::TTiposForm& tipos) {
  TypesScreenLists lists;
  lists.nonCommonSubjects = tipos.logic().NonCommonSubjects.items();
  lists.countedOptionalSubjects = tipos.logic().CountedOptionalSubjects.items();
  // The loader marks SELEC on these rows (and clears it on the others).
  tipos.ODBRVTipos()->enumerateSelected(
      [&lists](dbase::Table& t) { lists.selectedTypes.push_back(t.field("N").asInteger()); });
  const bool hasGroupTypes = tipos.TTipGrup().active() && !tipos.TTipGrup().isEmpty();
  // The organiser's window belongs to the main window, as the types screen does.
  QWidget* owner = tipos.parentWidget() ? tipos.parentWidget() : &tipos;
  return RunOrganizer(owner, tipos.state(), lists, hasGroupTypes);
}

}  // namespace tarvel::organiser
