// The GUI lock: a control's drawing and the device swaps of its drawing context happen under it, whichever
// thread enters the control (the thread delivering X events, the idle thread, a timer thread).
//
// It is the X display lock of the active display, because event handling already holds that lock and every
// Xlib call inside a drawing needs it: a lock of our own would have to be taken inside it everywhere, an
// order that a host holding XLockDisplay around its dispatch would turn into a deadlock.
// Nested guards on one thread are fine (Xlib counts nested XLockDisplay calls). Without a display the
// guards do nothing.
#pragma once

#include <X11/Xlib.h>

namespace vela::gui {

class VGuiLock {
 public:
  // Any thread. Blocks while another thread holds the lock.
  VGuiLock();
  ~VGuiLock();
  VGuiLock(const VGuiLock&) = delete;
  VGuiLock& operator=(const VGuiLock&) = delete;
};

// Gives up every level of the GUI lock this thread holds for its lifetime and takes them back at its end.
// Wrap waits on a thread that may itself be waiting for the lock (stopping a timer, removing an idle
// function) in one. A host's own XLockDisplay levels are not ours to give up: a host that holds the display
// lock while it calls the event procedure must not make us wait for a tick.
class VGuiUnlock {
 public:
  VGuiUnlock();
  ~VGuiUnlock();
  VGuiUnlock(const VGuiUnlock&) = delete;
  VGuiUnlock& operator=(const VGuiUnlock&) = delete;

 private:
  Display* display;
  int depth;
};

// Levels of the GUI lock the calling thread holds.
int GuiLockDepth();

// The idle thread's call of one idle function, made under the GUI lock (installed for the idle thread
// by the controls that create idle timers).
void GuiLockedIdleCall(void (*function)(void*), void* data);

}  // namespace vela::gui
