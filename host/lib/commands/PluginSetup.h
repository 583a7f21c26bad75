// What the preset and routing commands of quillon-host share: loading and starting a plug-in with the
// command's host options, and the options that prepare its programs before the command works
// (--bank FILE.fxb, then --program N, then --preset FILE.fxp). Main thread.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "HostCommand.h"
#include "VstHost.h"

namespace quillon::host {

// --program, --preset, --bank.
const std::vector<CommandOption>& ProgramSetupOptions();

// Loads the module and runs the host's start sequence (open, rate, block size, mains on). Null with
// the reason on `err` ("quillon-host COMMAND: PATH: why").
std::unique_ptr<Plugin> StartPlugin(const std::string& path, const HostOptions& options, const char* command,
                                    std::ostream& err);

// Applies --bank, --program and --preset in that order. False with the reason on `err`.
bool ApplyProgramSetup(Plugin& plugin, const CommandArgs& args, const char* command, std::ostream& err);

// Strict integer parsing for option values. False when `text` is not entirely a number in [low, high].
bool ParseBoundedInt(const std::string& text, long long low, long long high, long long* value);

}  // namespace quillon::host
