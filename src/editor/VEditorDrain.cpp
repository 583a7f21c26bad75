// VPluginEditor: who handles the editor's X events, and the signal that tells the host an edit happened.
//
// The editor's windows live on the plug-in's own X connection, never on a Display a host passes with
// effEditOpen: a host may close that connection or pass another one later, and one that passes it but
// never calls "_XEventProc" would leave every event of ours unread in its queue. On our own connection
// the events reach only us, so nobody else can deliver them and nothing is delivered twice. The rule,
// per kind of host:
//   - Ardour (passes its Display, calls "_XEventProc" for every event on its connection, effEditIdle on
//     its GUI thread): effEditIdle drains our connection. The procedure it calls gets the host's own events
//     and ignores them (they name no window of ours).
//   - Qtractor, MusE (no Display, effEditIdle on the GUI thread 15 to 24 times a second): effEditIdle.
//   - A host that passes a Display but delivers nothing, and a bare host without effEditIdle: the shared
//     idle thread, on its tick.
// So: effEditIdle drains while the host keeps calling it; when it has not been called since the editor
// opened, or not for kHostIdleTimeoutMs, the idle thread drains. drainLock (one for the process, like the
// connection) makes sure that only one thread reads and dispatches events, also at the moment the path
// changes and with several instances open; effEditIdle waits for an idle-thread pass still running, so
// each of the host's ticks has handled what was queued when it came. Either way the queue is emptied every
// tick while the editor is open, so it stays bounded.
#include <X11/Xlib.h>

#include <chrono>
#include <thread>
#include <vector>

#include "editor/VPluginEditor.h"
#include "editor/VPluginPanel.h"
#include "gui/core/VControl.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/resources/VGlobals.h"
#include "shell/VPlugin.h"

namespace {
// Longer than the slowest host idle period seen (Qtractor, 67 ms) with room for a busy GUI thread.
constexpr int64_t kHostIdleTimeoutMs = 250;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::mutex VPluginEditor::drainLock;
std::atomic<std::thread::id> VPluginEditor::drainOwner{};

bool VPluginEditor::HostDrives() const {
  const int64_t last = lastHostIdleMs.load();
  return last != 0 && NowMs() - last <= kHostIdleTimeoutMs;
}

void VPluginEditor::HostIdle() {
  lastHostIdleMs.store(NowMs());
  Tick(true);
}

void VPluginEditor::Tick(bool hostThread) {
  DrainEvents(hostThread);
  // Not under drainLock: MusE calls effEditIdle again from inside audioMasterUpdateDisplay.
  SignalEdits();
}

void VPluginEditor::DrainEvents(bool hostThread) {
  // A nested call on the draining thread (a host calling effEditIdle from inside a callback we made while
  // handling an event) returns at once.
  if (drainOwner.load() == std::this_thread::get_id()) return;
  // The host's tick waits for an idle-thread pass still running, so that when effEditIdle returns its
  // events are handled; the idle thread never waits for the host.
  std::unique_lock<std::mutex> guard(drainLock, std::defer_lock);
  if (hostThread)
    guard.lock();
  else if (!guard.try_lock())
    return;
  drainOwner.store(std::this_thread::get_id());
  // A server that hung up is seen on the socket first; the lost connection is then handed out no more.
  vela::gui::CheckLoadTimeDisplay();
  Display* display = vela::gui::ActiveDisplay();
  if (display) DrainQueued(display);
  drainOwner.store(std::thread::id());
}

void VPluginEditor::DrainQueued(Display* display) {
  // Brings in what the server has for us by now (the Expose of a window mapped at open, for one).
  XSync(display, False);
  // Only what is queued now: events the handling itself causes (repaints) wait for the next tick.
  std::vector<XEvent>& batch = drainBatch;
  batch.clear();
  // Under the display lock, so that another reader of the connection (a message box's own loop) cannot
  // empty the queue between the count and the read: XNextEvent must never block here.
  XLockDisplay(display);
  for (int left = XEventsQueued(display, QueuedAlready); left > 0 && XEventsQueued(display, QueuedAlready) > 0;
       --left) {
    XEvent event;
    XNextEvent(display, &event);
    batch.push_back(event);
  }
  XUnlockDisplay(display);
  // A host that destroys its window (MusE) destroys the panel's with it. The events still queued for them
  // would make the procedure ask the server about windows that are gone: they are dropped, and the
  // editor stops using the cursor it defined on the host's window.
  const Window panelWindow = panel ? panel->GetWindow() : 0;
  for (const XEvent& event : batch)
    if (event.type == DestroyNotify && panelWindow && event.xdestroywindow.window == panelWindow)
      panelDestroyed.store(true);
  const bool dropPanelEvents = panelDestroyed.load();
  if (dropPanelEvents && globals) globals->cursor = nullptr;
  bool handled = false;
  for (XEvent& event : batch) {
    if (dropPanelEvents && panel && panel->IsSubcontrol(event.xany.window)) continue;
    vela::gui::VControl::eventProc(&event);
    handled = true;
  }
  // The drawing is done on the server when the tick returns: a host that destroys its window between two
  // effEditIdle calls (MusE) must not find our requests for it still in flight.
  if (handled) XSync(display, False);
  batch.clear();
}

void VPluginEditor::SignalEdits() {
  if (!editsPending.load()) return;
  if (signalling.exchange(true)) return;  // nested inside our own host call: the outer call signals
  editsPending.store(false);
  plugin->SignalChunkEdited();
  signalling.store(false);
}
