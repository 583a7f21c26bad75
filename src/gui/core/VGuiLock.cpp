#include "gui/core/VGuiLock.h"

#include <mutex>

namespace vela::gui {

namespace {
// Process-wide like the connection. Constant-initialised and trivially destroyed: usable from the first
// static constructor to the last thread that ends during unload.
std::mutex guiLock;
std::mutex& Lock() { return guiLock; }
thread_local int heldDepth = 0;
}  // namespace

VGuiLock::VGuiLock() {
  if (heldDepth == 0) Lock().lock();
  ++heldDepth;
}

VGuiLock::~VGuiLock() {
  if (--heldDepth == 0) Lock().unlock();
}

VGuiUnlock::VGuiUnlock() : depth(heldDepth) {
  if (depth > 0) Lock().unlock();
  heldDepth = 0;
}

VGuiUnlock::~VGuiUnlock() {
  if (depth > 0) Lock().lock();
  heldDepth = depth;
}

int GuiLockDepth() { return heldDepth; }

}  // namespace vela::gui
