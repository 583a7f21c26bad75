#include "gui/core/VGuiLock.h"

#include "gui/core/VDisplayConnection.h"

namespace vela::gui {

namespace {
// The display this thread locked first and how many levels it holds.
thread_local Display* heldDisplay = nullptr;
thread_local int heldDepth = 0;

// Locks the active display; when a host display was adopted meanwhile, moves over to it, so that every
// thread that gets the lock after the adoption holds the same one.
Display* LockActive() {
  for (;;) {
    Display* display = ActiveDisplay();
    if (!display) return nullptr;
    XLockDisplay(display);
    if (ActiveDisplay() == display) return display;
    XUnlockDisplay(display);
  }
}
}  // namespace

VGuiLock::VGuiLock() {
  if (heldDepth == 0) {
    heldDisplay = LockActive();
  } else if (heldDisplay) {
    XLockDisplay(heldDisplay);
  }
  ++heldDepth;
}

VGuiLock::~VGuiLock() {
  --heldDepth;
  if (heldDisplay) XUnlockDisplay(heldDisplay);
  if (heldDepth == 0) heldDisplay = nullptr;
}

VGuiUnlock::VGuiUnlock() : display(heldDisplay), depth(heldDepth) {
  if (display)
    for (int i = 0; i < depth; ++i) XUnlockDisplay(display);
  heldDisplay = nullptr;
  heldDepth = 0;
}

VGuiUnlock::~VGuiUnlock() {
  if (display)
    for (int i = 0; i < depth; ++i) XLockDisplay(display);
  heldDisplay = display;
  heldDepth = depth;
}

int GuiLockDepth() { return heldDepth; }

void GuiLockedIdleCall(void (*function)(void*), void* data) {
  VGuiLock lock;
  function(data);
}

}  // namespace vela::gui
