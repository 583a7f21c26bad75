// Fixed ring of whole 32-byte MIDI event records; push drops the event silently when full. No lock of its
// own: inQueue and outQueue live on the audio thread, and every user of flushQueue holds the engine's
// noteLock.
#pragma once

#include <cstring>

#include "engine/VSTPluginOutputList.h"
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

  // The model turned into a note-off (see VSTPluginRecord).
  void NoteOff(const VSTPluginRecord& model, unsigned status, unsigned data1) {
    if (count >= capacity) return;
    ++count;
    model.WriteNoteOff(&entries[writePos], status, data1);
    writePos = (writePos + 1 == capacity) ? 0 : writePos + 1;
  }

  // Only when count > 0; the entry stays valid until the ring wraps round to it.
  const VstMidiEvent* pop() {
    if (count <= 0) return nullptr;
    --count;
    const VstMidiEvent* e = &entries[readPos];
    readPos = (readPos + 1 == capacity) ? 0 : readPos + 1;
    return e;
  }

  // The event `ahead` places after the oldest, or null beyond the newest.
  const VstMidiEvent* peek(int ahead) const {
    if (ahead >= count) return nullptr;
    const int at = readPos + ahead;
    return &entries[at >= capacity ? at - capacity : at];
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
