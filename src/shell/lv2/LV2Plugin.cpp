/*
 * Runs the engine for an LV2 host by playing the part of a VST host: LV2 calls are turned into
 * dispatcher opcodes and processReplacing, and what the engine asks in return comes back through
 * HostCallback to Answer. Create builds the instance, and ~Plugin closes the engine with effClose.
 * In a cycle, Run passes on moved switches, then the incoming MIDI, then calls processReplacing,
 * during which the engine's own MIDI re-enters at WriteOutput. Save and Restore carry the bank
 * chunk and the current program through the host's state functions.
 */
#include "shell/lv2/LV2Plugin.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "data/VStableSort.h"
#include "threading/VRelaxed.h"
#include "platform/lv2/LV2Features.h"
#include "shell/VInfo.h"
#include "system/VSystemData.h"

namespace quillon::lv2 {

namespace {
constexpr VstInt32 kHostVersion = 2400;

// One switch port per parameter hosts see, in the parameters' order.
static_assert(kSwitchCount == kHostParameterCount, "a switch port for every host parameter");

// The output port's rsz:minimumSize (quillon.ttl) holds the engine's whole output of one cycle.
static_assert(QUILLON_LV2_MIDI_OUT_BYTES >= sizeof(LV2_Atom_Sequence) + kOutQueueSize * vela::lv2::SequenceEventBytes(3),
              "the MIDI output port asks for less than one cycle's output");

// The threshold itself counts as off: 0.5 gives 0, 0.51 gives 1.
float SwitchValue(float portValue) { return portValue > 0.5f ? 1.0f : 0.0f; }

// The engine's records are read by other threads' relaxed accesses meanwhile; copy them the same way.
void CopyRelaxed(const void* from, unsigned char* to, size_t bytes) {
  // Works in whole 32-bit words, so the source must be word-aligned and the size a multiple of
  // four; the target is plain bytes and needs no alignment.
  const auto* words = static_cast<const uint32_t*>(from);
  for (size_t i = 0; i < bytes / 4; ++i) {
    const uint32_t w = vela::threading::LoadRelaxed(words[i]);
    std::memcpy(to + 4 * i, &w, 4);
  }
}

}  // namespace

Plugin* Plugin::Create(double rate, const char* bundlePath, const LV2_Feature* const* features) {
  auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(vela::lv2::FindFeature(features, LV2_URID__map)));
  auto* log = static_cast<LV2_Log_Log*>(const_cast<void*>(vela::lv2::FindFeature(features, LV2_LOG__log)));
  // Set up before the map is checked, so that a missing urid:map can still be reported; without a
  // host log the logger writes to standard error.
  LV2_Log_Logger logger{};
  lv2_log_logger_init(&logger, map, log);
  if (!map) {
    lv2_log_error(&logger, "Quillon: the host gives no urid:map; the plug-in cannot start\n");
    return nullptr;
  }
  // The engine's requirements test, as the VST entry point runs it (the reason goes to standard error).
  vela::system::VSystemData system;
  system.getOSInfos();
  system.getCPUInfos();
  if (!system.Qualifies(false, false)) {
    system.ErrorMessage(false, false);
    return nullptr;
  }

  // An early return below deletes this object; its destructor then does nothing, because effect is
  // still null.
  std::unique_ptr<Plugin> p(new Plugin());
  p->map = map;
  p->logger = logger;
  p->bundle = bundlePath ? bundlePath : "";
  p->sampleRate = rate > 0 ? static_cast<float>(rate) : 48000.0f;
  Urids& u = p->urids;
  auto id = [map](const char* uri) { return map->map(map->handle, uri); };
  u.atomSequence = id(LV2_ATOM__Sequence);
  u.atomChunk = id(LV2_ATOM__Chunk);
  u.atomInt = id(LV2_ATOM__Int);
  u.atomLong = id(LV2_ATOM__Long);
  u.midiEvent = id(LV2_MIDI__MidiEvent);
  u.bank = id(kBankKey);
  u.program = id(kProgramKey);
  u.programRecord = id(kProgramRecordKey);
  u.maxBlockLength = id(LV2_BUF_SIZE__maxBlockLength);
  u.nominalBlockLength = id(LV2_BUF_SIZE__nominalBlockLength);
  u.sampleRate = id(LV2_PARAMETERS__sampleRate);
  const auto* options =
      static_cast<const LV2_Options_Option*>(vela::lv2::FindFeature(features, LV2_OPTIONS__options));
  int64_t block = 0;
  // The maximum is preferred and the nominal length is asked for only when the maximum is absent.
  // A value outside 1 to 16777216 leaves the default of 4096.
  if (vela::lv2::FindIntOption(options, u.maxBlockLength, u.atomInt, u.atomLong, &block) ||
      vela::lv2::FindIntOption(options, u.nominalBlockLength, u.atomInt, u.atomLong, &block)) {
    if (block > 0 && block <= (1 << 24)) p->maxBlock = static_cast<int32_t>(block);
  }

  int status = 0;
  // The constructor may already call HostCallback, which cannot find this instance yet. On a
  // refusal the unique_ptr deletes the engine directly, since effClose has not taken over that
  // job.
  std::unique_ptr<Engine> engine(new Engine(&Plugin::HostCallback, status));
  if (status != 0) {
    lv2_log_error(&p->logger, "Quillon: the engine refused to start (status %d)\n", status);
    return nullptr;
  }
  // From here the engine is closed through effClose in ~Plugin, so no smart pointer may keep it.
  p->engine = engine.release();
  p->effect = p->engine->getAeffect();
  // Must come before the first Dispatch: HostCallback finds the instance through this field and
  // answers 0 to everything but the version without it.
  p->effect->user = p.get();
  // The cast holds because this module installs MakeRelay as the editor factory, so the engine's
  // editor is an EditorRelay.
  p->relay = static_cast<EditorRelay*>(p->engine->editor);
  p->Dispatch(effOpen);
  p->Dispatch(effSetSampleRate, 0, 0, nullptr, p->sampleRate);
  p->Dispatch(effSetBlockSize, 0, p->maxBlock);
  // Taken before the host can reach the instance, so it holds the untouched start-up bank that
  // Restore falls back on.
  void* bank = nullptr;
  const VstIntPtr bytes = p->Dispatch(effGetChunk, 0, 0, &bank);
  if (bytes > 0 && bank) {
    p->defaultBank.resize(static_cast<size_t>(bytes));
    CopyRelaxed(bank, p->defaultBank.data(), p->defaultBank.size());
  }
  for (VstEvent*& slot : p->inList.events) slot = nullptr;
  p->record.link = p.get();
  return p.release();
}

Plugin::~Plugin() {
  // Null when Create gave up before the engine was accepted; there is nothing to close then.
  if (!effect) return;
  // A UI still attached (a host that frees the DSP first) gets no further calls.
  if (relay) relay->Detach();
  // effClose deletes the engine.
  Dispatch(effClose);
  engine = nullptr;
  effect = nullptr;
}

// The handle is the address of the LinkRecord, not of the Plugin, so it must go through the
// record's link. A null handle or a wrong magic gives null.
Plugin* Plugin::FromHandle(LV2_Handle handle) {
  auto* r = static_cast<LinkRecord*>(handle);
  return r && r->magic == LinkRecord::kMagic ? static_cast<Plugin*>(r->link) : nullptr;
}

VstIntPtr Plugin::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void Plugin::ConnectPort(uint32_t port, void* data) {
  switch (port) {
    case kPortMidiIn:
      midiIn = static_cast<const LV2_Atom_Sequence*>(data);
      break;
    case kPortMidiOut:
      midiOut = static_cast<LV2_Atom_Sequence*>(data);
      break;
    case kPortAudioInLeft:
    case kPortAudioInRight:
    case kPortAudioOutLeft:
    case kPortAudioOutRight:
      // Ports 2 to 5 land in audio[0] to audio[3]: the inputs first, then the outputs, as Run
      // picks them up.
      audio[port - kPortAudioInLeft] = static_cast<float*>(data);
      break;
    default:
      // Port 8, for example, is switch 2. Port numbers beyond the last switch are ignored.
      if (port >= kPortFirstSwitch && port < kPortFirstSwitch + kSwitchCount)
        switches[port - kPortFirstSwitch] = static_cast<const float*>(data);
      break;
  }
}

void Plugin::Activate() {
  Dispatch(effMainsChanged, 0, 1);
  Dispatch(effStartProcess);
}

void Plugin::Deactivate() {
  // The reverse of Activate: processing stops before the mains go off.
  Dispatch(effStopProcess);
  Dispatch(effMainsChanged, 0, 0);
}

void Plugin::ApplySwitchPorts() {
  // Reads and clears the flag in one step, so one request is spent on one cycle. The acquire side
  // pairs with the release store in Restore.
  const bool noteOnly = noteSwitches.exchange(false, std::memory_order_acq_rel);
  for (int i = 0; i < kSwitchCount; ++i) {
    if (!switches[i]) continue;
    const float value = *switches[i];
    // Compares raw port values, not on/off states. After a restore, a port standing at 1 is only
    // noted, even if the engine holds 0; when it later moves to 0, that change is sent.
    if (!noteOnly && value == seenSwitch[i]) continue;
    seenSwitch[i] = value;
    if (!noteOnly) engine->SetParameterOnAudioThread(i, SwitchValue(value));
  }
}

void Plugin::Run(uint32_t frames) {
  ApplySwitchPorts();

  int count = 0;
  // With zero frames there is no valid position, and frames - 1 below would wrap around.
  if (midiIn && frames > 0) {
    LV2_ATOM_SEQUENCE_FOREACH(midiIn, ev) {
      if (ev->body.type != urids.midiEvent || count >= kInQueueSize) continue;
      const auto* data = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
      const uint32_t size = ev->body.size;
      // One complete message per event; system-exclusive never reaches the router.
      if (size == 0 || size > 3 || vela::lv2::MidiMessageLength(data[0]) != size) continue;
      // The event lives in a member array, so the pointer put in inList stays valid while the
      // engine reads the list.
      VstMidiEvent& m = inEvents[count];
      std::memset(&m, 0, sizeof(m));
      m.type = kVstMidiType;
      m.byteSize = sizeof(VstMidiEvent);
      int64_t at = ev->time.frames;
      // Keeps the event inside the cycle: with 256 frames, -3 becomes 0 and 300 becomes 255.
      m.deltaFrames = static_cast<VstInt32>(at < 0 ? 0 : (at >= frames ? frames - 1 : at));
      std::memcpy(m.midiData, data, size);
      inList.events[count++] = reinterpret_cast<VstEvent*>(&m);
    }
  }
  if (count > 0) {
    inList.numEvents = count;
    inList.reserved = 0;
    // Must precede processReplacing, so that the engine has this cycle's input when it renders.
    Dispatch(effProcessEvents, 0, 0, &inList);
  }

  // The engine hands its output to HostCallback inside processReplacing.
  cycleFrames = frames;
  // The sequence has to be open, and cycleFrames set, before processReplacing, because WriteOutput
  // appends to it during that call.
  writer.Begin(midiOut, urids.atomSequence, urids.midiEvent);
  float* inputs[2] = {audio[0], audio[1]};
  float* outputs[2] = {audio[2], audio[3]};
  effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(frames));
  droppedOutput.store(writer.Dropped(), std::memory_order_relaxed);
}

void Plugin::WriteOutput(const VstEvents* events) {
  // The sorting arrays hold kOutQueueSize entries; events past that are cut here and do not reach
  // the writer.
  const int count = events->numEvents < kOutQueueSize ? events->numEvents : kOutQueueSize;
  if (count <= 0) return;
  // The engine sends in time order per source (its releases, its routed notes): merged here by frame.
  for (int i = 0; i < count; ++i) order[i] = static_cast<int16_t>(i);
  // Sorts indices and leaves the engine's list untouched. Frames 10, 3, 10 give the order 1, 0, 2:
  // events on the same frame keep their sequence, so a release sent ahead of a new note stays
  // ahead.
  vela::StableSort(order, orderScratch, count, [events](int16_t x, int16_t y) {
    return events->events[x]->deltaFrames < events->events[y]->deltaFrames;
  });
  const int64_t last = cycleFrames > 0 ? cycleFrames - 1 : 0;
  for (int i = 0; i < count; ++i) {
    const VstEvent* e = events->events[order[i]];
    if (!e || e->type != kVstMidiType) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(reinterpret_cast<const VstMidiEvent*>(e)->midiData);
    // The length comes from the status byte, because midiData has a fixed size whatever the
    // message; a length of 0 means nothing to send.
    const uint32_t size = vela::lv2::MidiMessageLength(bytes[0]);
    if (size == 0) continue;
    int64_t at = e->deltaFrames;
    writer.Append(at < 0 ? 0 : (at > last ? last : at), bytes, size);
  }
}

VstIntPtr Plugin::HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) {
  // Before the engine's record is known (its constructor), only the version is asked.
  Plugin* self = effect ? static_cast<Plugin*>(effect->user) : nullptr;
  if (!self) return opcode == audioMasterVersion ? kHostVersion : 0;
  return self->Answer(opcode, index, value, ptr, opt);
}

VstIntPtr Plugin::Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case audioMasterVersion:
      return kHostVersion;
    case audioMasterWantMidi:
      return 1;
    case audioMasterProcessEvents:  // audio thread, inside processReplacing
      if (ptr) WriteOutput(static_cast<const VstEvents*>(ptr));
      return 1;
    case audioMasterAutomate:  // the editor's switch: the UI writes the port
      // The new value travels in opt. The answer is 1 only when an attached UI's sink took it.
      return relay && relay->Automate(index, opt) ? 1 : 0;
    case audioMasterSizeWindow:
      // The width comes in index and the height in value.
      return relay && relay->SizeWindow(index, static_cast<int>(value)) ? 1 : 0;
    case audioMasterCanDo: {
      const char* text = static_cast<const char*>(ptr);
      if (!text) return 0;
      // The answer depends on the UI attached at the moment, so it can change during the
      // instance's life.
      if (std::strcmp(text, "sizeWindow") == 0) return relay && relay->CanResize() ? 1 : 0;
      static const char* const kYes[] = {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents",
                                         "receiveVstMidiEvent"};
      for (const char* yes : kYes)
        if (std::strcmp(text, yes) == 0) return 1;
      return 0;
    }
    case audioMasterGetSampleRate:
      return static_cast<VstIntPtr>(sampleRate);
    case audioMasterGetBlockSize:
      return maxBlock;
    case audioMasterGetDirectory:
      // Points into this instance's own string, which is not changed after Create.
      return reinterpret_cast<VstIntPtr>(bundle.c_str());
    case audioMasterUpdateDisplay:
      // Hosts read the whole state at every save; there is nothing to tell them here.
      return 1;
    default:
      return 0;
  }
}

LV2_State_Status Plugin::Save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  void* bank = nullptr;
  const VstIntPtr bytes = Dispatch(effGetChunk, 0, 0, &bank);
  if (bytes <= 0 || !bank) return LV2_STATE_ERR_UNKNOWN;
  // The host gets a private copy, so the bytes cannot change under it while it stores them.
  std::vector<unsigned char> copy(static_cast<size_t>(bytes));
  CopyRelaxed(bank, copy.data(), copy.size());
  const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  LV2_State_Status status = store(handle, urids.bank, copy.data(), copy.size(), urids.atomChunk, flags);
  // A failed bank store ends the save, so no program number is written after it.
  if (status != LV2_STATE_SUCCESS) return status;
  const int32_t program = static_cast<int32_t>(Dispatch(effGetProgram));
  return store(handle, urids.program, &program, sizeof(program), urids.atomInt, flags);
}

LV2_State_Status Plugin::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  struct Value {
    const void* data = nullptr;
    size_t size = 0;
    uint32_t type = 0;
  };
  // A key the state does not hold yields null data, which the checks below read as absent.
  auto get = [&](LV2_URID key) {
    Value v;
    uint32_t flags = 0;
    v.data = retrieve(handle, key, &v.size, &v.type, &flags);
    return v;
  };
  const Value bank = get(urids.bank);
  const Value record = get(urids.programRecord);
  const Value program = get(urids.program);

  // Everything is checked before anything changes: a damaged state is refused whole.
  const char* damage = nullptr;
  // A larger bank is accepted, a shorter one is not. The program record is checked only when there
  // is no bank, since a bank takes precedence over it.
  if (bank.data && (bank.type != urids.atomChunk || bank.size < sizeof(VSTPluginProgramBank)))
    damage = "the bank is not a complete bank chunk";
  else if (!bank.data && record.data && (record.type != urids.atomChunk || record.size < sizeof(VSTPluginProgram)))
    damage = "the program record is not a complete program chunk";
  // -1 means that the state names no program.
  int32_t programIndex = -1;
  if (!damage && program.data) {
    if (program.type != urids.atomInt || program.size != sizeof(int32_t))
      damage = "the current program is not an integer";
    else
      std::memcpy(&programIndex, program.data, sizeof(programIndex));
    if (!damage && (programIndex < 0 || programIndex >= kNumPrograms)) damage = "the current program is out of range";
  }
  if (!damage && bank.size > 0x7fffffff) damage = "the bank is too large";
  if (damage) {
    lv2_log_error(&logger, "Quillon: state not loaded: %s; nothing was changed\n", damage);
    return LV2_STATE_ERR_BAD_TYPE;
  }

  if (bank.data) {
    // Index 0 loads a whole bank, index 1 a single program.
    Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bank.size), const_cast<void*>(bank.data));
  } else if (record.data) {
    Dispatch(effSetChunk, 1, static_cast<VstIntPtr>(record.size), const_cast<void*>(record.data));
  } else if (!defaultBank.empty()) {
    Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(defaultBank.size()), defaultBank.data());
    // The default bank starts at its first program unless the state names another.
    if (programIndex < 0) programIndex = 0;
  }
  // Comes after the chunk, so that the number selects among the programs just loaded.
  if (programIndex >= 0) Dispatch(effSetProgram, 0, programIndex);
  // Makes the next Run note the switch ports instead of applying them, which would overwrite the
  // restored switches.
  noteSwitches.store(true, std::memory_order_release);
  return LV2_STATE_SUCCESS;
}

void Plugin::Attach(VEditorInterface* editor, HostSink* sink) {
  if (relay) relay->Attach(editor, sink);
}

void Plugin::Detach() {
  // Blocks until calls already under way in the relay have ended, so the UI may free its editor
  // and sink afterwards.
  if (relay) relay->Detach();
}

}  // namespace quillon::lv2
