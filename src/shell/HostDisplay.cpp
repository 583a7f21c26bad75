/*
 * Hands the host's display to an installed function, kept in an atomic pointer so it can be
 * replaced between calls.
 */
#include "shell/HostDisplay.h"

#include <atomic>

namespace vela::shell {

namespace {
std::atomic<HostDisplayAdopter> adopterHook{nullptr};
}

void AdoptHostDisplay(void* display) {
  HostDisplayAdopter adopter = adopterHook.load();
  if (display && adopter) adopter(display);
}

void SetHostDisplayAdopter(HostDisplayAdopter adopter) { adopterHook.store(adopter); }

}  // namespace vela::shell
