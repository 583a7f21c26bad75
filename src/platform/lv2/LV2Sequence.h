// MIDI in LV2 atom sequences: the length of a MIDI message by its status byte, and a writer that appends
// MIDI events to an output sequence without ever going past the capacity the host gave it.
// Audio thread (run); no allocation, no system call.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>

namespace vela::lv2 {

// Bytes of a complete MIDI message starting with this status byte: 1 to 3, or 0 for what is not a
// message of its own (a data byte, the system-exclusive bytes F0/F7, the undefined F4/F5).
uint32_t MidiMessageLength(uint8_t status);

// The bytes one MIDI event of `size` bytes takes in a sequence: event header plus body, padded to 8.
constexpr uint32_t SequenceEventBytes(uint32_t size) {
  return static_cast<uint32_t>(sizeof(LV2_Atom_Event)) + ((size + 7u) & ~7u);
}

class SequenceWriter {
 public:
  // Starts an empty sequence (frame times) in the host's output buffer. The host has written the
  // buffer's capacity into its atom size; it is read here, once per run. A null sequence takes nothing.
  void Begin(LV2_Atom_Sequence* sequence, LV2_URID sequenceType, LV2_URID midiType);
  // Appends one event; false (and counted in Dropped) when it does not fit.
  bool Append(int64_t frames, const uint8_t* data, uint32_t size);
  uint32_t Dropped() const { return dropped; }
  uint32_t Written() const { return written; }

 private:
  LV2_Atom_Sequence* sequence = nullptr;
  uint32_t capacity = 0;  // bytes of the body the host allows
  uint32_t midiType = 0;
  uint32_t dropped = 0;
  uint32_t written = 0;
};

}  // namespace vela::lv2
