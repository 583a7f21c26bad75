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

struct _XDisplay;
union _XEvent;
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
  void idle() override;              // idle thread: the refresh requests, then (see Tick) events and edits

  // The engine-to-editor protocol. post* only store flags: no lock, no allocation, no X call; any thread,
  // the audio thread included.
  void update() override;
  void postUpdate() override;
  void updateIndexed() override;
  void postUpdateIndexed(long index) override;
  void updateAtIndex(long index) override;

  // effEditIdle, on the host's GUI thread: from now on that thread handles the editor's X events and edit
  // signals (see Tick). Safe when nested inside a host callback the editor itself made.
  void HostIdle() override;
  // The panel changed state that only the chunk carries (an edit the host cannot see as a parameter move).
  // The next tick tells the host once for the whole burst. Any thread but the audio thread; only stores a flag.
  void NoteEdit() { editsPending.store(true); }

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
  // One pass of the work that needs a thread the host lets us use: the editor's X events, then the edit
  // signal. Runs on effEditIdle or on the idle thread, never both at once (see the rule in the .cpp).
  void Tick(bool hostThread);
  // Reads the queued events of the plug-in's own connection and hands each to the event procedure.
  void DrainEvents(bool hostThread);
  void DrainQueued(_XDisplay* display);
  // After an edit burst: audioMasterUpdateDisplay, then audioMasterAutomate of the reset switch at its value.
  void SignalEdits();
  // The panel's windows went away with the host's window (a host that destroys it without effEditClose).
  bool PanelWindowGone();
  void DropDestroyedPanel();
  void BuildPanel();
  void MakeTitle(char* out, unsigned long size);

  // The connection is the process's, shared by every instance's editor: one thread drains it at a time.
  static std::mutex drainLock;
  static std::atomic<std::thread::id> drainOwner;  // that thread, while it drains
  std::vector<union _XEvent> drainBatch;           // the events of one pass (kept to reuse its storage)
  std::atomic<int64_t> lastHostIdleMs{0};      // steady clock; 0: no effEditIdle since open
  std::atomic<bool> editsPending{false};
  std::atomic<bool> signalling{false};         // inside SignalEdits (hosts call effEditIdle from inside it)
  std::atomic<bool> panelDestroyed{false};     // DestroyNotify of the panel's window seen
  std::atomic<int> idleCalls{0};               // idle() calls in progress, for close's wait
  int panelBuilds = 0;
};
