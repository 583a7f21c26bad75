// VControl: keyboard focus, mouse capture, the pointer and the input record's position and modifiers.
#include <X11/Xlib.h>

#include <cstdio>

#include "gui/core/VControl.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VXError.h"
#include "gui/resources/VGlobals.h"

namespace vela::gui {

namespace {
// The pointer events that are reported to the control's window while it holds the grab.
constexpr long kGrabMask =
    ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonMotionMask;

// Focus may name a window of the host that has gone or is not viewable: never let that reach the host's
// error handler.
void SetFocusSafely(Display* display, Window target) {
  VXErrorTrap trap(display);
  XSetInputFocus(display, target, RevertToNone, CurrentTime);
  // XSetInputFocus returns before the server has answered, so a refusal arrives later; the trap
  // has to stay in place until this point to receive it.
  trap.Sync();
}
}  // namespace

// ---- focus ----

void VControl::Focussing(bool focus) {
  // Only records the focus in the state bits; the request to the X server is made by Focus.
  if (focus)
    state |= kStateFocused;
  else
    state &= ~kStateFocused;
}

// Taking the focus remembers the window that had it, and giving it up hands it back to that
// window, but only while this window still holds it.
void VControl::Focus(bool take) {
  if (destroying.load() || !(state & kStateMapped)) return;
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (take) {
    // Without this return a second Focus(true) would store the control's own window in
    // previousFocus, and the way back would be lost.
    if (focus == window) return;
    previousFocus = focus;
    SetFocusSafely(display, window);
  } else if (focus == window) {
    SetFocusSafely(display, previousFocus);
  }
}

void VControl::FocusTopParent() {
  if (!globals || !globals->hostWindow) return;
  Display* display = ActiveDisplay();
  if (!display) return;
  const Window host = static_cast<Window>(globals->hostWindow);
  Window root = 0, up = 0;
  Window* kids = nullptr;
  unsigned count = 0;
  bool known = false;
  {
    // The block ends this trap before SetFocusSafely sets up its own.
    VXErrorTrap trap(display);
    known = XQueryTree(display, host, &root, &up, &kids, &count) && !trap.Failed();
  }
  // Xlib allocates the child list even though only the parent is wanted here, so it is freed
  // before the failure return as well.
  if (kids) XFree(kids);
  if (!known) return;
  // Goes up one level at most. With host 5, parent 3 and root 1 the focus goes to 3; with the root
  // as parent, or no parent, it goes to 5 itself.
  SetFocusSafely(display, (up == 0 || up == root) ? host : up);
}

void VControl::ActivateOwner() {
  if (parent) parent->Focus(true);
}

// ---- mouse capture and pointer ----

void VControl::MouseSetCapture() {
  // Capture and flag are set before the server is asked and taken back below if it refuses the
  // grab.
  capture.store(this);
  if (input) input->flags[kFlagCaptured] = true;
  Display* display = ActiveDisplay();
  if (!window || !display) return;
  // With owner events off (False), pointer events are reported relative to this window even when
  // the pointer is outside it.
  int result = XGrabPointer(display, window, False, kGrabMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (result != GrabSuccess) {
    std::fprintf(stderr, "Error: Mouse Capture failed%s\n", result == GrabNotViewable ? "(win not viewable)." : ".");
    capture.store(nullptr);
    if (input) input->flags[kFlagCaptured] = false;
  }
}

void VControl::MouseReleaseCapture() {
  if (input) input->flags[kFlagCaptured] = false;
  capture.store(nullptr);
  Display* display = ActiveDisplay();
  if (display) XUngrabPointer(display, CurrentTime);
}

void VControl::MousePointer(int x, int y) {
  Display* display = ActiveDisplay();
  // A source of None makes the warp unconditional, wherever the pointer is now; x and y count from
  // this window's corner.
  if (display && window) XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
}

void VControl::MousePosition(int x, int y) {
  if (!input) return;
  // A repeated position clears the deltas, so the last movement is not applied twice, and
  // MousePosChanged is not called.
  if (x == input->x && y == input->y) {
    input->dx = input->dy = 0;
    input->flags[kFlagMoving] = false;
    return;
  }
  // The deltas need the old position, so they come before x and y are overwritten: from (10, 20)
  // to (13, 18) gives dx 3 and dy -2.
  input->dx = x - input->x;
  input->dy = y - input->y;
  input->x = x;
  input->y = y;
  input->flags[kFlagMoving] = true;
  MousePosChanged(input->dx, input->dy);
}

bool VControl::GetPointerPosition(VPoint& point) const {
  Display* display = ActiveDisplay();
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  // XQueryPointer also returns False when the pointer is on another screen; point is then left as
  // it was.
  if (!display || !window || !XQueryPointer(display, window, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  point = VPoint(wx, wy);
  return true;
}

bool VControl::PointerInside() const {
  VPoint p;
  return GetPointerPosition(p) && client.ContainsInclusive(p);
}

bool* VControl::MouseState() { return input ? input->flags : nullptr; }

bool VControl::MouseTracking() { return input && input->flags[kFlagTracking]; }

void VControl::Modifiers(int xstate) {
  if (!input) return;
  // These flags come from the state mask of an X event, while UpdateModifiers sets the same three
  // from the record's keyState.
  input->flags[kFlagShift] = (xstate & ShiftMask) != 0;
  input->flags[kFlagCtrl] = (xstate & ControlMask) != 0;
  input->flags[kFlagAlt] = (xstate & Mod1Mask) != 0;
}

void VControl::UpdateModifiers(int, bool) {
  if (!input) return;
  input->flags[kFlagShift] = (input->keyState & kKeyStateShift) != 0;
  input->flags[kFlagCtrl] = (input->keyState & kKeyStateCtrl) != 0;
  input->flags[kFlagAlt] = (input->keyState & kKeyStateAlt) != 0;
}

}  // namespace vela::gui
