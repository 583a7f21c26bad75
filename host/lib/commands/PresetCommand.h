// quillon-host's preset commands around the standard chunk-form preset files:
//   save-preset PLUGIN.so OUT.fxp   the current program as a program file
//   save-bank   PLUGIN.so OUT.fxb   all programs as a bank file
//   load        PLUGIN.so FILE      load a .fxp or .fxb, report it and check the chunk reads back the same
// All take --bank/--program/--preset to prepare the plug-in first. Main thread.
#pragma once

#include "HostCommand.h"

namespace quillon::host {

HostCommand SavePresetCommand();
HostCommand SaveBankCommand();
HostCommand LoadPresetCommand();

}  // namespace quillon::host
