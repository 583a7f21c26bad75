#!/usr/bin/env bash
# Real hosts accept the plug-in: runs the plug-in scanners of Ardour and Qtractor on the built quillon.so
# and checks what they report (name, unique ID, audio pins, MIDI in and out, editor).
# Usage: scripts/check-hosts.sh BUILD_DIR     A scanner that is not installed is skipped with a line saying so.
set -uo pipefail

build=${1:?usage: check-hosts.sh BUILD_DIR}
plugin=$(cd "$build" && pwd)/quillon.so
[ -f "$plugin" ] || { echo "check-hosts: $plugin not found (build first)"; exit 1; }

failures=0
checked=0

# expect LABEL TEXT PATTERN: PATTERN (extended regex) must occur in TEXT.
expect() {
  if grep -Eq -- "$3" <<<"$2"; then
    echo "  ok   $1"
  else
    echo "  FAIL $1: expected /$3/"
    failures=$((failures + 1))
  fi
}

check_ardour() {
  local scanner=""
  for candidate in /usr/lib/ardour*/ardour-vst-scanner /usr/lib/*/ardour*/ardour-vst-scanner; do
    [ -x "$candidate" ] && { scanner=$candidate; break; }
  done
  if [ -z "$scanner" ]; then
    echo "check-hosts: Ardour's scanner (ardour-vst-scanner, Debian package ardour) is not installed: check skipped"
    return
  fi
  local home output info
  home=$(mktemp -d)
  # The scanner needs Ardour's private libraries and writes its cache under $HOME.
  output=$(LD_LIBRARY_PATH=$(dirname "$scanner") HOME=$home timeout 60 "$scanner" -v -f "$plugin" 2>&1)
  local status=$?
  rm -rf "$home"
  echo "Ardour ($scanner), exit status $status:"
  info=$(grep -E 'Found Plugin|<VST2Info' <<<"$output")
  sed 's/^[[:space:]]*/  | /' <<<"$info"
  checked=$((checked + 1))
  if [ $status -ne 0 ] || [ -z "$info" ]; then
    echo "  FAIL Ardour did not accept the plug-in; its full output:"
    sed 's/^/  | /' <<<"$output"
    failures=$((failures + 1))
    return
  fi
  expect "name Quillon" "$info" 'name="Quillon"'
  expect "unique ID Qwil (1366780268)" "$info" 'id="1366780268"'
  expect "2 audio inputs" "$info" 'n_inputs="2"'
  expect "2 audio outputs" "$info" 'n_outputs="2"'
  expect "MIDI in" "$info" 'n_midi_inputs="1"'
  expect "MIDI out" "$info" 'n_midi_outputs="1"'
  expect "instrument" "$info" 'is_instrument="1"'
  expect "editor" "$info" 'has_editor="1"'
}

check_qtractor() {
  local scanner=""
  for candidate in /usr/lib/*/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan; do
    [ -x "$candidate" ] && { scanner=$candidate; break; }
  done
  if [ -z "$scanner" ]; then
    echo "check-hosts: Qtractor's scanner (qtractor_plugin_scan, Debian package qtractor) is not installed: check skipped"
    return
  fi
  local output line
  output=$(echo "VST:$plugin" | timeout 60 "$scanner" 2>&1)
  local status=$?
  echo "Qtractor ($scanner), exit status $status:"
  line=$(grep -E '^VST\|' <<<"$output" | head -n1)
  echo "  | $line"
  checked=$((checked + 1))
  if [ -z "$line" ]; then
    echo "  FAIL Qtractor did not accept the plug-in; its full output:"
    sed 's/^/  | /' <<<"$output"
    failures=$((failures + 1))
    return
  fi
  # VST|name|audio in:out|MIDI in:out|parameters in:out|flags|file|index|unique ID
  local name audio midi flags id
  IFS='|' read -r _ name audio midi _ flags _ _ id <<<"$line"
  expect "name Quillon" "$name" '^Quillon$'
  expect "unique ID Qwil (0x5177696c)" "$id" '^0x0*5177696[cC]$'
  expect "2 audio inputs, 2 audio outputs" "$audio" '^2:2$'
  expect "MIDI in and out" "$midi" '^1:1$'
  expect "editor" "$flags" '(^|,)GUI(,|$)'
}

check_ardour
check_qtractor

if [ $failures -ne 0 ]; then
  echo "check-hosts: $failures check(s) failed"
  exit 1
fi
echo "check-hosts: $checked scanner(s) accepted the plug-in"
