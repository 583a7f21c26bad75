// VControl: position, size, coordinate translation, centring on a monitor.
#include <X11/Xlib.h>

#include <algorithm>

#include "gui/core/VControl.h"
#include "gui/core/VDisplay.h"
#include "gui/core/VDisplayConnection.h"

namespace vela::gui {

void VControl::Move(int dx, int dy) { SetPosition(frame.x1 + dx, frame.y1 + dy); }

void VControl::SetPosition(int x, int y) {
  // The size is read before frame is replaced. client needs no change, since it starts at (0, 0)
  // wherever the window is.
  const int w = frame.Width(), h = frame.Height();
  frame = VRect(x, y, x + w, y + h);
  Display* display = ActiveDisplay();
  if (display && window) XMoveWindow(display, window, x, y);
}

void VControl::SetSize(int width, int height) {
  frame.x2 = frame.x1 + width;
  frame.y2 = frame.y1 + height;
  client = VRect(0, 0, width, height);
  Display* display = ActiveDisplay();
  if (display && window)
    XResizeWindow(display, window, static_cast<unsigned>(std::max(1, width)), static_cast<unsigned>(std::max(1, height)));
}

// Takes the real geometry back from the server, which may differ from what was last requested; if
// the query fails, both rectangles keep their old values.
void VControl::Resized(bool redraw) {
  Display* display = ActiveDisplay();
  if (display && window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes)) {
      frame = VRect(attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height);
      client = VRect(0, 0, attributes.width, attributes.height);
    }
  }
  if (redraw) Refresh();
}

void VControl::GetClient2Screen(VPoint& point) const { GetClient2Screen(&point.x, &point.y); }

void VControl::GetClient2Screen(int* x, int* y) const {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  Window child = 0;
  int rx = *x, ry = *y;
  // The call returns False when the two windows are on different screens, and the caller's values
  // then stay untranslated.
  if (XTranslateCoordinates(display, window, DefaultRootWindow(display), *x, *y, &rx, &ry, &child)) {
    *x = rx;
    *y = ry;
  }
}

void VControl::GetScreen2Client(VPoint& point) const { GetScreen2Client(&point.x, &point.y); }

void VControl::GetScreen2Client(int* x, int* y) const {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  Window child = 0;
  int cx = *x, cy = *y;
  // The same translation with source and destination exchanged; x and y again change only on
  // success.
  if (XTranslateCoordinates(display, DefaultRootWindow(display), window, *x, *y, &cx, &cy, &child)) {
    *x = cx;
    *y = cy;
  }
}

void VControl::Center() {
  VDisplay* shared = VDisplay::Shared();
  // A shared display is used with the monitor list it already holds; without one, a local object
  // queries the monitors for this call alone.
  if (shared) {
    shared->CenterOnWindow(this);
    return;
  }
  VDisplay local;
  local.AllMonitorRects().CenterOnWindow(this);
}

void VControl::Center(VPoint& point) {
  VDisplay* shared = VDisplay::Shared();
  if (shared) {
    shared->CenterOnWindow(this, point);
    return;
  }
  VDisplay local;
  local.AllMonitorRects().CenterOnWindow(this, point);
}

void VControl::Foreground(bool) {
  Display* display = ActiveDisplay();
  if (display && window) XRaiseWindow(display, window);
}

void VControl::Minimized() {
  // Only a control with the menu style reacts, by closing its menu.
  if (style & kStyleMenu) CloseMenu();
}

}  // namespace vela::gui
