#!/usr/bin/env bash
# The demo: show the plug-in's identity as a host sees it, then route the demo MIDI file through the
# demo preset (triads below C4 on channel 2, a split with the notes from C4 up on channel 1) and print
# the events in and out. The routed file is written to BUILD/demo-out.mid.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
"$build/host/quillon-host" info "$build/quillon.so"
echo
echo "==> routing assets/demo/demo.mid through assets/demo/demo.fxp"
"$build/host/quillon-host" route --preset "$root/assets/demo/demo.fxp" --print \
  "$build/quillon.so" "$root/assets/demo/demo.mid" "$build/demo-out.mid"
