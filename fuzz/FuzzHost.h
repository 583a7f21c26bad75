// What the fuzz targets share: a plain C host callback that checks every list the plug-in sends, and
// the process's one engine instance, driven through its AEffect as a host would. Single-threaded.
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

// The process's engine in the state of a new one: opened, given rate and block size, switched on, every
// program and option as constructed, program 0 current, no note sounding, no event waiting, the commands
// off; message boxes silenced. Built by the first call (a new engine costs milliseconds: its resource set
// pauses 3 ms to seed its generator) and brought back to that state by every later call, which stops the
// run (trap) when the engine does not get there. Only the rings' read and write positions differ.
VSTPlugin* FreshEngine();

inline VstIntPtr Dispatch(VSTPlugin* plugin, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f) {
  AEffect* effect = plugin->getAeffect();
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

}  // namespace quillon::fuzz
