// `quillon-host route PLUGIN.so IN.mid OUT.mid`: renders a Standard MIDI File through a plug-in in audio
// blocks and writes what the plug-in sent as a MIDI file; --print shows the events in and out. Main thread.
#pragma once

#include <ostream>
#include <vector>

#include "HostCommand.h"
#include "MidiFile.h"

namespace quillon::host {

HostCommand RouteCommand();

// The table --print shows: one row per event, inputs and outputs merged by frame (at the same frame
// the inputs come first, each side in its own order).
void PrintRouteTable(std::ostream& out, const std::vector<TimedMidi>& in, const std::vector<TimedMidi>& sent,
                     double sampleRate, VstInt32 blockSize);

}  // namespace quillon::host
