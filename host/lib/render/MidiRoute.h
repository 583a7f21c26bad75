// Rendering timed MIDI through a plug-in as a host's audio loop would: the timeline is cut into blocks,
// each block's messages are handed over with effProcessEvents (delta frames inside the block), the
// block is processed, and whatever the plug-in sends back through audioMasterProcessEvents is kept
// with its absolute frame. The "audio thread" here is the caller's thread.
//
// Quiet stretches are not processed. A MIDI plug-in sends in response to what it receives: the messages
// of a block, and what those leave pending (releases carried out over the next cycles, a short delay).
// Our host gives it no transport time (audioMasterGetTime answers 0), so all it can know of time is the
// blocks it is given. Once a run of blocks passed with no input and no output, the plug-in has nothing
// pending that it could tell apart from a longer silence, and the router jumps to the block of the next
// message; every processed block keeps its place on the timeline, so each message still arrives in its
// own block at its own delta frame. Routing time thus grows with the number of messages, not with the
// song's length. A plug-in that produces output on its own after a long silence (a generator, a long
// echo) needs everyBlock.
#pragma once

#include <cstdint>
#include <vector>

#include "MidiFile.h"
#include "VstHost.h"

namespace quillon::host {

struct RouteSettings {
  VstInt32 blockSize = 64;
  // Silent blocks rendered after the block of the last message, so that releases which a plug-in
  // carries out over the next cycles still reach the output.
  int tailBlocks = 4;
  // Quiet time (no input, no output) after which the router jumps ahead, in seconds at the plug-in's
  // sample rate; at least tailBlocks blocks. everyBlock processes the whole timeline instead.
  double idleSeconds = 1.0;
  bool everyBlock = false;
};

struct RouteResult {
  std::vector<TimedMidi> out;  // in the order the plug-in sent them
  int64_t blocks = 0;      // the timeline, in blocks
  int64_t processed = 0;   // blocks handed to the plug-in; the rest were quiet and skipped
  int sendCalls = 0;       // audioMasterProcessEvents calls
  int otherEventsOut = 0;  // sent events that were neither MIDI nor SysEx
};

// Sends `in` (sorted by frame or not) through a started plug-in. Messages of 1..3 bytes go as
// VstMidiEvent, system-exclusive ones as VstMidiSysexEvent. Uses the plug-in's events hook while it
// runs and removes it afterwards.
RouteResult RouteMidi(Plugin& plugin, const std::vector<TimedMidi>& in, const RouteSettings& settings);

}  // namespace quillon::host
