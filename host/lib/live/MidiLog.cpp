/*
 * Moves MIDI records through a ring whose indexes only grow: the producer fills a slot before it
 * publishes head, and the consumer copies a slot out before it releases tail.
 */
#include "MidiLog.h"

#include <cstring>

namespace quillon::host {

bool MidiLog::Push(uint64_t frame, bool output, const unsigned char* bytes, size_t length) {
  const size_t h = head.load(std::memory_order_relaxed);
  if (h - tail.load(std::memory_order_acquire) >= kCapacity) {
    dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // The mask wraps the growing index: with 4096 slots, index 4097 lands in slot 1.
  MidiLogRecord& r = records[h & (kCapacity - 1)];
  r.frame = frame;
  r.output = output;
  r.length = static_cast<uint32_t>(length);
  r.size = static_cast<unsigned char>(length < 3 ? length : 3);
  std::memcpy(r.bytes, bytes, r.size);
  head.store(h + 1, std::memory_order_release);
  return true;
}

bool MidiLog::Pop(MidiLogRecord* record) {
  const size_t t = tail.load(std::memory_order_relaxed);
  if (t == head.load(std::memory_order_acquire)) return false;
  *record = records[t & (kCapacity - 1)];
  tail.store(t + 1, std::memory_order_release);
  return true;
}

}  // namespace quillon::host
