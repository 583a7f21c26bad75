#include "XRoundTrips.h"

#include <dlfcn.h>

#include <atomic>

namespace {

constexpr int kSlots = 32;

struct Slot {
  std::atomic<Display*> display{nullptr};
  std::atomic<long> count{0};
};
Slot slots[kSlots];
std::atomic<long> total{0};
std::atomic<bool> wrapperUsed{false};

struct ThreadSlot {
  Display* display;
  long count;
};
thread_local ThreadSlot threadSlots[kSlots];
thread_local long threadTotal = 0;

// The slot of display, taking a free one on first sight; null when the table is full.
Slot* SlotOf(Display* display, bool add) {
  for (Slot& slot : slots) {
    Display* seen = slot.display.load();
    if (seen == display) return &slot;
    if (seen == nullptr) {
      if (!add) return nullptr;
      Display* expected = nullptr;
      if (slot.display.compare_exchange_strong(expected, display) || expected == display) return &slot;
    }
  }
  return nullptr;
}

ThreadSlot* ThreadSlotOf(Display* display, bool add) {
  for (ThreadSlot& slot : threadSlots) {
    if (slot.display == display) return &slot;
    if (slot.display == nullptr) {
      if (!add) return nullptr;
      slot.display = display;
      return &slot;
    }
  }
  return nullptr;
}

using ReplyFunction = int (*)(Display*, void*, int, int);

ReplyFunction RealReply() {
  static const ReplyFunction real = reinterpret_cast<ReplyFunction>(dlsym(RTLD_NEXT, "_XReply"));
  return real;
}

}  // namespace

// Xlib's reply wait (Status _XReply(Display*, xReply*, int extra, Bool discard)); the reply record is
// passed through untouched, so its type is not needed here.
extern "C" __attribute__((visibility("default"))) int _XReply(Display* display, void* reply, int extra,
                                                               int discard) {
  wrapperUsed.store(true, std::memory_order_relaxed);
  total.fetch_add(1, std::memory_order_relaxed);
  if (Slot* slot = SlotOf(display, true)) slot->count.fetch_add(1, std::memory_order_relaxed);
  ++threadTotal;
  if (ThreadSlot* slot = ThreadSlotOf(display, true)) ++slot->count;
  return RealReply()(display, reply, extra, discard);
}

namespace quillon::xcount {

long RoundTrips(Display* display) {
  if (!display) return total.load();
  const Slot* slot = SlotOf(display, false);
  return slot ? slot->count.load() : 0;
}

long ThreadRoundTrips(Display* display) {
  if (!display) return threadTotal;
  const ThreadSlot* slot = ThreadSlotOf(display, false);
  return slot ? slot->count : 0;
}

bool Counting() {
  if (wrapperUsed.load()) return true;
  // Ask the server something: the wrapper sees it when it is the function in use.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XSync(display, False);
  XCloseDisplay(display);
  return wrapperUsed.load();
}

}  // namespace quillon::xcount
