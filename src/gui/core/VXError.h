// The toolkit's X error policy. Inside a host an X error must never abort the process, and errors of the
// plug-in's own connection are the plug-in's business: the connection carries its own error hook, so
// none of them ever reaches the host's process-wide handler (nor does our policy touch the host's).
// - Inside a VXErrorTrap (a request whose failure is an answer: a property read, a window that may be
//   gone) an error sets the trap's flag and is reported on standard error ("XError Message: ..."), or
//   kept quiet for a quiet trap.
// - Outside any trap, BadWindow and BadDrawable are dropped quietly: they come from requests that met a
//   window destroyed by someone else meanwhile (a host destroying its window, and ours with it, while a
//   tick draws). Any other error is reported and survived.
#pragma once

#include <X11/Xlib.h>

namespace vela::gui {

// Writes the error lines ("XError Message: ...") to standard error, sets the flag, returns 0.
int XErrorReport(Display* display, XErrorEvent* error);

bool XErrorOccurred();
void ClearXError();

// Puts the policy above on a connection the plug-in opened (OpenOwnDisplay does). Once per connection.
void InstallConnectionErrorPolicy(Display* display);

// Routes the errors of the plug-in's connection to this trap for its lifetime (clearing the flag first).
// Guard requests that wait for a reply (property reads, queries): their errors arrive inside the call.
// Call Sync() before the trap ends for requests without a reply. Any thread; traps of different threads
// are serialised by a process-wide lock (a leaf, taken after Xlib's display lock).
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
  bool previousQuiet;
  int previousDepth;
};

}  // namespace vela::gui
