// setChunk with damaged chunks: any size around and far from the program and bank sizes, any bytes.
// A chunk shorter than its record is refused and changes nothing; a complete or longer one replaces
// exactly its program(s) with its first bytes. Afterwards the loaded data is read and routed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzHost.h"

using namespace quillon::fuzz;

namespace {

constexpr size_t kProgram = sizeof(VSTPluginProgram);
constexpr size_t kBank = sizeof(VSTPluginProgramBank);

// The bank as the host reads it, copied into `copy` (kBank bytes).
void Snapshot(VSTPlugin* plugin, unsigned char* copy) {
  void* data = nullptr;
  const VstIntPtr size = Dispatch(plugin, effGetChunk, 0, 0, &data);
  if (size != static_cast<VstIntPtr>(kBank) || !data) __builtin_trap();
  std::memcpy(copy, data, kBank);
}

unsigned char before[kBank];
unsigned char after[kBank];

// Reads everything a host reads after a load, and routes a few notes through what was loaded.
void Exercise(VSTPlugin* plugin) {
  for (VstInt32 i = -1; i <= 10; ++i) {
    char text[256];
    std::memset(text, 0x55, sizeof(text));
    const VstIntPtr known = Dispatch(plugin, effGetProgramNameIndexed, i, -1, text);
    if (known && strnlen(text, sizeof(text)) > 47) __builtin_trap();
  }
  char text[256] = {};
  Dispatch(plugin, effGetProgramName, 0, 0, text);
  if (strnlen(text, sizeof(text)) > 47) __builtin_trap();
  for (VstInt32 i = 0; i < 6; ++i) {
    char display[256] = {};
    Dispatch(plugin, effGetParamDisplay, i, 0, display);
  }
  static float silence[4][64];
  float* in[2] = {silence[0], silence[1]};
  float* out[2] = {silence[2], silence[3]};
  AEffect* effect = plugin->getAeffect();
  VstMidiEvent events[6];
  VstEvent* slots[6];
  const unsigned char notes[3] = {0, 60, 127};
  for (int round = 0; round < 4; ++round) {
    int n = 0;
    for (unsigned char note : notes) {
      VstMidiEvent& e = events[n];
      std::memset(&e, 0, sizeof(e));
      e.type = kVstMidiType;
      e.byteSize = 24;
      e.midiData[0] = static_cast<char>((round < 2 ? 0x90 : 0x80) | (note & 0x0F));
      e.midiData[1] = static_cast<char>(note);
      e.midiData[2] = 100;
      slots[n] = reinterpret_cast<VstEvent*>(&e);
      ++n;
    }
    struct {
      VstInt32 numEvents;
      VstIntPtr reserved;
      VstEvent* events[6];
    } list = {n, 0, {}};
    std::memcpy(list.events, slots, sizeof(slots));
    Dispatch(plugin, effProcessEvents, 0, 0, &list);
    effect->processReplacing(effect, in, out, 64);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool program = data[0] & 1;
  const int current = data[1] % 10;
  const size_t expected = program ? kProgram : kBank;
  // The size: exactly the record, shorter, longer, or the raw input; the content repeats the input.
  const uint8_t mode = data[2] % 4;
  const uint8_t delta = size > 3 ? data[3] : 0;
  const uint8_t* pattern = data + 3;
  const size_t patternSize = size - 3;
  size_t chunkSize = patternSize;
  if (mode == 0) chunkSize = expected;
  if (mode == 1) chunkSize = expected - 1 - delta * (program ? 97 : 1013) % expected;
  if (mode == 2) chunkSize = expected + 1 + delta * 131;
  std::vector<unsigned char> chunk(chunkSize, 0);
  if (patternSize && chunkSize) {
    // Repeat the pattern by doubling the filled part (a byte loop here would dominate the run time).
    size_t filled = std::min(patternSize, chunkSize);
    std::memcpy(chunk.data(), pattern, filled);
    while (filled < chunkSize) {
      const size_t n = std::min(filled, chunkSize - filled);
      std::memcpy(chunk.data() + filled, chunk.data(), n);
      filled += n;
    }
  }

  VSTPlugin* plugin = FreshEngine();
  Dispatch(plugin, effSetProgram, 0, current);
  Snapshot(plugin, before);
  const VstIntPtr result = Dispatch(plugin, effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(chunk.size()),
                                    chunk.empty() ? nullptr : chunk.data());
  Snapshot(plugin, after);
  if (Dispatch(plugin, effGetProgram) != current) __builtin_trap();
  if (chunkSize < expected) {
    if (result != 0 || std::memcmp(after, before, kBank) != 0) __builtin_trap();
  } else {
    if (result != 1) __builtin_trap();
    const size_t at = program ? current * kProgram : 0;
    if (std::memcmp(after + at, chunk.data(), expected) != 0) __builtin_trap();
    if (std::memcmp(after, before, at) != 0) __builtin_trap();
    if (std::memcmp(after + at + expected, before + at + expected, kBank - at - expected) != 0)
      __builtin_trap();
  }
  Exercise(plugin);
  return 0;
}
