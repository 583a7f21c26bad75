#include "gui/matrix/VMatrixPortLabels.h"

namespace vela::gui {

// PENDING: filled in with the label widget (SetLabel, then Refresh) once it is available.
void ShowPortName(VLabel<false>*, const vela::data::datastring<32, char>&) {}

}  // namespace vela::gui
