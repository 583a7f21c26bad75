/*
 * Runs a plug-in over one audio block and collects the MIDI it sends back. AddInput builds an
 * event list whose entries point into fixed arrays and a byte pool; Process clamps the deltas,
 * hands the list over, renders the audio and then empties the input side. While it runs, the
 * thread-local processing pointer lets the hook set in the constructor route sends to Capture and
 * Keep, which copy them into the output pool. That output stays readable until the next Process
 * resets it.
 */
#include "BlockProcessor.h"

#include <algorithm>
#include <cstring>

#include "MidiFile.h"
#include "VStableSort.h"

namespace quillon::host {

namespace {
// The processor whose Process runs on this thread: sends from anywhere else are not part of a block.
thread_local BlockProcessor* processing = nullptr;
}  // namespace

BlockProcessor::BlockProcessor(Plugin& p) : plugin(p), lists(std::make_unique<Lists>()) {
  plugin.SetEventsHook([this](const VstEvents* events) {
    if (processing == this)
      Capture(events);
    else
      foreignSends.fetch_add(1, std::memory_order_relaxed);
  });
}

BlockProcessor::~BlockProcessor() { plugin.SetEventsHook(nullptr); }

void BlockProcessor::Begin() {
  inCount = 0;
  sysexCount = 0;
  inUsed = 0;
}

bool BlockProcessor::AddInput(VstInt32 delta, const unsigned char* bytes, size_t size) {
  if (!bytes || size == 0 || inCount >= kMaxEvents) {
    droppedIn.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // A message starting with 0xF0 takes the pool path even when it is short, so F0 F7 goes out as a
  // system exclusive event.
  if (size <= 3 && bytes[0] != 0xF0) {
    VstMidiEvent& e = lists->midi[inCount];
    std::memset(&e, 0, sizeof(e));
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = delta;
    std::memcpy(e.midiData, bytes, size);
    lists->list.events[inCount++] = reinterpret_cast<VstEvent*>(&e);
    return true;
  }
  // inUsed never exceeds kPoolBytes, so this subtraction cannot wrap, whereas inUsed + size could
  // for a huge size.
  if (size > kPoolBytes - inUsed) {
    droppedIn.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  std::memcpy(lists->inPool + inUsed, bytes, size);
  VstMidiSysexEvent& e = lists->sysex[sysexCount++];
  std::memset(&e, 0, sizeof(e));
  e.type = kVstSysExType;
  e.byteSize = sizeof(VstMidiSysexEvent) - 8;
  e.deltaFrames = delta;
  e.dumpBytes = static_cast<VstInt32>(size);
  e.sysexDump = reinterpret_cast<char*>(lists->inPool + inUsed);
  inUsed += size;
  lists->list.events[inCount++] = reinterpret_cast<VstEvent*>(&e);
  return true;
}

void BlockProcessor::Process(float* const* inputs, float* const* outputs, VstInt32 blockFrames) {
  // At least 1, so that frames - 1 is a valid delta even when the block has no frames.
  frames = blockFrames > 0 ? blockFrames : 1;
  outCount = 0;
  outUsed = 0;
  outSorted = true;
  auto& list = lists->list;
  for (int i = 0; i < inCount; ++i) {
    VstEvent* e = list.events[i];
    // In a block of 256 frames, a delta of -5 becomes 0 and one of 300 becomes 255.
    if (e->deltaFrames < 0) e->deltaFrames = 0;
    if (e->deltaFrames >= frames) e->deltaFrames = frames - 1;
  }
  AEffect* effect = plugin.Effect();
  // Set before SendEvents, because a plug-in may answer while it is still receiving its events,
  // and those sends belong to this block.
  processing = this;
  if (inCount > 0) {
    list.numEvents = inCount;
    list.reserved = 0;
    plugin.SendEvents(reinterpret_cast<VstEvents*>(&list));
  }
  float** in = const_cast<float**>(inputs);
  float** out = const_cast<float**>(outputs);
  if (effect->flags & effFlagsCanReplacing) {
    plugin.ProcessReplacing(in, out, blockFrames);
  } else {
    for (VstInt32 c = 0; c < effect->numOutputs; ++c) std::memset(out[c], 0, sizeof(float) * blockFrames);
    plugin.Process(in, out, blockFrames);
  }
  processing = nullptr;
  if (!outSorted) SortOutput();
  inCount = 0;
  sysexCount = 0;
  inUsed = 0;
}

void BlockProcessor::Capture(const VstEvents* events) {
  if (!events) return;
  VstEvent* const* slots = &events->events[0];  // numEvents long, beyond the declared two
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = slots[i];
    if (!e) continue;
    if (e->type == kVstMidiType) {
      const unsigned char* data = reinterpret_cast<const unsigned char*>(reinterpret_cast<const VstMidiEvent*>(e)->midiData);
      const int length = MidiMessageLength(data[0]);
      Keep(e->deltaFrames, data, length ? length : 3);
    } else if (e->type == kVstSysExType) {
      const VstMidiSysexEvent* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
      if (s->sysexDump && s->dumpBytes > 0)
        Keep(e->deltaFrames, reinterpret_cast<const unsigned char*>(s->sysexDump), static_cast<size_t>(s->dumpBytes));
    } else {
      droppedOut.fetch_add(1, std::memory_order_relaxed);
    }
  }
}

void BlockProcessor::Keep(VstInt32 delta, const unsigned char* bytes, size_t size) {
  if (outCount >= kMaxEvents || size > kPoolBytes - outUsed) {
    droppedOut.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (delta < 0) delta = 0;
  if (delta >= frames) delta = frames - 1;
  // Copied at once, since the event memory is the plug-in's and may be reused after the call
  // returns.
  std::memcpy(lists->outPool + outUsed, bytes, size);
  BlockEvent& event = lists->outEvents[outCount];
  event.delta = delta;
  event.offset = static_cast<uint32_t>(outUsed);
  event.size = static_cast<uint32_t>(size);
  outUsed += size;
  // Equal deltas leave the flag alone: 0, 5, 5 counts as sorted, while 5, 3 clears it.
  if (outCount > 0 && lists->outEvents[outCount - 1].delta > delta) outSorted = false;
  ++outCount;
}

// Plug-ins send in delta order nearly always, and then nothing is sorted; a full list sent backwards must
// not cost millions of moves in one period, as an insertion sort would.
void BlockProcessor::SortOutput() {
  // A stable sort with a strict comparison keeps events of one delta in sending order, so a
  // note-off sent before a note-on at the same frame stays before it.
  vela::StableSort(lists->outEvents, lists->scratch, outCount,
                   [](const BlockEvent& x, const BlockEvent& y) { return x.delta < y.delta; });
}

}  // namespace quillon::host
