/*
 * Sets the label's text before refreshing it, so the repaint shows the new name.
 */
#include "gui/matrix/VMatrixPortLabels.h"

#include "gui/widgets/VLabel.h"

namespace vela::gui {

void ShowPortName(VLabel<false>* label, const vela::data::datastring<32, char>& text) {
  if (!label) return;
  label->SetLabel(text);
  label->Refresh();
}

}  // namespace vela::gui
