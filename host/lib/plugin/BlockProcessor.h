// One plug-in driven block by block from a real-time thread: the block's MIDI goes in as a fixed
// VstEvents list (delta frames inside the block), processReplacing runs, and the events the plug-in sends
// back during that call are kept, sorted by delta frame, for the caller to write out. Every buffer is a
// fixed member: Process allocates nothing, takes no lock and makes no system call of its own, so the JACK
// process callback and the offline chain both run it.
//
// The lists hold what a plug-in may send in one block: a single note-on through a full row of a
// note-routing matrix is 128 notes on 16 channels, 2048 events, and the plug-in's own list holds 4096.
//
// Threads: construct and destroy on the main thread while no block runs (the constructor installs the
// plug-in's events hook and allocates every list). Begin/AddInput/Process/Output run on one audio thread.
// The drop counters are read from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "VstHost.h"

namespace quillon::host {

// A MIDI message at a frame of the block; its bytes live in the processor's byte pool.
struct BlockEvent {
  VstInt32 delta = 0;
  uint32_t offset = 0;  // into the pool
  uint32_t size = 0;
};

class BlockProcessor {
 public:
  static constexpr int kMaxEvents = 4096;          // per block and direction; more are dropped and counted
  static constexpr size_t kPoolBytes = 64 * 1024;  // message bytes per block and direction (SysEx included)
  static constexpr int kMaxChannels = 64;          // audio channels on each side

  explicit BlockProcessor(Plugin& plugin);
  ~BlockProcessor();
  BlockProcessor(const BlockProcessor&) = delete;
  BlockProcessor& operator=(const BlockProcessor&) = delete;

  // Audio thread. Starts a block's input list.
  void Begin();
  // Queues one message at `delta` (clamped into the block by Process). Messages of 1..3 bytes go as
  // VstMidiEvent, longer ones (system exclusive) as VstMidiSysexEvent. False when the list or the pool
  // is full or the message is empty: it is dropped and counted.
  bool AddInput(VstInt32 delta, const unsigned char* bytes, size_t size);
  // Hands the queued messages over (effProcessEvents, only when there are any), then runs
  // processReplacing on the plug-in's channels (or the accumulating process on zeroed outputs when the
  // plug-in cannot replace). `inputs`/`outputs` hold numInputs/numOutputs channels of `frames`.
  void Process(float* const* inputs, float* const* outputs, VstInt32 frames);

  // What the plug-in sent during the last Process, in delta order (stable), deltas within the block.
  int OutputCount() const { return outCount; }
  const BlockEvent& Output(int index) const { return lists->outEvents[index]; }
  const unsigned char* Bytes(const BlockEvent& event) const { return lists->outPool + event.offset; }

  Plugin& Target() { return plugin; }
  // Events lost because a list or pool was full (in and out), and events the plug-in sent from another
  // thread or outside Process (not ours to write into the block).
  uint64_t DroppedIn() const { return droppedIn.load(std::memory_order_relaxed); }
  uint64_t DroppedOut() const { return droppedOut.load(std::memory_order_relaxed); }
  uint64_t ForeignSends() const { return foreignSends.load(std::memory_order_relaxed); }

 private:
  void Capture(const VstEvents* events);
  void Keep(VstInt32 delta, const unsigned char* bytes, size_t size);
  void SortOutput();

  // Every list of both directions, about 600 KB: one allocation when the processor is made, so that it
  // may live anywhere (a stack included) and a block never allocates.
  struct Lists {
    // The list handed to the plug-in: VstEvents' head, then kMaxEvents pointers.
    struct {
      VstInt32 numEvents;
      VstIntPtr reserved;
      VstEvent* events[kMaxEvents];
    } list{};
    VstMidiEvent midi[kMaxEvents]{};
    VstMidiSysexEvent sysex[kMaxEvents]{};
    unsigned char inPool[kPoolBytes]{};
    BlockEvent outEvents[kMaxEvents]{};
    BlockEvent scratch[kMaxEvents]{};  // the merge sort's other half
    unsigned char outPool[kPoolBytes]{};
  };

  Plugin& plugin;
  VstInt32 frames = 0;
  std::unique_ptr<Lists> lists;
  int inCount = 0;
  int sysexCount = 0;
  size_t inUsed = 0;
  int outCount = 0;
  size_t outUsed = 0;
  bool outSorted = true;  // each kept event came at or after the one before

  std::atomic<uint64_t> droppedIn{0};
  std::atomic<uint64_t> droppedOut{0};
  std::atomic<uint64_t> foreignSends{0};
};

}  // namespace quillon::host
