// The organiser as the types screen's "&Org. Automática" starts it: the
// screen's subject lists, the types selected in its view of types and
// whether it holds group types, handed to RunOrganizer.
#pragma once

namespace tarvel::grouping::ui {
class TTiposForm;
}

namespace tarvel::organiser {

// For TTiposForm::RunOrganizer. True when a run was made and saved.
bool RunOrganizerFromTypes(grouping::ui::TTiposForm& tipos);

}  // namespace tarvel::organiser
