// The address published in "_XEventProc". Hosts read that property as one format-32 item: on x86-64 only
// the low 32 bits travel and the host sign-extends them. So the toolkit publishes the address of a small
// jump placed below 2 GiB (where the low 32 bits, sign-extended, are the whole address) that continues in
// VControl::eventProc with the host's arguments untouched.
#pragma once

namespace vela::gui {

// The value to store as the property's one item; 0 when no such jump could be made (then the property
// must not be written: a host would call a truncated address). Built once per process, any thread.
long EventProcPropertyValue();

// A jump to target mapped below 2 GiB (written once, then read+execute only); null on failure. Each call
// maps a new one; used for the event procedure and by tests.
void* MakeLowJump(void* target);

}  // namespace vela::gui
