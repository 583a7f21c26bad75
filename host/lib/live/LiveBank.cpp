/*
 * Restores a plug-in's bank from disk and saves it back by replacing the file as a whole.
 * LoadLiveBank first copies the plug-in's own state, so that a refused bank can be undone, and
 * reports through maySave whether a later save is allowed. Saving captures the bank, encodes it in
 * memory and passes the bytes to WriteLiveBankFile. Loading, saving and clearing leftovers do not
 * check the lock themselves: the caller has to hold a LiveBankLock around them and heed maySave.
 */
#include "LiveBank.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PresetFile.h"

namespace quillon::host {

namespace {

// lstat looks at the name itself, so a link whose target is gone still counts as existing:
// LoadLiveBank does not take it for a missing bank, and MoveAside does not rename over it.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// mkdir -p of the folder holding `path`.
bool MakeParents(const std::string& path, std::string* error) {
  // The search starts at 1 to skip the root slash, and the last component is never made:
  // "/a/b/live.fxb" makes "/a", then "/a/b". Folders already there answer EEXIST and are passed
  // over.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot make the folder " + folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Takes the first free name among PATH.damaged, PATH.damaged-2 up to PATH.damaged-999, because
// rename would silently replace an earlier kept file. Empty when the rename fails or all the names
// are taken.
std::string MoveAside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = path + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
    if (Exists(aside)) continue;
    return rename(path.c_str(), aside.c_str()) == 0 ? aside : "";
  }
  return "";
}

// One write may take only part of the data, so it goes on from where the last one stopped and
// retries after a signal. On failure errno is left for the caller's message.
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
  // maySave keeps its default of true here, so the save at exit can create the first bank.
  if (!Exists(path)) {
    start.state = LiveBankStart::State::Missing;
    start.message = "no saved bank at " + path + " yet: starting with the plug-in's own programs";
    return start;
  }
  // A file that cannot be read is left in place and the plug-in is not touched; only saving is
  // turned off.
  if (access(path.c_str(), R_OK) != 0) {
    start.state = LiveBankStart::State::Damaged;
    start.maySave = false;
    start.message = path + ": " + std::strerror(errno) +
                    "; starting with the plug-in's own programs; this run will not save the bank over it";
    return start;
  }
  // Taken before ApplyPreset can change anything; the refusal path below puts both back.
  const std::vector<unsigned char> own = plugin.GetChunk(false);
  const VstInt32 ownProgram = plugin.CurrentProgram();
  PresetFile preset;
  std::string error;
  bool ok = ReadPresetFile(path, &preset, &error);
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
  // After the chunk, because restoring a bank may itself change the selected program.
  plugin.SetProgram(ownProgram);
  start.state = LiveBankStart::State::Damaged;
  start.keptAs = MoveAside(path);
  start.message = error + "; starting with the plug-in's own programs; ";
  if (!start.keptAs.empty()) {
    start.message += "the file is kept as " + start.keptAs;
  } else {
    // The file still stands at `path`, and the rename at the end of a save would destroy it.
    start.maySave = false;
    start.message += "the file could not be moved aside, so this run will not save the bank over it";
  }
  return start;
}

LiveBankLock::LiveBankLock(const std::string& bankPath) {
  const std::string path = bankPath + ".lock";
  // On this early return the state stays Failed and fd stays -1, so the destructor has nothing to
  // close.
  if (!MakeParents(path, &message)) return;
  // O_NOFOLLOW: a link planted in its place is refused, not followed to whatever it names.
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    message = "cannot make the lock file " + path + ": " + std::strerror(errno);
    return;
  }
  // LOCK_NB answers at once instead of waiting for the other run to end.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    if (reason == EWOULDBLOCK) {
      // The buffer is zeroed and one byte is held back, so strtol stops at a NUL: "1234\n" gives
      // 1234. An empty file gives 0, and the message then names no process.
      char text[32] = {};
      const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
      const long holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
      state = State::Busy;
      message = bankPath + " is in use by another quillon-host live" +
                (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string());
    } else {
      message = "cannot lock " + path + ": " + std::strerror(reason);
    }
    close(fd);
    fd = -1;
    return;
  }
  // Who holds it, for the message of the next one that tries; the lock is what counts, not this text.
  const std::string pid = std::to_string(getpid()) + "\n";
  // Emptied first, or a shorter number would leave the tail of a longer one: "987\n" over
  // "12345\n" would read "987\n5\n".
  const bool noted = ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
  (void)noted;
  state = State::Held;
}

LiveBankLock::~LiveBankLock() {
  if (fd >= 0) close(fd);  // releases the lock
}

// For "/a/live.fxb" it scans "/a" for names that start with "live.fxb.tmp-" and go on after it.
// Without the lock this could delete the file another run is just writing.
std::vector<std::string> RemoveStaleTemporaries(const std::string& bankPath) {
  const size_t slash = bankPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : bankPath.substr(0, slash);
  const std::string prefix = (slash == std::string::npos ? bankPath : bankPath.substr(slash + 1)) + ".tmp-";
  std::vector<std::string> removed;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return removed;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    struct stat info;
    // Files and links only (unlink removes a link itself); a folder of that name is not ours.
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && unlink(path.c_str()) == 0) removed.push_back(path);
  }
  closedir(dir);
  return removed;
}

bool WriteLiveBankFile(const std::string& path, const std::vector<unsigned char>& image, std::string* error) {
  if (!MakeParents(path, error)) return false;
  // mkostemp creates the file exclusively under a name nobody could guess: whatever was planted beside
  // the bank (a link to another file above all) is never opened.
  std::string name = path + ".tmp-XXXXXX";
  // mkostemp fills in the six X's in place, so `name` holds the real file name afterwards. The
  // file starts with mode 0600.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot make a temporary file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string temporary = name;
  auto fail = [&](const std::string& what, int reason) {
    *error = what + ": " + std::strerror(reason);
    unlink(temporary.c_str());
    return false;
  };
  struct stat old;
  bool ok = true;
  int reason = 0;
  // The mask drops the file type bits and keeps the permissions: 0100644 becomes 0644. With no
  // regular file at `path`, the 0600 stays.
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 07777) != 0) {
    ok = false;
    reason = errno;
  }
  // fsync comes before the rename, so that PATH does not come to name a file whose data never
  // reached the disk.
  if (ok && !(WriteAll(fd, image.data(), image.size()) && fsync(fd) == 0)) {
    ok = false;
    reason = errno;
  }
  // Closed even after a failure, but its error is reported only if nothing failed earlier.
  if (close(fd) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  if (!ok) return fail("cannot write " + temporary, reason);
  // The temporary file lies in the same folder, hence on the same file system, so the rename swaps
  // old for new in one step.
  if (rename(temporary.c_str(), path.c_str()) != 0) return fail("cannot rename " + temporary + " to " + path, errno);
  return true;
}

bool SaveLiveBank(Plugin& plugin, const std::string& path, std::string* error) {
  PresetFile preset;
  // Nothing on disk is touched until the plug-in has delivered its bank.
  if (!CapturePreset(plugin, PresetKind::Bank, &preset, error)) return false;
  return WriteLiveBankFile(path, EncodePresetFile(preset), error);
}

}  // namespace quillon::host
