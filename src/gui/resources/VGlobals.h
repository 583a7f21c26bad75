// The per-instance resource set handed to the editor and every control. X-free: window ids are plain integers.
#pragma once

#include <atomic>

#include "data/datastring.h"
#include "gui/resources/VRandom.h"
#include "threading/VMutex.h"

namespace vela::gui {
class VCursor;
}

class VGlobals {
 public:
  VGlobals();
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
  vela::gui::VCursor* cursor;  // not owned
  vela::threading::VMutexOS lock;
  vela::math::random::generator::VRandomMarsaglia generator;
};
