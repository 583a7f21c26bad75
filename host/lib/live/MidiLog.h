// What `quillon-host live --print` shows: the MIDI in and out of each period, handed from the JACK
// process callback to the main thread through a single-producer single-consumer ring of fixed records.
// Push never allocates, locks or waits: when the ring is full the record is dropped and counted.
//
// Threads: Push on one thread (the audio thread), Pop on one other (the main thread); counters anywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quillon::host {

struct MidiLogRecord {
  uint64_t frame = 0;  // absolute JACK frame
  bool output = false;
  unsigned char size = 0;  // bytes kept (at most 3; longer messages keep their first 3)
  unsigned char bytes[3] = {};
  uint32_t length = 0;  // the message's real length
};

class MidiLog {
 public:
  static constexpr size_t kCapacity = 4096;  // a power of two

  bool Push(uint64_t frame, bool output, const unsigned char* bytes, size_t length);
  bool Pop(MidiLogRecord* record);
  uint64_t Dropped() const { return dropped.load(std::memory_order_relaxed); }

 private:
  MidiLogRecord records[kCapacity];
  std::atomic<size_t> head{0};  // next to write; written by the producer
  std::atomic<size_t> tail{0};  // next to read; written by the consumer
  std::atomic<uint64_t> dropped{0};
};

}  // namespace quillon::host
