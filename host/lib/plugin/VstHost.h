// A small VST 2.x host: loads a plug-in module with dlopen, answers the host callback like a VST 2.4 host
// and drives the plug-in through its AEffect only. Used by quillon-host and by the tests.
#pragma once

#include <dlfcn.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vst/AEffect.h"
#include "vst/VstEvents.h"

namespace quillon::host {

// How the host presents itself; tests change these to pose as any host.
struct HostOptions {
  VstIntPtr versionAnswer = 2400;  // 0 makes plug-ins refuse at their entry point
  std::string vendor = "velaworks";
  std::string product = "quillon-host";
  VstInt32 vendorVersion = 100;
  // canDo answers by text; texts not listed answer 0 ("don't know").
  std::map<std::string, VstIntPtr> canDo = {{"sendVstEvents", 1},       {"sendVstMidiEvent", 1},
                                            {"receiveVstEvents", 1},    {"receiveVstMidiEvent", 1},
                                            {"sizeWindow", 1},          {"supplyIdle", 1},
                                            {"sendVstTimeInfo", 0},     {"openFileSelector", -1}};
  std::string directory;  // answer to audioMasterGetDirectory; empty answers 0
  bool acceptSizeWindow = true;
  float sampleRate = 48000.0f;
  VstInt32 blockSize = 64;
  // Off for long sessions: callbacks then keep no HostRecord (nothing grows, and a callback from the
  // audio thread takes no lock).
  bool keepRecord = true;
};

struct AutomationRecord {
  VstInt32 index;
  float value;
};

struct SizeWindowRecord {
  VstInt32 width;
  VstInt32 height;
};

// Everything the plug-in asked of the host. Guarded by its own mutex: callbacks may come from any thread.
struct HostRecord {
  std::vector<AutomationRecord> automation;
  std::vector<SizeWindowRecord> sizeWindow;
  // One entry per audioMasterProcessEvents call: the MIDI events of that call, copied.
  std::vector<std::vector<VstMidiEvent>> sentEvents;
  int sentNonMidi = 0;  // events of other types seen in those calls
  int wantMidiCalls = 0;
  int directoryCalls = 0;
  int versionCalls = 0;
  std::vector<VstInt32> opcodes;  // every callback opcode, in order
};

class Plugin {
 public:
  // Loads the module, finds VSTPluginMain (else main), calls it, checks the magic. On failure returns null
  // and describes why in *error. A plug-in that refuses (entry returns null) gives error "refused".
  static std::unique_ptr<Plugin> Load(const std::string& path, const HostOptions& options = HostOptions(),
                                      std::string* error = nullptr);
  // The same with a plug-in linked into this program: its entry point is called directly.
  using Entry = AEffect* (*)(audioMasterCallback);
  static std::unique_ptr<Plugin> FromEntry(Entry entry, const HostOptions& options = HostOptions(),
                                           std::string* error = nullptr);
  ~Plugin();  // stops, closes (effClose) and unloads
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  AEffect* Effect() const { return effect; }
  HostOptions& Options() { return options; }
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f);

  // The host's usual start sequence: effOpen, sample rate, block size, mains on. Stop: mains off.
  void Start();
  void Stop();
  void Resume() { Dispatch(effMainsChanged, 0, 1); }
  void Suspend() { Dispatch(effMainsChanged, 0, 0); }

  // Identity.
  std::string EffectName();
  std::string VendorString();
  std::string ProductString();
  VstInt32 VendorVersion();
  VstIntPtr CanDo(const std::string& text);
  std::string ParameterName(VstInt32 index);
  std::string ParameterDisplay(VstInt32 index);
  std::string ParameterLabel(VstInt32 index);
  std::string ProgramName(VstInt32 index);  // effGetProgramNameIndexed; empty when refused
  std::string CurrentProgramName();
  VstInt32 CurrentProgram();
  void SetProgram(VstInt32 program) { Dispatch(effSetProgram, 0, program); }
  float GetParameter(VstInt32 index) { return effect->getParameter(effect, index); }
  void SetParameter(VstInt32 index, float value) { effect->setParameter(effect, index, value); }

  // Chunks: a copy of what the plug-in hands out; SetChunk passes the bytes back (1 accepted, 0 refused).
  std::vector<unsigned char> GetChunk(bool program);
  VstIntPtr SetChunk(const std::vector<unsigned char>& data, bool program);
  VstIntPtr SetChunk(const void* data, VstIntPtr size, bool program);

  // Audio thread side: hand over a MIDI event list, then process one block of `frames` on two channels.
  // Input channels carry `in`, outputs start as `out` (so the accumulating process can be seen).
  VstIntPtr SendMidi(const std::vector<VstMidiEvent>& events);
  VstIntPtr SendEvents(VstEvents* events) { return Dispatch(effProcessEvents, 0, 0, events); }
  void ProcessReplacing(float** inputs, float** outputs, VstInt32 frames);
  void Process(float** inputs, float** outputs, VstInt32 frames);
  // One silent stereo block through processReplacing.
  void RunBlock(VstInt32 frames = 0);

  // What the plug-in asked of the host. Locks; copy out what you need.
  HostRecord Record() const;
  void ClearRecord();
  // Replaces the default recording of audioMasterProcessEvents (e.g. to avoid allocating while measuring).
  void SetEventsHook(std::function<void(const VstEvents*)> hook);
  // Sees every other callback after it is recorded, outside the record's lock (so it may call the plug-in
  // back, as hosts do); returns true when it answered (answer set). Host GUI styles use it for sizeWindow
  // and updateDisplay. Any thread; a copy of the hook is called, without a lock held.
  using CallbackHook = std::function<bool(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt,
                                          VstIntPtr& answer)>;
  void SetCallbackHook(CallbackHook hook);

  // Called by the C callback.
  VstIntPtr OnCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

 private:
  Plugin() = default;
  static std::unique_ptr<Plugin> Create(Entry entry, void* module, const HostOptions& options, std::string* error);
  void Note(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);  // records (locks)
  VstIntPtr Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);  // no lock

  void* module = nullptr;
  AEffect* effect = nullptr;
  HostOptions options;
  bool started = false;
  mutable std::mutex recordLock;
  HostRecord record;
  std::function<void(const VstEvents*)> eventsHook;
  std::mutex hookLock;
  CallbackHook callbackHook;
  std::vector<float> scratch;  // silent blocks for RunBlock
};

// Builds a MIDI event record as a host would.
VstMidiEvent MidiEvent(unsigned char status, unsigned char data1, unsigned char data2, VstInt32 deltaFrames = 0);

// A VstEvents list that owns its pointer array; events point into the given storage.
class EventList {
 public:
  explicit EventList(std::vector<VstMidiEvent>& events);
  explicit EventList(const std::vector<VstEvent*>& events);
  VstEvents* Get() { return reinterpret_cast<VstEvents*>(storage.data()); }

 private:
  std::vector<VstIntPtr> storage;
};

// The host callback as a plain C function, for plug-ins loaded by hand.
extern "C" VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);

}  // namespace quillon::host
