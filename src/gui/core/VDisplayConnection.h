// The plug-in's X connection: the one Display of the toolkit, its loss, the draining of its event queue,
// dispatch to the toolkit's windows and the GUI lock. Every window of the toolkit lives here; a Display a
// host passes with effEditOpen is never used (it only names the server when the plug-in has none yet).
//
// The thread rule of the GUI (every file of src/gui and src/editor follows it; how long our threads live and
// when they are joined is threading/VThread.h's):
// - Threads that touch controls: the host's thread (effEditOpen, effEditClose, effEditIdle, the destructor),
//   the process's idle thread (idle functions: an editor's tick, the arrows' repeat, the message box) and
//   the timer threads of controls (the learn blink).
// - Who drains: Drain() only. An editor's tick calls it on the host's thread in effEditIdle, or on the idle
//   thread while the host does not call effEditIdle; the message box's idle pass calls it too. One thread
//   drains at a time. A drain asked on a thread that already drains returns at once; an idle-thread drain
//   that would have to wait returns at once too; only the host's thread waits (for a bounded pass). The
//   toolkit's modal loops (VDialog::ShowModal, VWindow::Loop) read the connection themselves: the plug-in
//   never runs one, its message box is served by Drain.
// - Locks, in their one order: the drain lock, then the GUI lock, then Xlib's own display lock (inside Xlib
//   calls). A thread holding a later one never takes an earlier one. The message box's lock comes before
//   the drain lock (its idle pass drains under it; it is never taken under ours). The locks of the control
//   registry, of the X error trap, of the idle list, of a timer and of an editor's outbox are leaves:
//   nothing else is locked and nothing is waited for while one is held.
// - Under the drain lock (and so never while another thread dispatches): reading events, dispatching them,
//   creating and destroying controls (the editor's open, close and destructor take it).
// - Under the GUI lock: every change to a control and every drawing: the event handlers, timer ticks, idle
//   functions and refreshes take it. Waiting for a thread that may want it (stopping a timer or an idle
//   function) gives it up for the wait (VGuiUnlock in VGuiLock.h).
// - Under neither: every call into the host. What a handler wants to tell the host (automation, the edit
//   signal) is queued and sent by the tick once it has let go of both locks.
// - The audio thread takes none of these locks and makes no X call.
//
// A connection the plug-in opens itself may lose its server while the host runs (a restarted X server, a
// dropped SSH forwarding). Xlib's default answer ends the process, so the connection carries its own I/O
// error exit handler (the process-wide handler belongs to the host): it marks the connection lost, and from
// then on the connection is handed out no more, never locked, never waited on and never closed (closing a
// broken connection can wait for ever on a lock some other thread held when the server went).
#pragma once

#include <X11/Xlib.h>

namespace vela::gui {

// The plug-in's connection; null when none exists or it is lost. Any thread.
Display* ActiveDisplay();
Display* LoadTimeDisplay();  // the same

// XOpenDisplay(name) with the exit handler that marks the connection lost when it is the load-time one.
// Null when the server cannot be reached.
Display* OpenOwnDisplay(const char* name);

// Library load (static initialisation thread): OpenOwnDisplay on $DISPLAY or ":0.0"; flushes once on success,
// writes "Error: XOpenDisplay failed.\n" on failure. A second call while open does nothing.
void OpenLoadTimeDisplay();
// Library unload: closes the connection if open and sound. A lost one (also one whose server hung up
// unnoticed, seen on its socket, or one Xlib is handling an I/O error on) is left alone: nothing is
// written, locked or waited for; its memory is the price of never hanging.
void CloseLoadTimeDisplay();

// Whether the connection was lost. Any thread.
bool LoadTimeDisplayLost();
// Looks at the connection's socket without reading or writing: when the server has hung up, the
// connection is marked lost (in Xlib too, so no later call of it writes to the socket) and true is returned.
// Any thread that may use the display (never the audio thread: one poll system call).
bool CheckLoadTimeDisplay();

// The shell's adopter of the display passed with effEditOpen: it is never kept (the host owns it and may
// close it); when the plug-in has no connection of its own yet, one is opened to the same server.
void AdoptHostDisplayOfShell(void* display);

// What one Drain() did.
struct VDrainPass {
  bool ran = false;   // false: skipped (another thread drains, nested, or no connection)
  int events = 0;     // events read and handed to a handler (or dropped as not ours)
  bool bounded = false;  // the bound was reached with events still queued (the next tick goes on)
};

// Reads what the connection has queued without blocking (events already read, then the socket; no round
// trip when nothing is there), dispatches each to its window, and goes on with what that handling caused
// (repaint requests and the exposures they bring back) until nothing is queued, or kMaxDrainEvents were
// handled, or kMaxDrainReads were read (kinds no handler acts on, like property notifications, are read
// and dropped without counting as handled). wait: the host's thread, which waits for a pass still running on another thread; otherwise a
// pass already running elsewhere makes this one return at once. Takes the drain lock, then the GUI lock.
constexpr int kMaxDrainEvents = 512;
constexpr int kMaxDrainReads = 8192;
VDrainPass Drain(bool wait);
// Whether the calling thread is inside Drain (its handlers run there).
bool DrainingHere();

// Holds the drain lock (and with it every other drain) for its lifetime: the editor creates and destroys
// controls under it. Re-entrant on the draining thread (a handler that closes a window).
class VDrainGuard {
 public:
  VDrainGuard();
  ~VDrainGuard();
  VDrainGuard(const VDrainGuard&) = delete;
  VDrainGuard& operator=(const VDrainGuard&) = delete;
};

// One event to the control whose window it names, found in the toolkit's registry of its windows; an event
// of a window not found there is not ours and is dropped without asking the server. A DestroyNotify of a
// window of ours that someone else destroyed (a host destroying its own window and with it ours) makes the
// control forget its window. The caller holds the drain lock or is the modal loop of a dialog.
int Dispatch(XEvent* event);

}  // namespace vela::gui
