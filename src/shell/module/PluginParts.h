// What the plug-in module puts together beyond the engine library (PluginParts.cpp, beside the entry point).
#pragma once

namespace vela::shell {

// Installs the five process-wide hooks through which engine-side code reaches the GUI. Runs while the
// library loads (static initialisation, before the host can call the entry point); calling it again
// changes nothing. Each hook left unset has a safe default: no editor object, a host display ignored,
// messages on standard error, no monitor lines (and a system display that is not freed), no tooltips.
void InstallPluginParts();

}  // namespace vela::shell
