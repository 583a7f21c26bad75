/*
 * Renders a list of MIDI messages offline through two plug-ins, block by block. The messages are
 * put in time order first, so a single cursor can hand each block its share. Within a block the
 * first plug-in must be processed before its output is read, and that output must be queued before
 * the second is processed.
 */
#include "PluginChain.h"

#include <algorithm>
#include <memory>

#include "BlockProcessor.h"

namespace quillon::host {

namespace {
// Silent inputs and scratch outputs for a plug-in's channels, one block each.
struct Channels {
  // With a count of zero no pointer is stored and Get() returns null. The pointers aim into
  // storage, which must not be resized afterwards.
  Channels(int count, VstInt32 frames) : storage(static_cast<size_t>(std::max(count, 1)) * frames, 0.0f) {
    for (int c = 0; c < count; ++c) pointers.push_back(storage.data() + static_cast<size_t>(c) * frames);
  }
  float* const* Get() { return pointers.empty() ? nullptr : pointers.data(); }
  std::vector<float> storage;
  std::vector<float*> pointers;
};
}  // namespace

ChainResult RenderChain(Plugin& first, Plugin& second, const std::vector<TimedMidi>& in, const ChainSettings& settings) {
  const VstInt32 block = settings.blockSize > 0 ? settings.blockSize : 64;
  std::vector<const TimedMidi*> ordered;
  for (const TimedMidi& event : in)
    if (!event.bytes.empty()) ordered.push_back(&event);
  // Stable, so messages on the same frame keep their input order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const TimedMidi* a, const TimedMidi* b) { return a->frame < b->frame; });

  ChainResult result;
  const int64_t last = ordered.empty() ? 0 : std::max<int64_t>(ordered.back()->frame, 0);
  // The tail is rounded up to whole blocks: with block 64, last 100 and tail 100 this gives 2 + 2
  // = 4 blocks, 256 frames.
  const int64_t blocks = last / block + 1 + (std::max<int64_t>(settings.tailFrames, 0) + block - 1) / block;
  result.frames = blocks * block;
  result.audio.assign(static_cast<size_t>(result.frames) * 2, 0.0f);

  // Large fixed members: on the heap, not the stack.
  auto router = std::make_unique<BlockProcessor>(first);
  auto synth = std::make_unique<BlockProcessor>(second);
  Channels firstIn(first.Effect()->numInputs, block), firstOut(first.Effect()->numOutputs, block);
  Channels secondIn(second.Effect()->numInputs, block), secondOut(second.Effect()->numOutputs, block);
  const int outputs = second.Effect()->numOutputs;

  size_t next = 0;
  for (int64_t b = 0; b < blocks; ++b) {
    const int64_t start = b * block;
    router->Begin();
    // Negative frames count as 0 here and in the delta, so they land at the start of the first
    // block.
    while (next < ordered.size() && std::max<int64_t>(ordered[next]->frame, 0) < start + block) {
      const TimedMidi& e = *ordered[next++];
      router->AddInput(static_cast<VstInt32>(std::max<int64_t>(e.frame, 0) - start), e.bytes.data(), e.bytes.size());
    }
    router->Process(firstIn.Get(), firstOut.Get(), block);
    synth->Begin();
    for (int i = 0; i < router->OutputCount(); ++i) {
      const BlockEvent& e = router->Output(i);
      const unsigned char* bytes = router->Bytes(e);
      synth->AddInput(e.delta, bytes, e.size);
      TimedMidi routed;
      routed.frame = start + e.delta;
      routed.bytes.assign(bytes, bytes + e.size);
      result.routed.push_back(std::move(routed));
    }
    synth->Process(secondIn.Get(), secondOut.Get(), block);
    float* out = result.audio.data() + static_cast<size_t>(start) * 2;
    for (VstInt32 f = 0; f < block; ++f) {
      out[2 * f] = outputs > 0 ? secondOut.pointers[0][f] : 0.0f;
      // A single output is copied to both sides; with none, both are silent.
      out[2 * f + 1] = outputs > 1 ? secondOut.pointers[1][f] : out[2 * f];
    }
  }
  result.dropped = router->DroppedIn() + router->DroppedOut() + synth->DroppedIn() + synth->DroppedOut();
  return result;
}

}  // namespace quillon::host
