// The DSP side of the LV2 plug-in: one instance holds one engine and drives it as an in-process VST host
// would (its dispatcher, processEvents and processReplacing), answering the engine's host callback itself.
//
// Threads (the LV2 classes): instantiate, activate, deactivate and cleanup on the host's loader thread;
// run on the audio thread; state save and restore on any thread but the audio one, restore also while run
// goes on (the engine loads chunks with relaxed stores and then releases every sounding note); the UI's
// Attach/Detach on the host's GUI thread. run never allocates, never takes an OS lock, never waits: the
// switch ports reach the engine on its audio-thread path, and the engine's notifications go through the
// relay, which only forwards flag stores.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/VSTPlugin.h"
#include "platform/lv2/LV2Sequence.h"
#include "shell/lv2/LV2Link.h"
#include "shell/lv2/LV2Relay.h"

namespace quillon::lv2 {

// The engine with the audio thread's way of setting a parameter (no wait for the editor's lock).
class Engine final : public VSTPlugin {
 public:
  using VSTPlugin::VSTPlugin;
  void SetParameterOnAudioThread(VstInt32 index, float value) { ApplyParameter(index, value, true); }
};

struct Urids {
  LV2_URID atomSequence, atomChunk, atomInt, atomLong, midiEvent;
  LV2_URID bank, program, programRecord;
  LV2_URID maxBlockLength, nominalBlockLength, sampleRate;
};

class Plugin final : public Link {
 public:
  // Null (with the reason in the host's log or on standard error) when the host lacks urid:map or the
  // machine is refused by the engine's requirements test.
  static Plugin* Create(double rate, const char* bundlePath, const LV2_Feature* const* features);
  ~Plugin();

  LV2_Handle Handle() { return &record; }
  static Plugin* FromHandle(LV2_Handle handle);

  void ConnectPort(uint32_t port, void* data);
  void Activate();
  void Deactivate();
  void Run(uint32_t frames);

  LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle);
  LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

  // Link (the UI module).
  AudioEffect* Effect() override { return engine; }
  void Attach(VEditorInterface* editor, HostSink* sink) override;
  void Detach() override;

  // Output events of the last run that did not fit the host's buffer (tests, diagnostics). Any thread.
  uint32_t DroppedOutput() const { return droppedOutput.load(std::memory_order_relaxed); }

 private:
  Plugin() = default;
  static VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt);
  VstIntPtr Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0);
  // The engine's output of one cycle into the output sequence, in time order (audio thread).
  void WriteOutput(const VstEvents* events);
  void ApplySwitchPorts();

  LinkRecord record;
  Engine* engine = nullptr;
  AEffect* effect = nullptr;
  EditorRelay* relay = nullptr;  // owned by the engine (its editor object)
  LV2_URID_Map* map = nullptr;
  LV2_Log_Logger logger{};
  Urids urids{};
  std::string bundle;
  float sampleRate = 48000.0f;
  int32_t maxBlock = 4096;

  // Ports.
  const LV2_Atom_Sequence* midiIn = nullptr;
  LV2_Atom_Sequence* midiOut = nullptr;
  float* audio[4] = {};
  const float* switches[kSwitchCount] = {};

  // What run last saw on each switch port; the first run after instantiate or a restore only notes the
  // values (the engine's state, restored or default, is what counts until a port moves).
  float seenSwitch[kSwitchCount] = {};
  std::atomic<bool> noteSwitches{true};

  // One cycle's input for processEvents, and the output being written (audio thread).
  VstMidiEvent inEvents[kInQueueSize] = {};
  struct {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[kInQueueSize];
  } inList{};
  uint32_t cycleFrames = 0;
  vela::lv2::SequenceWriter writer;
  int16_t order[kOutQueueSize] = {};
  int16_t orderScratch[kOutQueueSize] = {};
  std::atomic<uint32_t> droppedOutput{0};

  // The bank of a fresh instance: what a state without our keys restores.
  std::vector<unsigned char> defaultBank;
};

}  // namespace quillon::lv2
