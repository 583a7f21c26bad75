#include "FuzzHost.h"

#include <cstring>
#include <new>

#include "shell/VInfo.h"

namespace quillon::fuzz {

namespace {
SentCounters sent;
// One engine at a time lives here: a fresh heap block of this size for every input would make the
// sanitizer's allocator map and fault in new pages each time, which dominated the run time.
alignas(64) unsigned char engineStorage[sizeof(VSTPlugin)];
void QuietInfo(const char*, const char*) {}
}  // namespace

SentCounters& Sent() { return sent; }

extern "C" VstIntPtr FuzzHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterProcessEvents: {
      const VstEvents* events = static_cast<const VstEvents*>(ptr);
      if (!events || events->numEvents < 1 || events->numEvents > 4096) __builtin_trap();
      VstEvent* const* slots = &events->events[0];
      unsigned char sum = 0;
      for (VstInt32 i = 0; i < events->numEvents; ++i) {
        if (!slots[i]) __builtin_trap();
        unsigned char copy[sizeof(VstMidiEvent)];
        std::memcpy(copy, slots[i], sizeof(copy));  // the sanitizer checks the whole record is readable
        for (unsigned char b : copy) sum = static_cast<unsigned char>(sum + b);
      }
      sent.events += events->numEvents + (sum & 0);
      ++sent.calls;
      return 1;
    }
    case audioMasterGetSampleRate:
      return 48000;
    case audioMasterGetBlockSize:
      return 256;
    default:
      return 0;
  }
}

VSTPlugin* StartEngine() {
  vela::shell::SetInfoSink(&QuietInfo);
  int status = 0;
  VSTPlugin* plugin = new (engineStorage) VSTPlugin(&FuzzHostCallback, status);
  if (status != 0) __builtin_trap();
  Dispatch(plugin, effOpen);
  Dispatch(plugin, effSetSampleRate, 0, 0, nullptr, 48000.0f);
  Dispatch(plugin, effSetBlockSize, 0, 256);
  Dispatch(plugin, effMainsChanged, 0, 1);
  sent = SentCounters();
  return plugin;
}

void CloseEngine(VSTPlugin* plugin) {
  plugin->close();
  plugin->~VSTPlugin();  // what effClose's delete does, without freeing the static storage
}

}  // namespace quillon::fuzz
