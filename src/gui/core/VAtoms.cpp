/*
 * Looks up X atoms by VAtomId and caches them for a single connection, the load-time display. The
 * first request there fetches the whole set and later ones read the table under the lock; other
 * displays go straight to XInternAtom. VForgetAtoms makes the table invalid again.
 */
#include "gui/core/VAtoms.h"

#include <mutex>

#include "gui/core/VDisplayConnection.h"

namespace vela::gui {

namespace {

constexpr int kCount = static_cast<int>(VAtomId::kCount);
constexpr int kCreated = 2;  // the first kCreated names are made when missing
// The order must match VAtomId, whose values index this array, and the names to be created must
// stay in front.
const char* const kNames[kCount] = {"_VELAWND",
                                    "_XEventProc",
                                    "WM_DELETE_WINDOW",
                                    "_MOTIF_WM_HINTS",
                                    "_WIN_HINTS",
                                    "KWM_WIN_DECORATION",
                                    "_NET_WM_WINDOW_TYPE",
                                    "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                    "_NET_WM_WINDOW_TYPE_NORMAL"};

// Constant-initialised and trivially destroyed: safe for threads that still ask while the module unloads.
std::mutex tableLock;
Display* tableDisplay = nullptr;  // whose atoms the table holds; null: none
Atom table[kCount] = {};

}  // namespace

Atom VAtom(Display* display, VAtomId id) {
  if (!display || id == VAtomId::kCount) return None;
  const int index = static_cast<int>(id);
  if (display != LoadTimeDisplay()) return XInternAtom(display, kNames[index], index < kCreated ? False : True);
  {
    std::lock_guard<std::mutex> guard(tableLock);
    if (tableDisplay == display) return table[index];
  }
  // Filled without the lock, so two threads may both ask the server. They get the same atoms, and
  // the one that comes second drops its copy below.
  Atom made[kCount] = {};
  XInternAtoms(display, const_cast<char**>(kNames), kCreated, False, made);
  XInternAtoms(display, const_cast<char**>(kNames + kCreated), kCount - kCreated, True, made + kCreated);
  std::lock_guard<std::mutex> guard(tableLock);
  if (tableDisplay != display) {
    for (int i = 0; i < kCount; ++i) table[i] = made[i];
    tableDisplay = display;
  }
  return table[index];
}

void VForgetAtoms(Display* display) {
  std::lock_guard<std::mutex> guard(tableLock);
  // Clearing the owner is enough: the old values stay in the array but are not returned until a
  // new fetch has overwritten them.
  if (tableDisplay == display) tableDisplay = nullptr;
}

}  // namespace vela::gui
