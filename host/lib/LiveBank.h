// The bank `quillon-host live` keeps between runs: read at start, written at exit through a temporary
// file and a rename (a crash never leaves half a bank). A damaged file is moved aside, never written
// over. Main thread only, while no block runs.
#pragma once

#include <string>

#include "VstHost.h"

namespace quillon::host {

// $XDG_CONFIG_HOME/quillon/live.fxb; $HOME/.config when XDG_CONFIG_HOME is unset, empty or relative.
// Empty when neither gives an absolute folder.
std::string DefaultLiveBankPath();

struct LiveBankStart {
  enum class State { Loaded, Missing, Damaged } state = State::Missing;
  std::string message;  // one line for the user; empty when loaded
  std::string keptAs;   // where a damaged file was moved; empty when it could not be moved
  // False when a damaged file could not be moved aside: this run must not write over it.
  bool maySave = true;
};

// Loads the bank at `path` into the started plug-in. A missing file leaves the plug-in as it is; a
// file that cannot be read or that the plug-in refuses leaves the plug-in's own programs (restored if the
// plug-in took part of it) and is renamed to PATH.damaged (or PATH.damaged-2, -3, ...).
LiveBankStart LoadLiveBank(Plugin& plugin, const std::string& path);

// Writes the plug-in's bank to `path`: parent folders made as needed, then PATH.tmp-PID written,
// flushed to disk and renamed over PATH. False with a reason (and no temporary file left) on failure.
bool SaveLiveBank(Plugin& plugin, const std::string& path, std::string* error);

}  // namespace quillon::host
