// The process-wide X display handles of the toolkit: the load-time display (opened while the library
// loads) and the host display (the one a host passes with effEditOpen). Every Xlib call of the toolkit
// goes to ActiveDisplay().
#pragma once

#include <X11/Xlib.h>

namespace vela::gui {

// The host display when one is set, else the load-time display; null when neither exists. Any thread.
Display* ActiveDisplay();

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
