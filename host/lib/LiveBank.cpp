/*
 * Keeps a plug-in's whole bank in one file from run to run. LoadLiveBank applies the file at the
 * start and, when that fails, restores the programs the plug-in had and moves the file aside;
 * SaveLiveBank captures the bank and replaces the file in one step. LiveBankStart carries the
 * outcome: maySave is false when an unusable file still sits at the path. SaveLiveBank does not
 * look at that flag, so its caller has to.
 */
#include "LiveBank.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PresetFile.h"

namespace quillon::host {

namespace {

// lstat does not follow links, so a dangling link counts as existing and is not mistaken for a
// missing bank.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// mkdir -p of the folder holding `path`.
bool MakeParents(const std::string& path, std::string* error) {
  // The search starts at 1 to skip the root's slash: /a/b/live.fxb makes /a, then /a/b, and leaves
  // the last part alone.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot make the folder " + folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Tries live.fxb.damaged, then live.fxb.damaged-2 and so on up to -999. Taken names are skipped
// because rename would replace them; an empty result means the file was not moved.
std::string MoveAside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = path + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
    if (Exists(aside)) continue;
    return rename(path.c_str(), aside.c_str()) == 0 ? aside : "";
  }
  return "";
}

// write may take only part of the data: if 4096 of 10000 bytes go out, the next turn sends the
// other 5904.
bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string DefaultLiveBankPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // Only absolute paths count; without one in either variable the result is empty.
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    base = std::string(home) + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/quillon/live.fxb";
}

LiveBankStart LoadLiveBank(Plugin& plugin, const std::string& path) {
  LiveBankStart start;
  if (!Exists(path)) {
    start.state = LiveBankStart::State::Missing;
    start.message = "no saved bank at " + path + " yet: starting with the plug-in's own programs";
    return start;
  }
  if (access(path.c_str(), R_OK) != 0) {
    start.state = LiveBankStart::State::Damaged;
    start.maySave = false;
    start.message = path + ": " + std::strerror(errno) +
                    "; starting with the plug-in's own programs; this run will not save the bank over it";
    return start;
  }
  // Taken before the file is applied, so that a failed load can be undone.
  const std::vector<unsigned char> own = plugin.GetChunk(false);
  const VstInt32 ownProgram = plugin.CurrentProgram();
  PresetFile preset;
  std::string error;
  bool ok = ReadPresetFile(path, &preset, &error);
  // Checked before ApplyPreset, so a program file never reaches the plug-in.
  if (ok && preset.kind != PresetKind::Bank) {
    ok = false;
    error = path + " is a program file, not a bank";
  }
  if (ok && !ApplyPreset(plugin, preset, &error)) {
    ok = false;
    error = path + ": " + error;
  }
  if (ok) {
    start.state = LiveBankStart::State::Loaded;
    return start;
  }
  // A plug-in may have taken part of the bank before refusing: put its own programs back.
  if (!own.empty()) plugin.SetChunk(own, false);
  // Selected after the chunk is back, so the number refers to the restored programs.
  plugin.SetProgram(ownProgram);
  start.state = LiveBankStart::State::Damaged;
  // Moving the file frees the path, so a later save cannot overwrite it.
  start.keptAs = MoveAside(path);
  start.message = error + "; starting with the plug-in's own programs; ";
  if (!start.keptAs.empty()) {
    start.message += "the file is kept as " + start.keptAs;
  } else {
    start.maySave = false;
    start.message += "the file could not be moved aside, so this run will not save the bank over it";
  }
  return start;
}

bool SaveLiveBank(Plugin& plugin, const std::string& path, std::string* error) {
  PresetFile preset;
  // Capturing comes first, so a failure here leaves the disk untouched.
  if (!CapturePreset(plugin, PresetKind::Bank, &preset, error)) return false;
  const std::vector<unsigned char> image = EncodePresetFile(preset);
  if (!MakeParents(path, error)) return false;
  // The temporary file is in the target's folder because rename cannot cross file systems; the
  // process id keeps two running hosts apart.
  const std::string temporary = path + ".tmp-" + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  // The data is flushed before the rename, so the final name is not given to contents still
  // waiting to be written.
  const bool written = WriteAll(fd, image.data(), image.size()) && fsync(fd) == 0;
  // close may change errno, so the write's error is kept for the message.
  const int saved = errno;
  if (close(fd) != 0 || !written) {
    *error = "cannot write " + temporary + ": " + std::strerror(written ? errno : saved);
    unlink(temporary.c_str());
    return false;
  }
  // rename swaps the file in one step: until it succeeds, the previous bank stays whole at path.
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace quillon::host
