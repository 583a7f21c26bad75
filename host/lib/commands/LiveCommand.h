// `quillon-host live PLUGIN.so`: the plug-in as a JACK client of its own, with its editor in a window
// of ours, its bank kept between runs in the user's configuration folder. Runs until SIGINT or SIGTERM,
// until the editor window is closed, or until the JACK server goes away. Main thread.
#pragma once

#include "HostCommand.h"

namespace quillon::host {

HostCommand LiveCommand();

}  // namespace quillon::host
