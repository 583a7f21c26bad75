// The GUI lock: a control's state, its drawing and the device swaps of its drawing context change under
// it, whichever thread enters the control. Its place among the other locks is written in
// VDisplayConnection.h. It is a lock of its own, not Xlib's: it holds with or without a connection (none at
// all, or one that was lost), and a connection that is lost is never locked.
// Nested guards on one thread are fine.
#pragma once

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
// function) in one.
class VGuiUnlock {
 public:
  VGuiUnlock();
  ~VGuiUnlock();
  VGuiUnlock(const VGuiUnlock&) = delete;
  VGuiUnlock& operator=(const VGuiUnlock&) = delete;

 private:
  int depth;
};

// Levels of the GUI lock the calling thread holds.
int GuiLockDepth();

}  // namespace vela::gui
