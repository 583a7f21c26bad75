// VPluginEditor: who handles the editor's X events, and the signal that tells the host an edit happened.
//
// The editor's windows live on the plug-in's own X connection, never on a Display a host passes with
// effEditOpen: a host may close that connection or pass another one later, and one that passes it but
// never calls "_XEventProc" would leave every event of ours unread in its queue. On our own connection
// the events reach only us, so nobody else can deliver them and nothing is delivered twice. The rule,
// per kind of host:
//   - Ardour (passes its Display, calls "_XEventProc" for every event on its connection, effEditIdle on
//     its GUI thread): effEditIdle drains our connection. The procedure it calls sees only the host's own
//     events and ignores them (events of another connection are never ours).
//   - Qtractor, MusE (no Display, effEditIdle on the GUI thread 15 to 24 times a second): effEditIdle.
//   - A host that passes a Display but delivers nothing, and a bare host without effEditIdle: the shared
//     idle thread, on its tick.
// So: effEditIdle drains while the host keeps calling it; when it has not been called since the editor
// opened, or not for kHostIdleTimeoutMs, the idle thread drains. drainLock makes sure that at the moment
// the path changes only one thread reads and dispatches events. Either way the queue is emptied every tick
// while the editor is open, so it stays bounded.
#include <X11/Xlib.h>

#include <chrono>

#include "editor/VPluginEditor.h"
#include "editor/VPluginPanel.h"
#include "gui/core/VControl.h"
#include "gui/core/VDisplayConnection.h"
#include "shell/VPlugin.h"

namespace {
// Longer than the slowest host idle period seen (Qtractor, 67 ms) with room for a busy GUI thread.
constexpr int64_t kHostIdleTimeoutMs = 250;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

bool VPluginEditor::HostDrives() const {
  const int64_t last = lastHostIdleMs.load();
  return last != 0 && NowMs() - last <= kHostIdleTimeoutMs;
}

void VPluginEditor::HostIdle() {
  lastHostIdleMs.store(NowMs());
  Tick();
}

void VPluginEditor::Tick() {
  DrainEvents();
  // Not under drainLock: MusE calls effEditIdle again from inside audioMasterUpdateDisplay.
  SignalEdits();
}

void VPluginEditor::DrainEvents() {
  std::unique_lock<std::mutex> guard(drainLock, std::try_to_lock);
  if (!guard.owns_lock()) return;  // another thread drains right now; nested calls find it held too
  Display* display = vela::gui::ActiveDisplay();
  if (!display) return;
  // Brings in what the server has for us by now (the Expose of a window mapped at open, for one).
  XSync(display, False);
  const Window panelWindow = panel ? panel->GetWindow() : 0;
  // Only what is queued now: events the handling itself causes (repaints) wait for the next tick.
  for (int left = XEventsQueued(display, QueuedAlready); left > 0; --left) {
    // The event procedure takes events of its own kind out of the queue (Expose, ConfigureNotify).
    if (XEventsQueued(display, QueuedAlready) == 0) break;
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == DestroyNotify && panelWindow && event.xdestroywindow.window == panelWindow)
      panelDestroyed.store(true);
    vela::gui::VControl::eventProc(&event);
  }
}

void VPluginEditor::SignalEdits() {
  if (!editsPending.load()) return;
  if (signalling.exchange(true)) return;  // nested inside our own host call: the outer call signals
  editsPending.store(false);
  plugin->SignalChunkEdited();
  signalling.store(false);
}
