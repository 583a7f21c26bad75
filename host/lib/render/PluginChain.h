// Two plug-ins in one block loop, as a host's MIDI chain: each block's messages go to the first (the
// router), the MIDI it sends in that block goes on to the second (a synthesizer) at the same delta
// frames, and the second's audio is kept. Both run through BlockProcessor, the same fixed-buffer block
// path that `quillon-host live` runs in its JACK callback. The "audio thread" is the caller's.
#pragma once

#include <cstdint>
#include <vector>

#include "MidiFile.h"
#include "VstHost.h"

namespace quillon::host {

struct ChainSettings {
  VstInt32 blockSize = 64;
  // Frames rendered after the block of the last message, so that releases and the synthesizer's tail
  // are heard.
  int64_t tailFrames = 48000;
};

struct ChainResult {
  std::vector<TimedMidi> routed;  // what the first plug-in sent, with absolute frames, in order
  std::vector<float> audio;       // the second plug-in's first two outputs, interleaved stereo
  int64_t frames = 0;             // frames rendered (audio holds 2 * frames samples)
  uint64_t dropped = 0;           // messages lost to full block lists
};

// Both plug-ins started at the same block size and rate. `in` need not be sorted.
ChainResult RenderChain(Plugin& first, Plugin& second, const std::vector<TimedMidi>& in, const ChainSettings& settings);

}  // namespace quillon::host
