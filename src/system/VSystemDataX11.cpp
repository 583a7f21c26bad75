#include "system/VSystemData.h"

namespace vela::system {

void VSystemData::getDisplayInfos() {
  // Monitor rectangles come from the toolkit's VDisplay.
}

}  // namespace vela::system
