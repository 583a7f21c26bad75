// The plug-in's editor object, the GUI library's implementation of VEditorInterface (through which the
// engine posts its updates). This header stays free of X11.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/vst/AudioEffectX.h"
#include "shell/VEditorInterface.h"

class VGlobals;
class VPlugin;

namespace vela::gui {
class VControl;
class VCursor;
}  // namespace vela::gui

class VPluginEditor : public VEditorInterface {
 public:
  // Identifies the host; a refused host writes 3 into status.
  VPluginEditor(AudioEffect* plugin, VGlobals* globals, int& status);
  ~VPluginEditor() override;

  bool open(void* window) override;  // host thread
  void close() override;             // host thread
  void idle() override;              // idle thread

  // The engine-to-editor protocol. post* only store flags: no lock, no allocation, no X call; any thread.
  void update() override;
  void postUpdate() override;
  void updateIndexed() override;
  void postUpdateIndexed(long index) override;
  void updateAtIndex(long index) override;

  static void idlestatic(void* data);
  void GetHostApp(int& status);
  void SetSize(int width, int height);

  int HostCode() const override { return hostCode; }
  bool IsOpen() const { return isOpenFlag.load(); }
  bool FullRefreshPending() const { return fullRefresh.load() != 0; }
  bool IndexedRefreshPending() const { return indexedPending.load() != 0; }
  bool IndexedFlag(int index) const { return index >= 0 && index < 256 && indexedFlags[index].load() != 0; }

 protected:
  // Hook for the panel's refresh; -1 means all controls.
  virtual void RefreshPanel(long index);

  void (*idleFunction)(void*) = nullptr;
  VGlobals* globals;
  vela::gui::VControl* panel = nullptr;
  VPlugin* plugin;
  int32_t hostCode = 0;
  std::atomic<int32_t> indexedPending{0};
  std::atomic<int32_t> fullRefresh{0};  // the full-refresh request
  std::atomic<bool> isOpenFlag{false};
  vela::gui::VCursor* cursor = nullptr;
  unsigned long parentWindow = 0;
  vela::gui::VControl* holder = nullptr;
  void* messageDialog = nullptr;
  unsigned long homeWindow = 0;
  std::atomic<uint8_t> indexedFlags[256];
};
