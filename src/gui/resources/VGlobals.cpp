#include "gui/resources/VGlobals.h"

#include "threading/VThread.h"

namespace {
// The time-stamp counter after a short pause, so instances made in quick succession differ.
uint32_t SeedFromClock() {
  vela::threading::VThread::Sleep(3);
#if defined(__x86_64__) || defined(__i386__)
  return static_cast<uint32_t>(__builtin_ia32_rdtsc());
#else
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&SeedFromClock));
#endif
}
}  // namespace

VGlobals::VGlobals() : idCounter(0), hostWindow(0), cursor(nullptr) { generator.Seed(SeedFromClock()); }
