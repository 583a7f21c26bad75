// The lookup kept beside the sounding-note table: which entry holds an input (channel, note), which entries
// are free, and which output notes each entry has started. The table has at most one entry per input pair
// (entries are created only by recording, which merges into an existing one), so the entry found here is the
// one a first-match search of the table gives, and the lowest free bit is its first free entry.
// Not thread-safe by itself: every user holds the engine's noteLock.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/VSTPluginBits.h"

class VSTPluginNoteIndex {
 public:
  static constexpr int kEntries = 256;

  VSTPluginNoteIndex() { Reset(); }

  // All entries free, no pair bound.
  void Reset() {
    std::memset(entryOf, 0xFF, sizeof(entryOf));
    for (uint64_t& w : freeBits) w = ~uint64_t{0};
    std::memset(outputs, 0, sizeof(outputs));
  }

  // Entry of the input pair, or -1.
  int Find(int channel, int note) const { return entryOf[channel & 15][note & 127]; }
  // Lowest free entry, or -1 when the table is full.
  int FirstFree() const { return LowestBit(freeBits); }
  bool IsUsed(int entry) const { return !((freeBits[entry >> 6] >> (entry & 63)) & 1u); }

  void Bind(int entry, int channel, int note) {
    entryOf[channel & 15][note & 127] = static_cast<int16_t>(entry);
    freeBits[entry >> 6] &= ~(uint64_t{1} << (entry & 63));
  }
  void Unbind(int entry, int channel, int note) {
    if (Find(channel, note) == entry) entryOf[channel & 15][note & 127] = -1;
    freeBits[entry >> 6] |= uint64_t{1} << (entry & 63);
    outputs[entry][0] = outputs[entry][1] = 0;
  }

  // Calls f(entry) for every used entry, lowest first.
  template <typename F>
  void ForEachUsed(F&& f) const {
    for (int w = 0; w < 4; ++w) ForEachBit(~freeBits[w], w * 64, f);
  }

  // Output notes (bits 0..127) whose mask in the entry is not 0.
  uint64_t outputs[kEntries][2];

 private:
  int16_t entryOf[16][128];
  uint64_t freeBits[4];
};
