/*
 * Clears an input record to idle; press time 0 rules out a double click.
 */
#include "gui/core/VInput.h"

namespace vela::gui {

void VInput::Reset() {
  x = y = -1;
  dx = dy = 0;
  for (bool& flag : flags) flag = false;
  lastButton = 0;
  lastPressTime = 0;
  keyState = 0;
}

}  // namespace vela::gui
