/*
 * Supplies the X display side of the system data: opening the display, reading its monitor
 * rectangles and destroying it. The display may also be published as the shared one, so opening
 * and destroying both check that pointer.
 */
#include "gui/core/VDisplay.h"
#include "system/VSystemDataX11.h"

namespace vela::system {

namespace {
void DestroyDisplay(vela::gui::VDisplay* display) {
  // Cleared before the delete so no one finds a dangling shared pointer; a different shared
  // display is left in place.
  if (vela::gui::VDisplay::Shared() == display) vela::gui::VDisplay::SetShared(nullptr);
  delete display;
}

bool MonitorRect(const vela::gui::VDisplay* display, int index, int rect[4]) {
  if (!display || index < 0 || index >= static_cast<int>(display->Monitors().size())) return false;
  const vela::gui::VRect& r = display->Monitors()[static_cast<size_t>(index)];
  rect[0] = r.x1;
  rect[1] = r.y1;
  rect[2] = r.Width();
  rect[3] = r.Height();
  return true;
}
}  // namespace

VSystemData::DisplayHooks X11DisplayHooks() {
  VSystemData::DisplayHooks hooks;
  hooks.destroy = &DestroyDisplay;
  hooks.monitorRect = &MonitorRect;
  return hooks;
}

// Load time: the monitors of the display at load; the first system data's display serves the process.
void VSystemData::getDisplayInfos() {
  if (display) return;
  display = new vela::gui::VDisplay();
  display->AllMonitorRects();
  if (!vela::gui::VDisplay::Shared()) vela::gui::VDisplay::SetShared(display);
}

}  // namespace vela::system
