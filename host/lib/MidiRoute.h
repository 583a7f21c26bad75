// Rendering timed MIDI through a plug-in as a host's audio loop would: the timeline is cut into blocks,
// each block's messages are handed over with effProcessEvents (delta frames inside the block), the
// block is processed, and whatever the plug-in sends back through audioMasterProcessEvents is kept
// with its absolute frame. The "audio thread" here is the caller's thread.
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
};

struct RouteResult {
  std::vector<TimedMidi> out;  // in the order the plug-in sent them
  int64_t blocks = 0;
  int sendCalls = 0;       // audioMasterProcessEvents calls
  int otherEventsOut = 0;  // sent events that were neither MIDI nor SysEx
};

// Sends `in` (sorted by frame or not) through a started plug-in. Messages of 1..3 bytes go as
// VstMidiEvent, system-exclusive ones as VstMidiSysexEvent. Uses the plug-in's events hook while it
// runs and removes it afterwards.
RouteResult RouteMidi(Plugin& plugin, const std::vector<TimedMidi>& in, const RouteSettings& settings);

}  // namespace quillon::host
