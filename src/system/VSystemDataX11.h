// The toolkit's side of the system data's display information (VSystemDataX11.cpp).
#pragma once

#include "system/VSystemData.h"

namespace vela::system {

// The hooks the plug-in installs into VSystemData::displayHooks: the monitor rectangles of the display
// getDisplayInfos opened, and how that display is destroyed.
VSystemData::DisplayHooks X11DisplayHooks();

}  // namespace vela::system
