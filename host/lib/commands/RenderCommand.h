// `quillon-host render PLUGIN.so SYNTH.so IN.mid OUT.wav`: a MIDI file through a chain of two plug-ins
// (the first's MIDI out into the second) in one block loop; the second's audio is written as a WAV file,
// and optionally what the first sent as a MIDI file and both as a piano roll. Main thread.
#pragma once

#include "HostCommand.h"

namespace quillon::host {

HostCommand RenderCommand();

}  // namespace quillon::host
