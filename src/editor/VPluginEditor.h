// The plug-in's editor object: turns the host's editor requests (open, close, effEditIdle) and the engine's
// change notifications (postUpdate, postUpdateIndexed) into GUI work. It owns the panel, the hidden holder
// window the panel is parked in while the host's window is closed, the message dialog and the cursor; it
// draws nothing itself. The engine reaches it only through VEditorInterface (shell/VEditorInterface.h); this
// header declares the X types it names instead of including Xlib, so its includers need not.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vst/AudioEffectX.h"
#include "shell/VEditorInterface.h"

class VGlobals;
class VPlugin;
class VPluginPanel;

namespace vela::gui {
class VControl;
class VCursor;
class VMessageDialog;
}  // namespace vela::gui

class VPluginEditor : public VEditorInterface {
 public:
  // Identifies the host; a refused host writes kStartHostUnsupported into status.
  VPluginEditor(AudioEffect* plugin, VGlobals* globals, int& status);
  ~VPluginEditor() override;

  bool open(void* window) override;  // host thread
  void close() override;             // host thread
  void Retire() override;            // host thread, before the editor is deleted
  void idle() override;              // idle thread: a tick (see Tick) unless the host makes them

  // The engine-to-editor protocol. post* only store flags: no lock, no allocation, no X call; any thread,
  // the audio thread included.
  void update() override;
  void postUpdate() override;
  void updateIndexed() override;
  void postUpdateIndexed(long index) override;
  void updateAtIndex(long index) override;

  // effEditIdle, on the host's GUI thread: from now on that thread handles the editor's X events and edit
  // signals (see Tick). A call nested inside a host callback the editor itself made returns at once.
  void HostIdle() override;
  // The panel changed state that only the chunk carries (an edit the host cannot see as a parameter move).
  // The next tick tells the host once for the whole burst. Any thread but the audio thread; only stores a flag.
  void NoteEdit() { editsPending.store(true); }
  // A control moved parameter index to value: the engine takes it now, the host is told (audioMasterAutomate)
  // by the next tick once it holds no lock of ours. Called under the GUI lock on whichever thread handled
  // the click. When kOutboxSize notifications wait already, the value still reaches the engine and the
  // host gets the edit signal for it instead of its own notification.
  void Automate(int index, float value);
  static constexpr int kOutboxSize = 256;

  static void idlestatic(void* data);
  void GetHostApp(int& status);
  void SetSize(int width, int height);

  int HostCode() const override { return hostCode; }
  bool IsOpen() const { return isOpenFlag.load(); }
  bool FullRefreshPending() const { return fullRefresh.load() != 0; }
  bool IndexedRefreshPending() const { return indexedPending.load() != 0; }
  bool IndexedFlag(int index) const { return index >= 0 && index < 256 && indexedFlags[index].load() != 0; }
  VPluginPanel* GetPanel() const { return panel; }
  vela::gui::VControl* GetHolder() const { return holder; }
  unsigned long GetHomeWindow() const { return homeWindow; }
  vela::gui::VMessageDialog* GetMessageDialog() const { return messageDialog; }
  unsigned long GetParentWindow() const { return parentWindow; }
  // How many times the panel was built (once, plus once per host that destroyed it with its window).
  int PanelBuilds() const { return panelBuilds; }
  // Whether the host's effEditIdle (rather than the idle thread) handles events now.
  bool HostDrives() const;
  // Milliseconds without effEditIdle after which the idle thread handles events again (default 250).
  // Process-wide; tests of hosts that stall shorten it so that a round costs less.
  static void SetHostIdleTimeoutMs(int ms);

 protected:
  // Makes the panel (in the holder's window); tests put a recording panel here.
  virtual VPluginPanel* MakePanel(const char* title, unsigned id, unsigned long parentWin);
  // The panel's refresh; -1 means all controls.
  virtual void RefreshPanel(long index);

  void (*idleFunction)(void*) = nullptr;
  VGlobals* globals;
  VPluginPanel* panel = nullptr;
  VPlugin* plugin;
  int32_t hostCode = 0;
  std::atomic<int32_t> indexedPending{0};
  std::atomic<int32_t> fullRefresh{0};  // the full-refresh request
  std::atomic<bool> isOpenFlag{false};
  vela::gui::VCursor* cursor = nullptr;
  unsigned long parentWindow = 0;
  vela::gui::VControl* holder = nullptr;
  // Created at the first open, never shown by the editor itself, deleted last by the destructor.
  vela::gui::VMessageDialog* messageDialog = nullptr;
  unsigned long homeWindow = 0;
  std::atomic<uint8_t> indexedFlags[256];

 private:
  // One pass of the work that needs a thread the host lets us use: the editor's X events, the engine's
  // refresh requests (at most one of the two kinds per tick, the full refresh first), then what was
  // queued for the host. Runs on effEditIdle or on the idle thread (see the rule in the .cpp).
  void Tick(bool hostThread);
  // The panel's window went with the host's (seen in the drain): its timers stop, nothing draws on it.
  void NoticeDestroyedPanel();
  // The queued automation, then after an edit burst audioMasterUpdateDisplay and audioMasterAutomate of the
  // reset switch at its value. Without any lock of ours held; one thread at a time, nested calls return.
  void FlushToHost();
  // The panel's windows went away with the host's window (a host that destroys it without effEditClose).
  bool PanelWindowGone();
  void DropDestroyedPanel();
  void BuildPanel();
  void MakeTitle(char* out, unsigned long size);

  struct Automation {
    int index;
    float value;
  };
  std::mutex outboxLock;                // a leaf lock: guards automation only, never held in a call
  std::vector<Automation> automation;   // reserved to kOutboxSize: queueing never allocates
  std::vector<Automation> sending;      // the flush's copy
  std::atomic<int64_t> lastHostIdleMs{0};      // steady clock; 0: no effEditIdle since open
  std::atomic<bool> editsPending{false};
  std::atomic<bool> flushing{false};           // inside FlushToHost
  std::atomic<bool> panelDestroyed{false};     // DestroyNotify of the panel's window seen
  std::atomic<int> idleCalls{0};               // idle() calls in progress, for close's wait
  int panelBuilds = 0;
};
