// The host's editor window and X event pump, delivering X events to a plug-in editor the ways Linux hosts
// do. The window is a top-level X window on the host's own X connection; it is passed to effEditOpen with
// (or without) that connection's Display*.
//
// Threads: one thread (the host's GUI thread) makes the window, opens and closes the editor and pumps.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>

namespace quillon::host {

class Plugin;

enum class EditorMode {
  // Like Ardour: the Display* goes in effEditOpen's value; the procedure of "_XEventProc" is picked up
  // when a child window is reparented into the host's window, and from then on called for every event on
  // the host's connection, the host's own windows included.
  kArdour,
  // The Display* goes in value; for each event the event window's "_XEventProc" is read and called.
  kWindowProperty,
  // Like most hosts: value 0, and "_XEventProc" is never read (the plug-in must see to its own events).
  kNoDisplay,
};

using XEventProcedure = void (*)(XEvent*);

// The host's process-wide X policy, installed before a plug-in is loaded and when an editor window opens:
// X errors are reported and survived; an I/O error (the server went away) is reported and left to the
// connection's own exit handler, which for ours and the plug-in's marks the connection lost instead of
// ending the process (Xlib's default exit handler still exits for connections without one).
void InstallHostXErrorHandlers();

// Reads window's "_XEventProc" as hosts do: one format-32 item whose low 32 bits are sign-extended to an
// address. Null when the window has no such property (or is gone).
XEventProcedure ReadEventProcedure(Display* display, Window window);

// Reads the property of the event's window and calls the procedure; false when there is none.
bool DeliverThroughProperty(Display* display, XEvent* event);

class EditorWindow {
 public:
  // Opens its own X connection (displayName, or $DISPLAY when null) and a top-level window of the size.
  EditorWindow(EditorMode mode, int width, int height, const char* displayName = nullptr);
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // False also once the server has gone away (the connection is lost and no longer used).
  bool Valid() const { return display && window && !lost.load(); }
  bool Lost() const { return lost.load(); }
  Display* GetDisplay() const { return display; }
  Window GetWindow() const { return window; }
  EditorMode Mode() const { return mode; }

  // effEditGetRect (the window takes the editor's size), then effEditOpen with the window and, in the
  // modes that pass it, the Display*. Returns the plug-in's answer.
  long Open(Plugin& plugin);
  void Close(Plugin& plugin);

  // One event through the mode's path (what the pump does with each event it reads).
  void Deliver(XEvent& event);
  // Handles every event already queued; returns how many.
  int PumpPending();
  // Pumps for ms milliseconds, sending effEditIdle to plugin (when given) about every 40 ms.
  int PumpFor(int ms, Plugin* plugin = nullptr);
  // Pumps until predicate() is true or ms have passed; returns predicate().
  template <typename Predicate>
  bool PumpUntil(int ms, Predicate predicate);

  XEventProcedure Procedure() const { return procedure; }
  // The procedure as read, before it is called (the sign-extended 32-bit item).
  long ProcedureItem() const { return procedureItem; }
  long Calls() const { return calls; }
  long EventsSeen() const { return events; }
  // X errors the host's own handler has seen on any connection (it reports them and carries on).
  static long ErrorCount();

 private:
  bool WaitForEvent(int ms);

  static void OnConnectionLost(Display* display, void* self);

  EditorMode mode;
  std::atomic<bool> lost{false};
  Display* display = nullptr;
  Window window = 0;
  XEventProcedure procedure = nullptr;
  long procedureItem = 0;
  long calls = 0;
  long events = 0;
};

template <typename Predicate>
bool EditorWindow::PumpUntil(int ms, Predicate predicate) {
  for (int waited = 0; waited < ms && !predicate(); waited += 5) {
    PumpPending();
    if (predicate()) break;
    WaitForEvent(5);
  }
  PumpPending();
  return predicate();
}

}  // namespace quillon::host
