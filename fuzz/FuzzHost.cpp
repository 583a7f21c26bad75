/*
 * Keeps one engine for the whole process and hands it out in its starting state, so that one input
 * leaves nothing behind for the next. The first FreshEngine call builds it in static storage and
 * copies its bank; later calls reset it through the dispatcher and compare the result with that
 * copy. What the engine sends arrives at the callback, which traps on a malformed list and
 * otherwise adds to the shared counters.
 */
#include "FuzzHost.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "shell/VInfo.h"

namespace quillon::fuzz {

namespace {
SentCounters sent;
// The one engine lives here for the whole process (never destroyed: what it owns stays reachable).
alignas(64) unsigned char engineStorage[sizeof(VSTPlugin)];
VSTPlugin* engine = nullptr;
// Its bank as constructed, restored before every input.
unsigned char initialBank[sizeof(VSTPluginProgramBank)];
void QuietInfo(const char*, const char*) {}

// The trap does not return, so Reset reports only the first mismatch it meets.
void Fail(const char* what) {
  std::fprintf(stderr, "FuzzHost: the engine did not return to its initial state: %s\n", what);
  __builtin_trap();
}

// 64 frames stay within the block size of 256 given at the start.
void Cycle(VSTPlugin* plugin) {
  static float buffers[4][64];
  float* in[2] = {buffers[0], buffers[1]};
  float* out[2] = {buffers[2], buffers[3]};
  AEffect* effect = plugin->getAeffect();
  effect->processReplacing(effect, in, out, 64);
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
  // A raw copy, padding included, because Reset compares the bank byte for byte.
  std::memcpy(initialBank, &plugin->bank, sizeof(initialBank));
  return plugin;
}

// Through the host interface: switched on, commands off, program 0, the initial bank loaded (which
// releases every sounding note), then cycles until the waiting events are routed and the releases sent.
void Reset(VSTPlugin* plugin) {
  Dispatch(plugin, effMainsChanged, 0, 1);
  plugin->setParameter(0, 0.0f);
  plugin->setParameter(1, 0.0f);
  Dispatch(plugin, effSetProgram, 0, 0);
  // Index 0 loads a whole bank rather than a single program.
  if (Dispatch(plugin, effSetChunk, 0, sizeof(initialBank), initialBank) != 1) Fail("the bank was refused");
  for (int i = 0; i < 3; ++i) Cycle(plugin);

  if (std::memcmp(&plugin->bank, initialBank, sizeof(initialBank)) != 0) Fail("bank");
  if (plugin->CurrentProgramIndex() != 0) Fail("program");
  if (plugin->resetState || plugin->clearState) Fail("commands");
  if (plugin->suspended.load() || plugin->clipboardValid || plugin->learnActive.load()) Fail("switches");
  if (plugin->flushPending.load() || plugin->flushQueued) Fail("release request");
  if (!plugin->inQueue.empty() || !plugin->outQueue.empty() || !plugin->flushQueue.empty()) Fail("queues");
  for (int entry = 0; entry < kSoundingNotes; ++entry)
    if (plugin->noteIndex.IsUsed(entry)) Fail("sounding notes");
}
}  // namespace

SentCounters& Sent() { return sent; }

extern "C" VstIntPtr FuzzHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterProcessEvents: {
      const VstEvents* events = static_cast<const VstEvents*>(ptr);
      if (!events || events->numEvents < 1 || events->numEvents > 4096) __builtin_trap();
      // VstEvents declares a short array but is allocated longer, so the entries are reached
      // through a pointer to the first.
      VstEvent* const* slots = &events->events[0];
      unsigned char sum = 0;
      for (VstInt32 i = 0; i < events->numEvents; ++i) {
        if (!slots[i]) __builtin_trap();
        unsigned char copy[sizeof(VstMidiEvent)];
        std::memcpy(copy, slots[i], sizeof(copy));  // the sanitizer checks the whole record is readable
        for (unsigned char b : copy) sum = static_cast<unsigned char>(sum + b);
      }
      // sum & 0 is 0 and only gives the byte reads a use: a list of 3 events adds 3 here and 1 to
      // calls.
      sent.events += events->numEvents + (sum & 0);
      ++sent.calls;
      return 1;
    }
    // Rate and block size must match what StartEngine dispatches.
    case audioMasterGetSampleRate:
      return 48000;
    case audioMasterGetBlockSize:
      return 256;
    default:
      return 0;
  }
}

VSTPlugin* FreshEngine() {
  if (!engine)
    engine = StartEngine();
  else
    Reset(engine);
  // Cleared last, since the cycles in Reset can send note releases that would count towards the
  // next input.
  sent = SentCounters();
  return engine;
}

}  // namespace quillon::fuzz
