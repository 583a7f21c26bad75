#include "VstHost.h"

#include <cstring>

#include "HostEditor.h"

namespace quillon::host {

namespace {
// The plug-in calls back during its entry point (effect null) and its constructor (resvd1 not yet set):
// the instance being loaded on this thread answers those calls.
thread_local Plugin* loading = nullptr;

Plugin* Owner(AEffect* effect) {
  if (effect && effect->resvd1) return reinterpret_cast<Plugin*>(effect->resvd1);
  return loading;
}

void CopyText(void* ptr, const std::string& text, size_t limit) {
  if (!ptr) return;
  char* out = static_cast<char*>(ptr);
  size_t n = text.size() < limit ? text.size() : limit;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Text answers come in buffers larger than the nominal limit; give the plug-in a zeroed one.
std::string AskText(Plugin& plugin, VstInt32 opcode, VstInt32 index = 0) {
  char buffer[512] = {};
  plugin.Dispatch(opcode, index, 0, buffer);
  buffer[sizeof(buffer) - 1] = 0;
  return buffer;
}
}  // namespace

extern "C" VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
  Plugin* plugin = Owner(effect);
  if (!plugin) return opcode == audioMasterVersion ? 2400 : 0;
  return plugin->OnCallback(opcode, index, value, ptr, opt);
}

std::unique_ptr<Plugin> Plugin::Load(const std::string& path, const HostOptions& options, std::string* error) {
  // Before the module's load-time code opens its X connection.
  InstallHostXErrorHandlers();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    if (error) *error = std::string("cannot load: ") + dlerror();
    return nullptr;
  }
  Entry entry = reinterpret_cast<Entry>(dlsym(module, "VSTPluginMain"));
  if (!entry) entry = reinterpret_cast<Entry>(dlsym(module, "main"));
  if (!entry) {
    dlclose(module);
    if (error) *error = "no VST 2.x entry point (VSTPluginMain or main)";
    return nullptr;
  }
  return Create(entry, module, options, error);
}

std::unique_ptr<Plugin> Plugin::FromEntry(Entry entry, const HostOptions& options, std::string* error) {
  return Create(entry, nullptr, options, error);
}

std::unique_ptr<Plugin> Plugin::Create(Entry entry, void* module, const HostOptions& options, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<Plugin>();
  };
  std::unique_ptr<Plugin> plugin(new Plugin());
  plugin->module = module;
  plugin->options = options;
  loading = plugin.get();
  AEffect* effect = entry(&HostCallback);
  loading = nullptr;
  if (!effect) return fail("refused");  // the destructor unloads the module
  if (effect->magic != kEffectMagic) return fail("not a VST 2.x plug-in (bad magic)");
  effect->resvd1 = reinterpret_cast<VstIntPtr>(plugin.get());
  plugin->effect = effect;
  return plugin;
}

Plugin::~Plugin() {
  if (effect) {
    if (started) Stop();
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);  // the plug-in deletes itself
    effect = nullptr;
  }
  if (module) dlclose(module);
}

VstIntPtr Plugin::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void Plugin::Start() {
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, options.sampleRate);
  Dispatch(effSetBlockSize, 0, options.blockSize);
  Dispatch(effMainsChanged, 0, 1);
  Dispatch(effStartProcess);
  started = true;
}

void Plugin::Stop() {
  Dispatch(effStopProcess);
  Dispatch(effMainsChanged, 0, 0);
  started = false;
}

std::string Plugin::EffectName() { return AskText(*this, effGetEffectName); }
std::string Plugin::VendorString() { return AskText(*this, effGetVendorString); }
std::string Plugin::ProductString() { return AskText(*this, effGetProductString); }
VstInt32 Plugin::VendorVersion() { return static_cast<VstInt32>(Dispatch(effGetVendorVersion)); }

VstIntPtr Plugin::CanDo(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  return Dispatch(effCanDo, 0, 0, buffer.data());
}

std::string Plugin::ParameterName(VstInt32 index) { return AskText(*this, effGetParamName, index); }
std::string Plugin::ParameterDisplay(VstInt32 index) { return AskText(*this, effGetParamDisplay, index); }
std::string Plugin::ParameterLabel(VstInt32 index) { return AskText(*this, effGetParamLabel, index); }

std::string Plugin::ProgramName(VstInt32 index) {
  char buffer[512] = {};
  if (!effect->dispatcher(effect, effGetProgramNameIndexed, index, -1, buffer, 0.0f)) return "";
  buffer[sizeof(buffer) - 1] = 0;
  return buffer;
}

std::string Plugin::CurrentProgramName() { return AskText(*this, effGetProgramName); }
VstInt32 Plugin::CurrentProgram() { return static_cast<VstInt32>(Dispatch(effGetProgram)); }

std::vector<unsigned char> Plugin::GetChunk(bool program) {
  void* data = nullptr;
  VstIntPtr size = Dispatch(effGetChunk, program ? 1 : 0, 0, &data);
  if (!data || size <= 0) return {};
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(bytes, bytes + size);
}

VstIntPtr Plugin::SetChunk(const std::vector<unsigned char>& data, bool program) {
  return SetChunk(data.data(), static_cast<VstIntPtr>(data.size()), program);
}

VstIntPtr Plugin::SetChunk(const void* data, VstIntPtr size, bool program) {
  return Dispatch(effSetChunk, program ? 1 : 0, size, const_cast<void*>(data));
}

VstIntPtr Plugin::SendMidi(const std::vector<VstMidiEvent>& events) {
  std::vector<VstMidiEvent> copy(events);
  EventList list(copy);
  return SendEvents(list.Get());
}

void Plugin::ProcessReplacing(float** inputs, float** outputs, VstInt32 frames) {
  effect->processReplacing(effect, inputs, outputs, frames);
}

void Plugin::Process(float** inputs, float** outputs, VstInt32 frames) { effect->process(effect, inputs, outputs, frames); }

void Plugin::RunBlock(VstInt32 frames) {
  if (frames <= 0) frames = options.blockSize;
  const size_t need = static_cast<size_t>(frames) * 4;
  if (scratch.size() < need) scratch.assign(need, 0.0f);
  float* in[2] = {scratch.data(), scratch.data() + frames};
  float* out[2] = {scratch.data() + 2 * frames, scratch.data() + 3 * frames};
  ProcessReplacing(in, out, frames);
}

HostRecord Plugin::Record() const {
  std::lock_guard<std::mutex> guard(recordLock);
  return record;
}

void Plugin::ClearRecord() {
  std::lock_guard<std::mutex> guard(recordLock);
  record = HostRecord();
}

void Plugin::SetEventsHook(std::function<void(const VstEvents*)> hook) {
  std::lock_guard<std::mutex> guard(recordLock);
  eventsHook = std::move(hook);
}

VstIntPtr Plugin::OnCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (opcode == audioMasterProcessEvents) {
    // The hook path takes no lock so that a measuring hook can run allocation-free.
    if (eventsHook) {
      eventsHook(static_cast<const VstEvents*>(ptr));
      return 1;
    }
  }
  if (options.keepRecord) Note(opcode, index, value, ptr, opt);
  const VstIntPtr answer = Answer(opcode, index, value, ptr, opt);
  if (opcode == audioMasterProcessEvents) return answer;
  CallbackHook hook;
  {
    std::lock_guard<std::mutex> guard(hookLock);
    hook = callbackHook;
  }
  VstIntPtr hooked = answer;
  return hook && hook(opcode, index, value, ptr, opt, hooked) ? hooked : answer;
}

void Plugin::SetCallbackHook(CallbackHook hook) {
  std::lock_guard<std::mutex> guard(hookLock);
  callbackHook = std::move(hook);
}

void Plugin::Note(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  std::lock_guard<std::mutex> guard(recordLock);
  record.opcodes.push_back(opcode);
  switch (opcode) {
    case audioMasterAutomate:
      record.automation.push_back({index, opt});
      break;
    case audioMasterVersion:
      ++record.versionCalls;
      break;
    case audioMasterWantMidi:
      ++record.wantMidiCalls;
      break;
    case audioMasterProcessEvents: {
      const VstEvents* events = static_cast<const VstEvents*>(ptr);
      std::vector<VstMidiEvent> midi;
      if (events) {
        VstEvent* const* slots = &events->events[0];  // numEvents long, beyond the declared two
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
          const VstEvent* e = slots[i];
          if (e && e->type == kVstMidiType)
            midi.push_back(*reinterpret_cast<const VstMidiEvent*>(e));
          else
            ++record.sentNonMidi;
        }
      }
      record.sentEvents.push_back(std::move(midi));
      break;
    }
    case audioMasterSizeWindow:
      record.sizeWindow.push_back({index, static_cast<VstInt32>(value)});
      break;
    case audioMasterGetDirectory:
      ++record.directoryCalls;
      break;
    default:
      break;
  }
}

VstIntPtr Plugin::Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case audioMasterAutomate:
      return 0;
    case audioMasterVersion:
      return options.versionAnswer;
    case audioMasterCurrentId:
      return effect ? effect->uniqueID : 0;
    case audioMasterIdle:
      return 0;
    case audioMasterWantMidi:
      return 1;
    case audioMasterGetTime:
      return 0;
    case audioMasterProcessEvents:
      return 1;
    case audioMasterIOChanged:
      return 0;
    case audioMasterSizeWindow:
      return options.acceptSizeWindow ? 1 : 0;
    case audioMasterGetSampleRate:
      return static_cast<VstIntPtr>(options.sampleRate);
    case audioMasterGetBlockSize:
      return options.blockSize;
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
      return 0;
    case audioMasterGetCurrentProcessLevel:
      return 0;
    case audioMasterGetAutomationState:
      return 1;  // off
    case audioMasterGetVendorString:
      CopyText(ptr, options.vendor, kVstMaxVendorStrLen);
      return 1;
    case audioMasterGetProductString:
      CopyText(ptr, options.product, kVstMaxProductStrLen);
      return 1;
    case audioMasterGetVendorVersion:
      return options.vendorVersion;
    case audioMasterCanDo: {
      if (!ptr) return 0;
      auto found = options.canDo.find(static_cast<const char*>(ptr));
      return found == options.canDo.end() ? 0 : found->second;
    }
    case audioMasterGetLanguage:
      return 1;  // English
    case audioMasterGetDirectory:
      return options.directory.empty() ? 0 : reinterpret_cast<VstIntPtr>(options.directory.c_str());
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      return 1;
    default:
      return 0;
  }
}

VstMidiEvent MidiEvent(unsigned char status, unsigned char data1, unsigned char data2, VstInt32 deltaFrames) {
  VstMidiEvent e;
  std::memset(&e, 0, sizeof(e));
  e.type = kVstMidiType;
  e.byteSize = sizeof(VstMidiEvent);
  e.deltaFrames = deltaFrames;
  e.midiData[0] = static_cast<char>(status);
  e.midiData[1] = static_cast<char>(data1);
  e.midiData[2] = static_cast<char>(data2);
  return e;
}

EventList::EventList(std::vector<VstMidiEvent>& events) {
  // numEvents and reserved occupy the first two pointer-sized slots on x86-64.
  storage.assign(2 + (events.empty() ? 2 : events.size()), 0);
  VstEvents* list = Get();
  list->numEvents = static_cast<VstInt32>(events.size());
  list->reserved = 0;
  VstEvent** slots = &list->events[0];
  for (size_t i = 0; i < events.size(); ++i) slots[i] = reinterpret_cast<VstEvent*>(&events[i]);
}

EventList::EventList(const std::vector<VstEvent*>& events) {
  storage.assign(2 + (events.empty() ? 2 : events.size()), 0);
  VstEvents* list = Get();
  list->numEvents = static_cast<VstInt32>(events.size());
  list->reserved = 0;
  VstEvent** slots = &list->events[0];
  for (size_t i = 0; i < events.size(); ++i) slots[i] = events[i];
}

}  // namespace quillon::host
