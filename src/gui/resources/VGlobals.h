// The per-instance resource set handed to the editor and every control. X-free: window ids are plain integers.
#pragma once

#include <atomic>

#include "data/datastring.h"
#include "gui/resources/VRandom.h"
#include "threading/VMutex.h"

namespace vela::gui {
class VCursor;
}

// Built by the plug-in object (host thread); lives as long as it. The id counter changes only atomically
// (timer threads, editor open/close); the other fields are written by the editor on the host's thread.
class VGlobals {
 public:
  // Counter 0, empty texts, no host window or cursor, the mutex ready, the generator seeded from the clock
  // and a count of the sets made (so that two sets made in quick succession differ).
  VGlobals();
  // Frees the texts and destroys the mutex; owns nothing else.
  ~VGlobals() = default;
  VGlobals(const VGlobals&) = delete;
  VGlobals& operator=(const VGlobals&) = delete;

  // Timers take the next id by an atomic increment; the editor reads and resets it by an exchange.
  int NextId() { return idCounter.fetch_add(1) + 1; }
  int ExchangeId(int value) { return idCounter.exchange(value); }

  std::atomic<int> idCounter;
  vela::data::datastring<32, char> name;
  vela::data::datastring<32, char> directory;
  unsigned long hostWindow;  // X Window of the editor's last open; 0 while closed
  vela::gui::VCursor* cursor;  // the editor's cursor while open, else null; not owned
  vela::threading::VMutexOS lock;
  vela::math::random::generator::VRandomMarsaglia generator;
};
