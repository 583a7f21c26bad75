// The plug-in's editor object. This header stays free of X11 so the engine can post updates through it;
// the implementation lives with the GUI toolkit.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/vst/AudioEffectX.h"

class VGlobals;
class VPlugin;

namespace vela::gui {
class VControl;
class VCursor;
}  // namespace vela::gui

class VPluginEditor : public AEffEditor {
 public:
  // Identifies the host; a refused host writes 3 into status.
  VPluginEditor(AudioEffect* plugin, VGlobals* globals, int& status);
  ~VPluginEditor() override;

  bool open(void* window) override;  // host thread
  void close() override;             // host thread
  void idle() override;              // idle thread

  // The engine-to-editor protocol. post* only store flags: no lock, no allocation, no X call; any thread.
  virtual void update();
  virtual void postUpdate();
  virtual void updateIndexed();
  virtual void postUpdateIndexed(long index);
  virtual void updateAtIndex(long index);

  static void idlestatic(void* data);
  void GetHostApp(int& status);
  void SetSize(int width, int height);

  int HostCode() const { return hostCode; }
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
