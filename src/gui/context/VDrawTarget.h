// The display, drawable and graphics context one drawing call works on; false when any of them is missing.
#pragma once

#include <X11/Xlib.h>

#include "gui/context/VDrawDevice.h"
#include "gui/core/VDisplayConnection.h"

namespace vela::gui::context {

struct VDrawTarget {
  explicit VDrawTarget(VDrawDevice* device)
      : display(vela::gui::ActiveDisplay()),
        drawable(device ? device->GetDrawable() : 0),
        gc(device ? device->Get() : nullptr) {}
  explicit operator bool() const { return display && drawable && gc; }

  Display* display;
  Drawable drawable;
  GC gc;
};

}  // namespace vela::gui::context
