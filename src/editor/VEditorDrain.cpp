// VPluginEditor: which thread handles the editor's X events, and how what the handling wants to tell the
// host reaches it. The locks and their order are the connection's (gui/core/VDisplayConnection.h).
//
// The editor's windows live on the plug-in's own X connection, never on a Display a host passes with
// effEditOpen. On our own connection the events reach only us, so nobody else can deliver them and
// nothing is delivered twice. Per kind of host:
//   - Ardour (passes its Display, calls "_XEventProc" for every event on its connection, effEditIdle on its
//     GUI thread), Qtractor, MusE (no Display, effEditIdle 15 to 24 times a second): effEditIdle drains.
//     The procedure Ardour calls gets the host's own events and ignores them (the registry knows none).
//   - A host that passes a Display but delivers nothing, and a bare host without effEditIdle: the shared
//     idle thread, on its tick.
// So: effEditIdle drains while the host keeps calling it; when it has not been called since the editor
// opened, or not for the host-idle timeout, the idle thread drains. The host's tick waits for an
// idle-thread pass still running (a bounded one), so each of its ticks has handled what was queued when it
// came; the idle thread never waits.
//
// Host callbacks are never made under the drain lock or the GUI lock: automation and the edit signal that
// handlers (on whichever thread) queue are sent by the host's next effEditIdle where the host drives, else
// by the idle thread after its drain. A host that calls effEditIdle from inside such a call (MusE does, on
// the calling thread) gets an immediate return.
#include <chrono>

#include "editor/VPluginEditor.h"
#include "editor/VPluginPanel.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VGuiLock.h"
#include "gui/resources/VGlobals.h"
#include "shell/VPlugin.h"

namespace {
// Longer than the slowest host idle period seen (Qtractor, 67 ms) with room for a busy GUI thread.
std::atomic<int64_t> hostIdleTimeoutMs{250};

// Set while this thread is inside a call to the host made by FlushToHost.
thread_local bool inHostCall = false;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void VPluginEditor::SetHostIdleTimeoutMs(int ms) { hostIdleTimeoutMs.store(ms > 0 ? ms : 250); }

bool VPluginEditor::HostDrives() const {
  const int64_t last = lastHostIdleMs.load();
  return last != 0 && NowMs() - last <= hostIdleTimeoutMs.load();
}

void VPluginEditor::HostIdle() {
  // Nested inside our own call to the host, or inside a drain on this thread: nothing to wait for.
  if (inHostCall || vela::gui::DrainingHere()) return;
  lastHostIdleMs.store(NowMs());
  Tick(true);
}

void VPluginEditor::Tick(bool hostThread) {
  if (isOpenFlag.load()) vela::gui::Drain(hostThread);
  NoticeDestroyedPanel();
  // The engine's refresh requests after the events: a host that destroyed its window (MusE) did so on the
  // thread that ticks, and the drain has just seen it, so nothing is asked of windows that are gone.
  if (isOpenFlag.load() && !panelDestroyed.load()) {
    vela::gui::VFlushBatch batch;  // the refresh's repaint requests in one write, after the lock is left
    vela::gui::VGuiLock lock;
    if (fullRefresh.exchange(0)) {
      update();
    } else if (indexedPending.exchange(0)) {
      updateIndexed();
    }
  }
  // Where the host drives, its own ticks carry the messages; otherwise the idle thread does.
  if (hostThread || !HostDrives()) FlushToHost();
}

void VPluginEditor::NoticeDestroyedPanel() {
  if (!panel || panelDestroyed.load() || !isOpenFlag.load()) return;
  // The drain makes a control forget a window that someone else destroyed.
  if (panel->GetWindow() != 0) return;
  panelDestroyed.store(true);
  if (globals) globals->cursor = nullptr;  // defined on the host's window, which went first
  panel->StopTimers();
}

void VPluginEditor::Automate(int index, float value) {
  if (plugin) plugin->setParameter(index, value);
  {
    std::lock_guard<std::mutex> guard(outboxLock);
    if (automation.size() < static_cast<size_t>(kOutboxSize)) {
      automation.push_back({index, value});
      return;
    }
  }
  NoteEdit();
}

void VPluginEditor::FlushToHost() {
  if (flushing.exchange(true)) return;  // another thread flushes, or a host call of ours came back here
  {
    std::lock_guard<std::mutex> guard(outboxLock);
    sending.swap(automation);
  }
  inHostCall = true;
  for (const Automation& a : sending) plugin->SignalAutomated(a.index, a.value);
  if (editsPending.exchange(false)) plugin->SignalChunkEdited();
  inHostCall = false;
  sending.clear();
  flushing.store(false);
}
