#include "gui/core/VXError.h"

#include <atomic>
#include <cstdio>
#include <mutex>

// After the standard headers: it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace vela::gui {

namespace {
std::atomic<bool> xErrorFlag{false};
// The trap in force (depth > 0) and whether it is quiet; changed only under TrapLock.
std::atomic<int> trapDepth{0};
std::atomic<bool> trapQuiet{false};

// Serialises traps of different threads, so that an error is counted by the trap that asked.
std::recursive_mutex& TrapLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Called by Xlib for every error of our connection (on whichever thread reads it, with the connection's
// lock held): it only formats and writes (XGetErrorText takes no display lock). False: the error is not
// passed on to the process-wide handler, which belongs to the host.
Bool OnOwnConnectionError(Display* display, XErrorEvent* error, xError* raw) {
  if (trapDepth.load() > 0) {
    xErrorFlag.store(true);
    if (!trapQuiet.load()) XErrorReport(display, error);
    return False;
  }
  if (raw->errorCode == BadWindow || raw->errorCode == BadDrawable) return False;
  XErrorReport(display, error);
  return False;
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

void InstallConnectionErrorPolicy(Display* display) {
  if (!display) return;
  // Xlib converts every error of a connection through its table of wire-to-error procedures before it
  // calls the process-wide handler, and calls the handler only when the procedure says so.
  for (int code = 1; code < 256; ++code) XESetWireToError(display, code, &OnOwnConnectionError);
}

VXErrorTrap::VXErrorTrap(Display* d, bool quiet) : display(d), previousQuiet(false), previousDepth(0) {
  // The display lock first, then the trap's: a request in flight on another thread may be reading an
  // error (with the display locked) that belongs to the trap that is ending.
  if (display) XLockDisplay(display);
  TrapLock().lock();
  ClearXError();
  previousQuiet = trapQuiet.load();
  previousDepth = trapDepth.fetch_add(1);
  trapQuiet.store(quiet);
}

VXErrorTrap::~VXErrorTrap() {
  trapQuiet.store(previousQuiet);
  trapDepth.store(previousDepth);
  TrapLock().unlock();
  if (display) XUnlockDisplay(display);
}

}  // namespace vela::gui
