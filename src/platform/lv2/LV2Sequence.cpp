#include "platform/lv2/LV2Sequence.h"

#include <cstring>

namespace vela::lv2 {

uint32_t MidiMessageLength(uint8_t status) {
  // Channel messages by their high nibble (8 to E); system messages (F0 to FF) by their low nibble.
  static constexpr uint8_t kChannel[7] = {3, 3, 3, 3, 2, 2, 3};
  static constexpr uint8_t kSystem[16] = {0, 2, 3, 2, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};
  if (status < 0x80) return 0;
  if (status < 0xF0) return kChannel[(status >> 4) - 8];
  return kSystem[status & 0x0F];
}

void SequenceWriter::Begin(LV2_Atom_Sequence* seq, LV2_URID sequenceType, LV2_URID midi) {
  sequence = seq;
  midiType = midi;
  dropped = 0;
  written = 0;
  capacity = 0;
  if (!seq) return;
  // The capacity counts the body only (the host's atom size); the body starts with the sequence header.
  // A buffer too small even for that gets an empty atom and nothing else.
  const uint32_t total = seq->atom.size;
  seq->atom.type = sequenceType;
  if (total < sizeof(LV2_Atom_Sequence_Body)) {
    seq->atom.size = 0;
    sequence = nullptr;
    return;
  }
  capacity = total;
  seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
  seq->body.unit = 0;  // frames
  seq->body.pad = 0;
}

bool SequenceWriter::Append(int64_t frames, const uint8_t* data, uint32_t size) {
  if (!sequence || size == 0) {
    ++dropped;
    return false;
  }
  const uint32_t need = SequenceEventBytes(size);
  if (capacity < sequence->atom.size || capacity - sequence->atom.size < need) {
    ++dropped;
    return false;
  }
  auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) + sequence->atom.size);
  event->time.frames = frames;
  event->body.type = midiType;
  event->body.size = size;
  auto* body = reinterpret_cast<uint8_t*>(event + 1);
  std::memcpy(body, data, size);
  std::memset(body + size, 0, ((size + 7u) & ~7u) - size);
  sequence->atom.size += need;
  ++written;
  return true;
}

}  // namespace vela::lv2
