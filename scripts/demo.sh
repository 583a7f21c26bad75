#!/usr/bin/env bash
# The demo: show the plug-in's identity as a host sees it, then route the demo MIDI file through the
# demo preset (triads below C4 on channel 2, a split with the notes from C4 up on channel 1) and print
# the events in and out. In the same block loop the routed MIDI plays amsynth (the plug-in's MIDI out
# into the synthesizer's MIDI in): BUILD/demo-out.wav is what it sounds like, BUILD/demo-roll.png a piano
# roll of the input above the output, BUILD/demo-out.mid the routed file.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
"$build/host/quillon-host" info "$build/quillon.so"
echo
synth=${QUILLON_DEMO_SYNTH:-/usr/lib/vst/amsynth_vst.so}
# amsynth reads its banks from XDG_DATA_HOME: a folder of the build's, so the demo sounds the same everywhere.
mkdir -p "$build/demo-synth-data"
export XDG_DATA_HOME="$build/demo-synth-data"
echo "==> routing assets/demo/demo.mid through assets/demo/demo.fxp into $(basename "$synth")"
"$build/host/quillon-host" render --preset "$root/assets/demo/demo.fxp" --print \
  --midi-out "$build/demo-out.mid" --roll "$build/demo-roll.png" \
  "$build/quillon.so" "$synth" "$root/assets/demo/demo.mid" "$build/demo-out.wav"
