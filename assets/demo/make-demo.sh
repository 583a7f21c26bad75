#!/usr/bin/env bash
# Regenerates assets/demo/demo.fxp and demo.mid with the generator built in BUILD_DIR
# (target quillon-demo-assets) and the plug-in built there.
set -euo pipefail
build=${1:?usage: assets/demo/make-demo.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target quillon-demo-assets quillon >/dev/null
"$build/host/quillon-demo-assets" "$build/quillon.so" "$here"
