// The editor object the DSP instance's engine owns. An LV2 DSP module has no editor of its own (it links no
// GUI); the UI module makes the real editor when the host shows the UI and attaches it here, so the
// engine's change notifications reach it while it lives. Also the way the engine's host calls reach the UI.
//
// Threads: post* come from any thread, the audio thread included, and only load an atomic and forward
// (no lock, no wait). Attach and Detach come from the host's GUI thread; Detach waits (yielding) until no
// forwarded call is in progress, so the UI may free its editor right after it.
#pragma once

#include <atomic>

#include "shell/VEditorInterface.h"
#include "shell/lv2/LV2Link.h"

namespace quillon::lv2 {

class EditorRelay final : public VEditorInterface {
 public:
  EditorRelay() = default;

  void Attach(VEditorInterface* editor, HostSink* sink);
  void Detach();

  void update() override;
  void postUpdate() override;
  void updateIndexed() override;
  void postUpdateIndexed(long index) override;
  void updateAtIndex(long index) override;
  int HostCode() const override { return 0; }

  // The host calls the engine makes that the UI answers; false when no UI is attached.
  bool Automate(int index, float value);
  bool SizeWindow(int width, int height);
  bool CanResize();

 private:
  // Marks a forwarded call in progress for Detach; seq_cst pairs with Detach's store and load.
  class Use {
   public:
    explicit Use(EditorRelay& relay) : relay(relay) { relay.inUse.fetch_add(1); }
    ~Use() { relay.inUse.fetch_sub(1); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    EditorRelay& relay;
  };

  std::atomic<VEditorInterface*> target{nullptr};
  std::atomic<HostSink*> sink{nullptr};
  std::atomic<int> inUse{0};
};

}  // namespace quillon::lv2
