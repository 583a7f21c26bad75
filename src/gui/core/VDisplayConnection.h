// The process-wide X display handles of the toolkit: the load-time display (opened while the library
// loads) and the host display (the one a host passes with effEditOpen). Every Xlib call of the toolkit
// goes to ActiveDisplay().
//
// A connection the plug-in opens itself may lose its server while the host runs (a restarted X server, a
// dropped SSH forwarding). Xlib's default answer ends the process, so each such connection carries its own
// I/O error exit handler (the process-wide handler belongs to the host): it marks the connection lost, and
// from then on ActiveDisplay() and LoadTimeDisplay() no longer hand it out and the toolkit leaves it alone.
#pragma once

#include <X11/Xlib.h>

namespace vela::gui {

// The display of the calling thread's innermost VDisplayScope; else the host display when one is set, else
// the load-time display; null when none exists or the load-time display is lost. Any thread.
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

Display* LoadTimeDisplay();  // null once lost
Display* HostDisplay();

// XOpenDisplay(name) with the exit handler that marks the connection lost when it is the load-time one.
// Every connection the plug-in opens itself is opened here. Null when the server cannot be reached.
Display* OpenOwnDisplay(const char* name);

// Library load (static initialisation thread): OpenOwnDisplay on $DISPLAY or ":0.0"; flushes once on success,
// writes "Error: XOpenDisplay failed.\n" on failure. A second call while open does nothing.
void OpenLoadTimeDisplay();
// Library unload: closes the load-time display if open. A lost connection (also one whose server hung up
// unnoticed, seen on its socket) is closed without a byte written to it: Xlib frees only its own memory.
void CloseLoadTimeDisplay();

// Whether the load-time connection was lost. Any thread.
bool LoadTimeDisplayLost();
// Looks at the load-time connection's socket without reading or writing: when the server has hung up, the
// connection is marked lost (in Xlib too, so no later call of it writes to the socket) and true is returned.
// Any thread that may use the display (never the audio thread: one poll system call).
bool CheckLoadTimeDisplay();

// Host thread (editor open). Only the first non-null display is kept; later ones are ignored.
void AdoptHostDisplay(Display* display);
// The shell's adopter of the display passed with effEditOpen: it is never kept (the host owns it and may
// close it); when the plug-in has no connection of its own yet, one is opened to the same server.
void AdoptHostDisplayOfShell(void* display);
// Forgets the host display without closing it (it belongs to the host). Tests use it between hosts.
void ResetHostDisplay();

}  // namespace vela::gui
