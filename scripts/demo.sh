#!/usr/bin/env bash
# The demo: show the plug-in's identity as a host sees it.
set -euo pipefail
build=$1
"$build/host/quillon-host" info "$build/quillon.so"
