// A list of whole 32-byte MIDI event records, appended in order and consumed whole by each cycle: the
// received events (inQueue, 1024) and the cycle's output (outQueue, 4096), whose records are handed to the
// host where they were written, so every produced event is written once. Audio thread only; no lock.
// Appending to a full list drops the event silently.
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

// A run of appends with the position held in registers (one note-on's outputs, one entry's note-offs): taken
// from a list with Writer() and handed back with Commit(); nothing else appends to the list meanwhile.
struct VSTPluginWriter {
  VstMidiEvent* at;
  VstMidiEvent* end;

  // One record of the model per set bit k of channels, ascending: status kind + k, data 1 the note, data 2
  // as the model's. What does not fit is dropped.
  void Routed(const VSTPluginRecord& model, unsigned kind, unsigned note, unsigned channels) {
    for (; channels && at != end; channels &= channels - 1)
      model.WriteRouted(at++, kind + static_cast<unsigned>(__builtin_ctz(channels)), note);
  }
  // The same as note-offs (status 0x80 + k, data 2 = 0).
  void NoteOffs(const VSTPluginRecord& model, unsigned note, unsigned channels) {
    for (; channels && at != end; channels &= channels - 1)
      model.WriteNoteOff(at++, 0x80 + static_cast<unsigned>(__builtin_ctz(channels)), note);
  }
};

template <int Capacity>
class VSTPluginEventList {
 public:
  VSTPluginEventList() : count(0) {
    for (VstMidiEvent& e : records) {
      std::memset(&e, 0, sizeof(e));
      e.type = kVstMidiType;
      e.byteSize = 24;
    }
  }

  // false when full (the event is dropped).
  bool push(const VstMidiEvent& event) {
    if (count >= Capacity) return false;
    std::memcpy(&records[count++], &event, sizeof(VstMidiEvent));
    return true;
  }
  VSTPluginWriter Writer() { return {records + count, records + Capacity}; }
  void Commit(const VSTPluginWriter& writer) { count = static_cast<int>(writer.at - records); }

  // Copies of the MIDI events (type 1) among events[0..n) appended in order, as far as there is room;
  // other kinds and null slots are skipped. The count stays in a register meanwhile: the record copies
  // could otherwise alias it.
  void AppendMidi(VstEvent* const* events, int n) {
    int used = count;
    for (int i = 0; i < n && used < Capacity; ++i) {
      const VstEvent* e = events[i];
      if (!e || e->type != kVstMidiType) continue;
      std::memcpy(&records[used++], e, sizeof(VstMidiEvent));
    }
    count = used;
  }

  int size() const { return count; }
  bool empty() const { return count == 0; }
  void clear() { count = 0; }
  VstMidiEvent* data() { return records; }
  const VstMidiEvent* data() const { return records; }

 private:
  int count;
  VstMidiEvent records[Capacity];
};
