// What the fuzz targets share: a plain C host callback that checks every list the plug-in sends, and
// an engine instance driven through its AEffect as a host would. Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/VSTPlugin.h"

namespace quillon::fuzz {

// The host callback. On audioMasterProcessEvents it reads every byte of every event sent and stops the
// run (trap) when the list breaks the rules a host relies on: 1..4096 events, no null entry.
extern "C" VstIntPtr FuzzHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt);

// Events the plug-in sent since the last Reset, and calls of audioMasterProcessEvents.
struct SentCounters {
  long events = 0;
  long calls = 0;
};
SentCounters& Sent();

// A new engine, opened, given rate and block size and switched on; message boxes silenced. Only one
// exists at a time (it lives in static storage).
VSTPlugin* StartEngine();
// Closes and destroys it, as effClose does.
void CloseEngine(VSTPlugin* plugin);

inline VstIntPtr Dispatch(VSTPlugin* plugin, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f) {
  AEffect* effect = plugin->getAeffect();
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

}  // namespace quillon::fuzz
