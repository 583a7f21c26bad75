// The process-wide X display handles of the toolkit: the load-time display (opened while the library
// loads) and the host display (the one a host passes with effEditOpen). Every Xlib call of the toolkit
// goes to ActiveDisplay().
#pragma once

#include <X11/Xlib.h>

namespace vela::gui {

// The display of the calling thread's innermost VDisplayScope; else the host display when one is set, else
// the load-time display; null when none exists. Any thread.
Display* ActiveDisplay();

// For its lifetime, ActiveDisplay() on the constructing thread is display (a null display changes nothing).
// Windows that must live on the plug-in's own connection whatever the host passed (the message box,
// whose events only the plug-in itself reads) are built and served inside such a scope.
class VDisplayScope {
 public:
  explicit VDisplayScope(Display* display);
  ~VDisplayScope();
  VDisplayScope(const VDisplayScope&) = delete;
  VDisplayScope& operator=(const VDisplayScope&) = delete;

 private:
  Display* previous;
  bool active;
};

Display* LoadTimeDisplay();
Display* HostDisplay();

// Library load (static initialisation thread): XOpenDisplay on $DISPLAY or ":0.0"; flushes once on success,
// writes "Error: XOpenDisplay failed.\n" on failure. A second call while open does nothing.
void OpenLoadTimeDisplay();
// Library unload: closes the load-time display if open.
void CloseLoadTimeDisplay();

// Host thread (editor open). Only the first non-null display is kept; later ones are ignored.
void AdoptHostDisplay(Display* display);
// The shell's adopter of the display passed with effEditOpen: it is never kept (the host owns it and may
// close it); when the plug-in has no connection of its own yet, one is opened to the same server.
void AdoptHostDisplayOfShell(void* display);
// Forgets the host display without closing it (it belongs to the host). Tests use it between hosts.
void ResetHostDisplay();

}  // namespace vela::gui
