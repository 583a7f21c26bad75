// The display a host passes with effEditOpen. The engine library holds no X11, so the plug-in module
// installs the toolkit's function that looks at it (the toolkit keeps its own connection and only learns
// the server from it).
#pragma once

namespace vela::shell {

using HostDisplayAdopter = void (*)(void* display);

// Host thread. Does nothing for a null display or before the toolkit installed its adopter.
void AdoptHostDisplay(void* display);
void SetHostDisplayAdopter(HostDisplayAdopter adopter);

}  // namespace vela::shell
