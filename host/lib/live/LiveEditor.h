// The plug-in's editor for `quillon-host live`: a top-level window of our host on the user's display,
// events delivered Ardour-style (the editor's "_XEventProc" is called for every event on our
// connection), effEditIdle about every 40 ms, and the window manager's close button ending the session.
//
// Threads: the main thread only (it makes, pumps and closes the window).
#pragma once

#include <memory>
#include <string>

#include "HostEditor.h"
#include "VstHost.h"

namespace quillon::host {

class LiveEditor {
 public:
  // Opens the window titled `title` and the plug-in's editor in it. Null with the reason in *why when
  // there is no display (or it cannot be opened).
  static std::unique_ptr<LiveEditor> Open(Plugin& plugin, const std::string& title, std::string* why);
  ~LiveEditor();  // effEditClose, then the window goes
  LiveEditor(const LiveEditor&) = delete;
  LiveEditor& operator=(const LiveEditor&) = delete;

  // The X connection's descriptor, for poll.
  int Fd() const;
  // Handles every queued event; false once the user has closed the window.
  bool Pump();
  // effEditIdle when its time has come; answers the milliseconds until the next one.
  int Idle();
  bool Closed() const { return closed; }
  unsigned long WindowId() const;

 private:
  LiveEditor(Plugin& plugin, std::unique_ptr<EditorWindow> window);

  Plugin& plugin;
  std::unique_ptr<EditorWindow> window;
  Atom deleteWindow = None;
  Atom protocols = None;
  bool closed = false;
  long long nextIdle = 0;  // steady clock, ms
};

}  // namespace quillon::host
