// The lookup kept beside the sounding-note table: which entry holds an input (channel, note), which entries
// are free, which output notes each entry has started, and the order in which the used entries were last
// struck (the oldest is ended first when a new pair finds the table full). The table has at most one entry
// per input pair (entries are created only by recording, which merges into an existing one), so the entry
// found here is the one a first-match search of the table gives, and the lowest free bit is its first free
// entry. Not thread-safe by itself: every user holds the engine's noteLock.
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
    oldest = newest = -1;
    used = 0;
  }

  // Entry of the input pair, or -1.
  int Find(int channel, int note) const { return entryOf[channel & 15][note & 127]; }
  // Lowest free entry, or -1 when the table is full.
  int FirstFree() const { return used == kEntries ? -1 : LowestBit(freeBits); }
  bool IsUsed(int entry) const { return !((freeBits[entry >> 6] >> (entry & 63)) & 1u); }
  // The used entry struck longest ago, or -1 when none is used.
  int Oldest() const { return oldest; }

  // A free entry becomes the pair's, and the newest.
  void Bind(int entry, int channel, int note) {
    entryOf[channel & 15][note & 127] = static_cast<int16_t>(entry);
    freeBits[entry >> 6] &= ~(uint64_t{1} << (entry & 63));
    ++used;
    Append(entry);
  }
  // A used entry goes over to another pair, as the newest.
  void Rebind(int entry, int fromChannel, int fromNote, int channel, int note) {
    entryOf[fromChannel & 15][fromNote & 127] = -1;
    entryOf[channel & 15][note & 127] = static_cast<int16_t>(entry);
    outputs[entry][0] = outputs[entry][1] = 0;
    Touch(entry);
  }
  // A used entry was struck again: it becomes the newest.
  void Touch(int entry) {
    if (entry == newest) return;
    if (entry == oldest) {  // the usual case when the table is full: the oldest taken over
      oldest = newer[entry];
      older[oldest] = -1;
    } else {
      Unlink(entry);
    }
    Append(entry);
  }
  void Unbind(int entry, int channel, int note) {
    if (Find(channel, note) == entry) entryOf[channel & 15][note & 127] = -1;
    freeBits[entry >> 6] |= uint64_t{1} << (entry & 63);
    --used;
    outputs[entry][0] = outputs[entry][1] = 0;
    Unlink(entry);
  }

  // Calls f(entry) for every used entry, lowest first.
  template <typename F>
  void ForEachUsed(F&& f) const {
    for (int w = 0; w < 4; ++w) ForEachBit(~freeBits[w], w * 64, f);
  }

  // Output notes (bits 0..127) whose mask in the entry is not 0.
  uint64_t outputs[kEntries][2];

 private:
  // The used entries from the oldest strike to the newest, linked both ways.
  void Append(int entry) {
    older[entry] = static_cast<int16_t>(newest);
    newer[entry] = -1;
    if (newest >= 0)
      newer[newest] = static_cast<int16_t>(entry);
    else
      oldest = entry;
    newest = entry;
  }
  void Unlink(int entry) {
    const int before = older[entry], after = newer[entry];
    if (before >= 0)
      newer[before] = static_cast<int16_t>(after);
    else
      oldest = after;
    if (after >= 0)
      older[after] = static_cast<int16_t>(before);
    else
      newest = before;
  }

  int16_t entryOf[16][128];
  uint64_t freeBits[4];
  int16_t older[kEntries];
  int16_t newer[kEntries];
  int oldest, newest;
  int used;  // entries bound
};
