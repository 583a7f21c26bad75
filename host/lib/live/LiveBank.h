// The bank `quillon-host live` keeps between runs: read at start, written at exit through a temporary
// file and a rename (a crash never leaves half a bank). A damaged file is moved aside, never written
// over. One run at a time holds a bank: a lock file beside it says which. Main thread only, while no
// block runs.
#pragma once

#include <string>
#include <vector>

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

// The run's hold on the bank at PATH: an exclusive flock on PATH.lock (made, with the bank's folders,
// as needed; never removed, so that every run locks the same file). Not the bank itself: each save
// renames a new file over it, and a lock on the old one would no longer keep anybody out. Released by
// the destructor, or by the kernel when the process ends however it ends.
class LiveBankLock {
 public:
  enum class State {
    Held,
    Busy,    // another process holds it
    Failed,  // no lock file could be made or locked (a read-only folder, a link planted in its place)
  };
  explicit LiveBankLock(const std::string& bankPath);
  ~LiveBankLock();
  LiveBankLock(const LiveBankLock&) = delete;
  LiveBankLock& operator=(const LiveBankLock&) = delete;

  State Outcome() const { return state; }
  // Why it is Busy (naming the holder's process when it wrote its number) or Failed; empty when Held.
  const std::string& Message() const { return message; }

 private:
  State state = State::Failed;
  std::string message;
  int fd = -1;
};

// While the lock is held: removes the temporary files of saves that never finished (PATH.tmp-*, left by
// a run killed while it saved) and answers their paths. Links among them are removed, never followed.
std::vector<std::string> RemoveStaleTemporaries(const std::string& bankPath);

// Writes the plug-in's bank to `path`: parent folders made as needed, then a new temporary file beside
// it (PATH.tmp-XXXXXX, created exclusively: a file or link already there is never opened) written,
// flushed to disk and renamed over PATH. The bank keeps the permissions of the file it replaces; a new
// one is readable by its owner only. False with a reason (and no temporary file left) on failure.
bool SaveLiveBank(Plugin& plugin, const std::string& path, std::string* error);
// The same for bytes already encoded.
bool WriteLiveBankFile(const std::string& path, const std::vector<unsigned char>& image, std::string* error);

}  // namespace quillon::host
