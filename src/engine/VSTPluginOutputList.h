// The cycle's output: whole 32-byte MIDI event records appended in order straight into the block that is
// handed to the host, so every produced event is written once. Audio thread only; no lock. Appending to a
// full list drops the event silently (4096 records: one note-on fans out to at most 2048 events).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/vst/VstEvents.h"

static_assert(sizeof(VstMidiEvent) == 32 && offsetof(VstMidiEvent, midiData) == 24,
              "the record writer knows where the MIDI bytes sit");

// A record held as four words: variants of it differ only in the low bytes of the last word (status, data 1,
// data 2). Writing a variant is four word stores; patching bytes of a record in memory and copying it whole
// afterwards would reload half-written words, which stalls on every event.
class VSTPluginRecord {
 public:
  explicit VSTPluginRecord(const VstMidiEvent& model) { std::memcpy(words, &model, sizeof(words)); }

  // The model with status and data 1 replaced; data 2 (the velocity as received) stays.
  void WriteRouted(VstMidiEvent* slot, unsigned status, unsigned data1) const {
    Write(slot, (words[3] & ~uint64_t{0xFFFF}) | status | (data1 << 8));
  }
  // The model turned into a note-off: status, data 1, and data 2 = 0.
  void WriteNoteOff(VstMidiEvent* slot, unsigned status, unsigned data1) const {
    Write(slot, (words[3] & ~uint64_t{0xFFFFFF}) | status | (data1 << 8));
  }

 private:
  void Write(VstMidiEvent* slot, uint64_t last) const {
    unsigned char* out = reinterpret_cast<unsigned char*>(slot);
    std::memcpy(out, &words[0], 8);
    std::memcpy(out + 8, &words[1], 8);
    std::memcpy(out + 16, &words[2], 8);
    std::memcpy(out + 24, &last, 8);
  }
  uint64_t words[4];
};

template <int Capacity>
class VSTPluginOutputList {
 public:
  VSTPluginOutputList() : count(0) {
    for (VstMidiEvent& e : records) {
      std::memset(&e, 0, sizeof(e));
      e.type = kVstMidiType;
      e.byteSize = 24;
    }
  }

  // The next free slot, or null when the list is full (the event is dropped).
  VstMidiEvent* Append() { return count < Capacity ? &records[count++] : nullptr; }
  void push(const VstMidiEvent& event) {
    if (VstMidiEvent* slot = Append()) std::memcpy(slot, &event, sizeof(VstMidiEvent));
  }
  void Routed(const VSTPluginRecord& model, unsigned status, unsigned data1) {
    if (VstMidiEvent* slot = Append()) model.WriteRouted(slot, status, data1);
  }
  void NoteOff(const VSTPluginRecord& model, unsigned status, unsigned data1) {
    if (VstMidiEvent* slot = Append()) model.WriteNoteOff(slot, status, data1);
  }

  int size() const { return count; }
  bool empty() const { return count == 0; }
  void clear() { count = 0; }
  VstMidiEvent* data() { return records; }

 private:
  int count;
  VstMidiEvent records[Capacity];
};
