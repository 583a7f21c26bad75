// Draining the plug-in's connection and dispatching its events (the rule is in VDisplayConnection.h).
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "gui/core/VControl.h"
#include "gui/core/VControlRegistry.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VGuiLock.h"
#include "gui/resources/VGlobals.h"

namespace vela::gui {

namespace {
// Constant-initialised and trivially destroyed, like the GUI lock.
std::recursive_mutex drainLock;
std::atomic<std::thread::id> drainOwner{};

// Rounds of one pass: what is queued, then what handling it caused (repaint requests come back from the
// server as events, the exposures of a mapping too). Each round after the first costs one round trip.
constexpr int kMaxRounds = 4;

bool SocketReadable(Display* display) {
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
}

// Events ready without waiting: those Xlib read already, else whatever the socket holds (read now).
bool Queued(Display* display) {
  if (XEventsQueued(display, QueuedAlready) > 0) return true;
  if (!SocketReadable(display)) return false;
  return XEventsQueued(display, QueuedAfterReading) > 0;
}

// Reads up to limit events that are queued now. Under Xlib's lock, so that another reader (a modal
// dialog's loop) cannot empty the queue between the count and the read: XNextEvent never blocks here.
int ReadQueued(Display* display, XEvent* out, int limit) {
  int n = 0;
  XLockDisplay(display);
  while (n < limit && XEventsQueued(display, QueuedAlready) > 0) XNextEvent(display, &out[n++]);
  XUnlockDisplay(display);
  return n;
}

// Kinds no handler acts on: read and dropped at no cost (a panel's creation brings thousands of property
// notifications of its own windows), so they count only towards the bound of reads.
bool Cheap(int type) {
  return type == PropertyNotify || type == VisibilityNotify || type == ReparentNotify || type == GravityNotify ||
         type == CreateNotify || type == CirculateNotify;
}

// An exposure or a configuration of a window with another of the same kind later in the batch: the later
// one stands for both (an exposure redraws the whole control; the last configuration is the one that
// holds), so each window is painted once per batch.
bool Superseded(const XEvent* batch, int i, int n) {
  const int type = batch[i].type;
  if (type != Expose && type != ConfigureNotify) return false;
  for (int j = i + 1; j < n; ++j)
    if (batch[j].type == type && batch[j].xany.window == batch[i].xany.window) return true;
  return false;
}

class OwnerMark {
 public:
  OwnerMark() : previous(drainOwner.exchange(std::this_thread::get_id())) {}
  ~OwnerMark() { drainOwner.store(previous); }

 private:
  std::thread::id previous;
};
}  // namespace

bool DrainingHere() { return drainOwner.load() == std::this_thread::get_id(); }

VDrainGuard::VDrainGuard() { drainLock.lock(); }

VDrainGuard::~VDrainGuard() { drainLock.unlock(); }

int Dispatch(XEvent* event) {
  if (!event) return 0;
  if (event->type == DestroyNotify) {
    // Ours destroyed by someone else (the host's window went, and ours with it): the control forgets the
    // window, so that nothing more is drawn on it or asked about it. Ours destroyed by us left the
    // registry first and are not found.
    const Window gone = event->xdestroywindow.window;
    VGuiLock lock;
    VControl* control = VControlRegistry::FindWindow(gone);
    if (control && control->window == gone) {
      VControlRegistry::ForgetWindow(gone, control);
      control->window = 0;
      // The globals' cursor is defined on the host's window, an ancestor of this one: gone as well.
      if (control->globals) control->globals->cursor = nullptr;
    }
    return 0;
  }
  return VControl::eventProc(event);
}

VDrainPass Drain(bool wait) {
  VDrainPass pass;
  // A nested call (a host calling effEditIdle from inside a call made while handling an event) returns.
  if (DrainingHere()) return pass;
  std::unique_lock<std::recursive_mutex> guard(drainLock, std::defer_lock);
  if (wait)
    guard.lock();
  else if (!guard.try_lock())
    return pass;
  OwnerMark mark;
  // A server that hung up is seen on the socket first; the lost connection is then handed out no more.
  CheckLoadTimeDisplay();
  Display* display = LoadTimeDisplay();
  if (!display) return pass;
  pass.ran = true;
  XEvent batch[64];
  int reads = 0;  // every event read, the cheap ones included
  auto more = [&] { return pass.events < kMaxDrainEvents && reads < kMaxDrainReads; };
  for (int round = 0; round < kMaxRounds && more(); ++round) {
    if (round > 0) {
      // What the handling caused: its requests reach the server and their events come back.
      XSync(display, False);
      if (XEventsQueued(display, QueuedAlready) == 0) break;
    } else if (!Queued(display)) {
      break;
    }
    bool read = false;
    while (more() && !LoadTimeDisplayLost()) {
      const int n = ReadQueued(display, batch, 64);
      if (n == 0) break;
      read = true;
      reads += n;
      for (int i = 0; i < n; ++i) pass.events += Cheap(batch[i].type) ? 0 : 1;
      // Windows destroyed by someone else first: the other events of this batch for them (an unmapping,
      // a crossing) are then dropped instead of handled on windows that are gone.
      for (int i = 0; i < n; ++i)
        if (batch[i].type == DestroyNotify) Dispatch(&batch[i]);
      for (int i = 0; i < n; ++i)
        if (batch[i].type != DestroyNotify && !Superseded(batch, i, n)) Dispatch(&batch[i]);
    }
    if (!read || LoadTimeDisplayLost()) break;
    if (round == kMaxRounds - 1 || !more()) {
      // The drawing is done on the server when the pass returns: a host that destroys its window between
      // two ticks must not find our requests for it still in flight.
      XSync(display, False);
    }
  }
  pass.bounded = !more() && !LoadTimeDisplayLost() && XEventsQueued(display, QueuedAlready) > 0;
  return pass;
}

}  // namespace vela::gui
