#include "gui/core/VXError.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace vela::gui {

namespace {
std::atomic<bool> xErrorFlag{false};
// Serialises install/restore pairs of different threads so a previous handler is never lost.
std::recursive_mutex& TrapLock() {
  static std::recursive_mutex lock;
  return lock;
}
}  // namespace

int XErrorReport(Display* display, XErrorEvent* error) {
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof(text) - 1);
  std::fprintf(stderr, "XError Message: %s\n", text);
  if (error->request_code < 128) {
    char key[16];
    char request[256] = {};
    std::snprintf(key, sizeof(key), "%d", error->request_code);
    XGetErrorDatabaseText(display, "XRequest", key, "", request, sizeof(request) - 1);
    std::fprintf(stderr, "XError Message: (%s)\n", request);
  }
  std::fprintf(stderr, "XError Message: Request=%i\n", static_cast<int>(error->request_code));
  std::fprintf(stderr, "XError Message: Serial=%i\n", static_cast<int>(error->serial));
  std::fprintf(stderr, "XError Message: Minor=%i\n", static_cast<int>(error->minor_code));
  std::fprintf(stderr, "XError Message: XID=%i\n", static_cast<int>(error->resourceid));
  xErrorFlag.store(true);
  return 0;
}

bool XErrorOccurred() { return xErrorFlag.load(); }
void ClearXError() { xErrorFlag.store(false); }

namespace {
int XErrorQuiet(Display*, XErrorEvent*) {
  xErrorFlag.store(true);
  return 0;
}
}  // namespace

VXErrorTrap::VXErrorTrap(Display* d, bool quiet) : display(d), previous(nullptr) {
  // The display lock first, then the trap's: event handling holds the display lock (the GUI lock) when it
  // sets a trap, so a trap set the other way round (trap, then a request that needs the display) on another
  // thread would deadlock with it. Both locks are re-entrant on one thread.
  if (display) XLockDisplay(display);
  TrapLock().lock();
  ClearXError();
  previous = XSetErrorHandler(quiet ? &XErrorQuiet : &XErrorReport);
}

VXErrorTrap::~VXErrorTrap() {
  XSetErrorHandler(previous);
  TrapLock().unlock();
  if (display) XUnlockDisplay(display);
}

}  // namespace vela::gui
