// `quillon-host info PLUGIN.so`: the identity of a VST 2.x plug-in as a host reads it.
#pragma once

#include <ostream>
#include <string>

#include "HostCommand.h"
#include "VstHost.h"

namespace quillon::host {

HostCommand InfoCommand();

// Text forms used in the report.
std::string FourCC(VstInt32 id);             // "Qwil"; unprintable bytes as '?'
std::string CategoryName(VstIntPtr category);  // "synth", "effect", ...
std::string FlagNames(VstInt32 flags);        // "HasEditor CanReplacing ..."; unknown bits in hex

// Prints the identity of a loaded (opened) plug-in. Main thread.
void PrintIdentity(Plugin& plugin, std::ostream& out);

}  // namespace quillon::host
