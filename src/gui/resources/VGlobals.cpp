#include "gui/resources/VGlobals.h"

#include <atomic>
#include <cstdint>

namespace {
// The time-stamp counter mixed with a count of the sets made so far, so that sets made in quick succession
// (in one editor open: the panel's and its message dialog's) differ without a pause between them.
uint32_t SeedFromClock() {
  static std::atomic<uint32_t> made{0};
  const uint32_t serial = made.fetch_add(1) * 0x9E3779B9u;
#if defined(__x86_64__) || defined(__i386__)
  return static_cast<uint32_t>(__builtin_ia32_rdtsc()) ^ serial;
#else
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&SeedFromClock)) ^ serial;
#endif
}
}  // namespace

VGlobals::VGlobals() : idCounter(0), hostWindow(0), cursor(nullptr) { generator.Seed(SeedFromClock()); }
