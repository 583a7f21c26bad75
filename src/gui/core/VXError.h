// The toolkit's X error policy. Inside a host an X error must never abort the process: while the toolkit
// reads its own window properties it installs a handler that reports the error on standard error, sets a
// flag and returns. Xlib's handler is process-wide (shared with the host), so it is installed only for the
// duration of one read and the previous handler is put back.
#pragma once

#include <X11/Xlib.h>

namespace vela::gui {

// Writes the error lines ("XError Message: ...") to standard error, sets the flag, returns 0.
int XErrorReport(Display* display, XErrorEvent* error);

bool XErrorOccurred();
void ClearXError();

// Installs XErrorReport for its lifetime (clearing the flag first) and restores the previous handler.
// Guard requests that wait for a reply (property reads, queries): their errors arrive inside the call.
// Call Sync() before the trap ends for requests without a reply. Any thread; install/restore pairs of
// different threads are serialised by a process-wide lock.
class VXErrorTrap {
 public:
  // quiet: no lines on standard error (for asking whether a window still exists).
  explicit VXErrorTrap(Display* display, bool quiet = false);
  ~VXErrorTrap();
  VXErrorTrap(const VXErrorTrap&) = delete;
  VXErrorTrap& operator=(const VXErrorTrap&) = delete;
  // Whether an error arrived since the trap was set.
  bool Failed() const { return XErrorOccurred(); }
  void Sync() {
    if (display) XSync(display, False);
  }

 private:
  Display* display;
  int (*previous)(Display*, XErrorEvent*);
};

}  // namespace vela::gui
