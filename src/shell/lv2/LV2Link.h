// What the LV2 UI module and the DSP module share: the plug-in's URIs and the link the UI reaches through
// instance-access. The two modules each carry their own copy of the engine library's code, so everything
// the UI asks of the DSP instance goes through the virtual functions below: they run the DSP module's code
// on the DSP module's data.
#pragma once

#include <cstdint>

class AudioEffect;
class VEditorInterface;

namespace quillon::lv2 {

constexpr const char* kPluginUri = "http://velaworks.example/plugins/quillon";
constexpr const char* kUiUri = "http://velaworks.example/plugins/quillon#ui";
// State keys: the whole bank chunk, the current program; a preset may carry one program record instead of
// the bank (loaded into the current program, the other nine are kept).
constexpr const char* kBankKey = "http://velaworks.example/plugins/quillon#bank";
constexpr const char* kProgramKey = "http://velaworks.example/plugins/quillon#program";
constexpr const char* kProgramRecordKey = "http://velaworks.example/plugins/quillon#programRecord";

// Port indices, fixed once (hosts number control ports by rank and keep automation by it).
enum Port : uint32_t {
  kPortMidiIn = 0,
  kPortMidiOut = 1,
  kPortAudioInLeft = 2,
  kPortAudioInRight = 3,
  kPortAudioOutLeft = 4,
  kPortAudioOutRight = 5,
  kPortFirstSwitch = 6,  // the six switches, in the order of the engine's parameters 0..5
  kPortCount = 12
};
constexpr int kSwitchCount = 6;

// Where the engine's calls to its host go when they concern the UI: the editor's parameter changes
// (audioMasterAutomate) and its size. Implemented by the UI. Called on the editor's threads (the host's GUI
// thread, the editor's idle thread) and, for Automate, possibly the audio thread: only stores, never waits.
class HostSink {
 public:
  virtual void Automate(int index, float value) = 0;
  virtual bool SizeWindow(int width, int height) = 0;
  virtual bool CanResize() const = 0;

 protected:
  ~HostSink() = default;
};

// Implemented by the DSP instance. The host's GUI thread calls it (UI instantiate and cleanup).
class Link {
 public:
  // The engine object the editor works on (valid as long as the DSP instance lives).
  virtual AudioEffect* Effect() = 0;
  // From now on the engine's change notifications reach this editor and its host calls this sink.
  virtual void Attach(VEditorInterface* editor, HostSink* sink) = 0;
  // Undoes Attach; when it returns, no call into the editor or the sink is in progress or will come.
  virtual void Detach() = 0;

 protected:
  ~Link() = default;
};

// The DSP instance's handle points at this record: the UI checks the magic before it trusts the link.
struct LinkRecord {
  static constexpr uint64_t kMagic = 0x51756c6c4c563201ull;
  uint64_t magic = kMagic;
  Link* link = nullptr;
};

}  // namespace quillon::lv2
