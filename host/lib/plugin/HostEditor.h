// The host's editor window and X event pump, driving a plug-in editor the ways Linux hosts do. The
// windows are on the host's own X connection; they are passed to effEditOpen with (or without) that
// connection's Display*.
//
// Threads: one thread (the host's GUI thread) makes the windows, opens and closes the editor, pumps and
// sends effEditIdle. The plug-in must outlive an open editor (the window installs a callback hook on it).
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quillon::host {

class Plugin;

enum class EditorMode {
  // Like Ardour: the Display* goes in effEditOpen's value; the procedure of "_XEventProc" is picked up
  // when a child window is reparented into the host's window, and from then on called for every event on
  // the host's connection, the host's own windows included. effEditIdle about 20 times a second.
  kArdour,
  // The Display* goes in value; for each event the event window's "_XEventProc" is read and called.
  kWindowProperty,
  // Value 0, and "_XEventProc" is never read; effEditIdle every 40 ms while pumping.
  kNoDisplay,
  // Like Qtractor: value 0; the window passed is an unmapped 160 x 160 child of an unmapped 160 x 160
  // top-level; after effEditOpen the host asks effEditGetRect, sizes the window to it, moves it into a new
  // top-level of that size and maps both. Answers sizeWindow by resizing both. effEditIdle 15 times a second.
  kQtractor,
  // Like MusE: value 0, its own top-level window as parent, effEditGetRect after effEditOpen, effEditIdle
  // 24 times a second, and effEditIdle again from inside audioMasterUpdateDisplay. Closing destroys the
  // window (and with it every child) without effEditClose; the next open makes a new window.
  kMusE,
  // The Display* goes in value, but the host never calls "_XEventProc" and never sends effEditIdle.
  kDisplayNoDelivery,
  // No Display, no delivery, no effEditIdle.
  kBare,
};

using XEventProcedure = void (*)(XEvent*);

// Ways real hosts make life hard for a plug-in's threads, on top of the mode's behaviour.
struct Hostility {
  // audioMasterUpdateDisplay first sleeps this long (a host busy redrawing), on the calling thread ...
  int updateDisplayDelayMs = 0;
  // ... and then calls effEditIdle from inside it, as MusE does (MusE style does so without this flag).
  bool idleInsideUpdateDisplay = false;
  // audioMasterAutomate and audioMasterUpdateDisplay made on another thread than the GUI thread are
  // handed to the GUI thread, and the caller waits until its pump has handled them (there, UpdateDisplay
  // brings the nested effEditIdle when the host makes one).
  bool forwardToGuiThread = false;
};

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
  bool Valid() const { return display && (window || mode == EditorMode::kMusE) && !lost.load(); }
  bool Lost() const { return lost.load(); }
  Display* GetDisplay() const { return display; }
  // The host's top-level editor window (0 for MusE style while closed).
  Window GetWindow() const { return window; }
  // The window handed to effEditOpen (Qtractor style: the child inside the top-level).
  Window PluginWindow() const { return pluginWindow; }
  EditorMode Mode() const { return mode; }
  // Where the top-level goes (root coordinates); applies now and to windows made later.
  void Move(int x, int y);

  // Opens the editor the way the mode's host does. Returns the plug-in's answer to effEditOpen.
  long Open(Plugin& plugin);
  // Closes it the way the mode's host does (MusE style: destroys the window, no effEditClose).
  void Close(Plugin& plugin);

  // One event through the mode's path (what the pump does with each event it reads).
  void Deliver(XEvent& event);
  // Handles every event already queued; returns how many. Then runs the side work, if set.
  int PumpPending();
  // Work the host's GUI thread does on every pass of its pump besides its own queue (a second
  // connection it also reads). Null: none.
  void SetSideWork(std::function<void()> work) { sideWork = std::move(work); }
  // Set before Open. The GUI thread is the one that made this window.
  void SetHostility(const Hostility& h) { hostility = h; }
  // Calls handed over from other threads and handled by the pump so far.
  long Forwarded() const { return forwarded.load(); }
  // Pumps for ms milliseconds, sending effEditIdle to plugin (when given) at the mode's rate.
  int PumpFor(int ms, Plugin* plugin = nullptr);
  // Pumps until predicate() is true or ms have passed; returns predicate(). With a plug-in, effEditIdle
  // goes to it at the mode's rate meanwhile.
  template <typename Predicate>
  bool PumpUntil(int ms, Predicate predicate, Plugin* plugin = nullptr);
  // Milliseconds between effEditIdle calls of the mode's host; 0 for hosts that send none.
  int IdlePeriodMs() const;
  // Another rate for the mode's effEditIdle (a host set up to idle faster or slower); 0 or less: none.
  void SetIdlePeriodMs(int ms) { idlePeriodMs = ms > 0 ? ms : 0; }
  // One effEditIdle, if the mode's host sends them; true when sent.
  bool Idle(Plugin& plugin);

  XEventProcedure Procedure() const { return procedure; }
  // The procedure as read, before it is called (the sign-extended 32-bit item).
  long ProcedureItem() const { return procedureItem; }
  long Calls() const { return calls; }
  long EventsSeen() const { return events; }
  // effEditIdle calls made from inside audioMasterUpdateDisplay (MusE style).
  long NestedIdles() const { return nestedIdles.load(); }
  // X errors the host's own handler has seen on any connection (it reports them and carries on).
  static long ErrorCount();

 private:
  bool WaitForEvent(int ms);
  Window MakeTopLevel(int width, int height, bool map);
  void InstallHook(Plugin& plugin);
  void RemoveHook();

  static void OnConnectionLost(Display* display, void* self);

  EditorMode mode;
  std::atomic<bool> lost{false};
  Display* display = nullptr;
  Window window = 0;
  Window pluginWindow = 0;
  int x = 0, y = 0, width = 1, height = 1;
  // An UpdateDisplay as the host answers it on the thread it runs on.
  void AnswerUpdateDisplay();
  void HandleForwarded();

  Plugin* hooked = nullptr;
  std::function<void()> sideWork;
  Hostility hostility;
  std::thread::id guiThread;
  std::mutex forwardLock;
  std::condition_variable forwardDone;
  std::deque<int> forwardQueue;  // opcodes waiting for the GUI thread
  long forwardServed = 0, forwardAsked = 0;
  std::atomic<long> forwarded{0};
  XEventProcedure procedure = nullptr;
  long procedureItem = 0;
  long calls = 0;
  long events = 0;
  std::atomic<long> nestedIdles{0};
  int idlePeriodMs = -1;  // -1: the mode's own rate
};

template <typename Predicate>
bool EditorWindow::PumpUntil(int ms, Predicate predicate, Plugin* plugin) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  const int period = plugin ? IdlePeriodMs() : 0;
  auto nextIdle = Clock::now();
  while (!predicate() && Clock::now() < end) {
    PumpPending();
    if (period > 0 && Clock::now() >= nextIdle) {
      Idle(*plugin);
      nextIdle = Clock::now() + std::chrono::milliseconds(period);
    }
    if (predicate()) break;
    WaitForEvent(5);
  }
  PumpPending();
  return predicate();
}

}  // namespace quillon::host
