// Fixed ring of whole 32-byte MIDI event records (flushQueue: release note-offs wait here for the next
// cycle); push drops the event silently when full. No lock of its own: every user holds the engine's
// noteLock.
#pragma once

#include <cstring>

#include "engine/VSTPluginEventList.h"
#include "platform/vst/VstEvents.h"

template <int Capacity>
class VSTPluginEventQueue {
 public:
  VSTPluginEventQueue() : writePos(0), readPos(0), capacity(Capacity), count(0) {
    for (VstMidiEvent& e : entries) {
      std::memset(&e, 0, sizeof(e));
      e.type = kVstMidiType;
      e.byteSize = 24;
    }
  }

  void push(const VstMidiEvent& event) {
    if (count >= capacity) return;
    ++count;
    std::memcpy(&entries[writePos], &event, sizeof(VstMidiEvent));
    writePos = (writePos + 1 == capacity) ? 0 : writePos + 1;
  }

  // The model turned into a note-off of the note on every set bit k of channels, ascending (see
  // VSTPluginRecord); what does not fit is dropped.
  void NoteOffs(const VSTPluginRecord& model, unsigned note, unsigned channels) {
    for (; channels && count < capacity; channels &= channels - 1) {
      ++count;
      model.WriteNoteOff(&entries[writePos], 0x80 + static_cast<unsigned>(__builtin_ctz(channels)), note);
      writePos = (writePos + 1 == capacity) ? 0 : writePos + 1;
    }
  }

  // Only when count > 0; the entry stays valid until the ring wraps round to it.
  const VstMidiEvent* pop() {
    if (count <= 0) return nullptr;
    --count;
    const VstMidiEvent* e = &entries[readPos];
    readPos = (readPos + 1 == capacity) ? 0 : readPos + 1;
    return e;
  }

  int size() const { return count; }
  bool empty() const { return count == 0; }

 private:
  int writePos;
  int readPos;
  int capacity;
  int count;
  VstMidiEvent entries[Capacity];
};
