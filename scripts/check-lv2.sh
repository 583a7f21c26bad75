#!/usr/bin/env bash
# The LV2 bundle in real LV2 tools: lv2info reads it without a complaint on standard error (it does not fail
# by exit status), lv2_validate finds nothing wrong, lv2bench runs it with minimal features and a 1 KiB
# output buffer, and jalv runs it under a private JACK server (jackd -d dummy) with MIDI in -> out through
# the demo preset: a note below C4 comes out as its major triad on channel 2; Ardour (headless) routes MIDI
# through it in a session that it saves and loads again.
# Usage: scripts/check-lv2.sh BUILD_DIR       A tool that is not installed is skipped with a line saying so.
set -uo pipefail

build=$(cd "${1:?usage: check-lv2.sh BUILD_DIR}" && pwd)
bundle=$build/quillon.lv2
uri=http://velaworks.example/plugins/quillon
[ -f "$bundle/manifest.ttl" ] || { echo "check-lv2: $bundle not found (build first)"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  local i
  # Clients first, the JACK server last (it was started first).
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# LV2_PATH replaces the default search path: our bundle alone beside the specifications.
mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/quillon.lv2"
export LV2_PATH=$work/lv2:/usr/lib/lv2

failures=0
ok() { echo "  ok   $1"; }
fail() {
  echo "  FAIL $1"
  failures=$((failures + 1))
}

# until_true SECONDS COMMAND...: polls the condition until it holds; false when the time is up.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

if command -v lv2info >/dev/null; then
  echo "lv2info:"
  lv2info "$uri" >"$work/info.out" 2>"$work/info.err"
  if [ -s "$work/info.err" ]; then
    fail "lv2info wrote on standard error:"
    sed 's/^/  | /' "$work/info.err"
  else
    ok "nothing on standard error"
  fi
  grep -q "Class: *MIDI Plugin" "$work/info.out" && ok "a MIDI plug-in" || fail "class is not MIDI Plugin"
  [ "$(grep -c 'Symbol:' "$work/info.out")" = 12 ] && ok "12 ports" || fail "port count"
else
  echo "check-lv2: lv2info (Debian package lilv-utils) is not installed: check skipped"
fi

if command -v lv2_validate >/dev/null && command -v sord_validate >/dev/null; then
  echo "lv2_validate:"
  # The specifications of lv2-dev (every bundle that holds no plug-in binary), then ours.
  specs=()
  for ttl in /usr/lib/lv2/*.lv2/*.ttl; do
    compgen -G "$(dirname "$ttl")/*.so" >/dev/null || specs+=("$ttl")
  done
  lv2_validate "${specs[@]}" "$bundle"/*.ttl "$bundle"/presets/*.ttl >"$work/validate.out" 2>&1
  if [ $? -eq 0 ] && grep -q '^Found 0 errors' "$work/validate.out" && ! grep -q '^warning' "$work/validate.out"; then
    ok "the bundle's description is valid"
  else
    fail "lv2_validate:"
    cut -c1-200 "$work/validate.out" | sed 's/^/  | /'
  fi
else
  echo "check-lv2: lv2_validate needs sord_validate (Debian packages lv2-dev, sordi): check skipped"
fi

if command -v lv2bench >/dev/null; then
  echo "lv2bench (urid:map only, a 1 KiB output buffer):"
  if timeout 60 lv2bench -b 256 -n 48000 "$uri" >"$work/bench.out" 2>&1; then
    ok "ran $(grep -c "$uri" "$work/bench.out") time(s)"
  else
    fail "lv2bench failed:"
    sed 's/^/  | /' "$work/bench.out"
  fi
else
  echo "check-lv2: lv2bench (Debian package lilv-utils) is not installed: check skipped"
fi

# cmake --install with the default prefix puts both plug-ins under the user's home, with a prefix of one's
# own under PREFIX/lib/{vst,lv2} (only when the build tree was configured with the default prefix).
if grep -q '^QUILLON_HOME_PREFIX:INTERNAL=' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "cmake --install:"
  mkdir -p "$work/home" "$work/prefix"
  HOME=$work/home cmake --install "$build" >"$work/install.out" 2>&1
  HOME=$work/home cmake --install "$build" --prefix "$work/prefix" >>"$work/install.out" 2>&1
  for f in home/.vst/quillon.so home/.lv2/quillon.lv2/manifest.ttl home/.lv2/quillon.lv2/quillon-dsp.so \
    prefix/lib/vst/quillon.so prefix/lib/lv2/quillon.lv2/quillon.ttl prefix/lib/lv2/quillon.lv2/presets/demo.ttl; do
    [ -f "$work/$f" ] && ok "installed ${f/home/\~}" || { fail "not installed: $f"; sed 's/^/  | /' "$work/install.out"; }
  done
else
  echo "check-lv2: $build was configured with a prefix of its own: the install check is skipped"
fi

check_jalv() {
  for tool in jalv jackd jack_wait jack_lsp jack_connect jack_midiseq jack_midi_dump; do
    command -v $tool >/dev/null || { echo "check-lv2: $tool is not installed (jalv, jackd2): check skipped"; return; }
  done
  echo "jalv under a private jackd -d dummy:"
  export JACK_DEFAULT_SERVER=quillon-lv2-$$
  export JACK_NO_AUDIO_RESERVATION=1
  # JACK keeps a table of at most eight servers per machine: when other tests fill it, wait for a place.
  local attempt
  for attempt in 1 2 3 4 5 6; do
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    local server=$!
    if jack_wait -w -t 20 >/dev/null 2>&1; then
      pids+=("$server")
      break
    fi
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    grep -q 'Too many servers' "$work/jackd.log" && [ $attempt -lt 6 ] && { sleep 5; continue; }
    fail "the JACK server did not start:"
    sed 's/^/  | /' "$work/jackd.log"
    return
  done
  # jalv reads its commands on standard input and ends at its end: a FIFO held open by the script.
  mkfifo "$work/jalv.in"
  jalv -n quillon "$uri" <"$work/jalv.in" >"$work/jalv.out" 2>&1 &
  pids+=($!)
  exec 7>"$work/jalv.in"
  port_exists() { jack_lsp 2>/dev/null | grep -qx "$1"; }
  if ! until_true 20 port_exists quillon:midi_out; then
    fail "jalv did not start the plug-in:"
    sed 's/^/  | /' "$work/jalv.out"
    exec 7>&-
    return
  fi
  # jalv loads the presets' data when it lists them.
  printf 'presets\npreset %s#preset-demo\n' "$uri" >&7
  jack_midi_dump -a dump >"$work/dump.out" 2>&1 &
  pids+=($!)
  # Note 48 (C3) for 6000 frames out of every 12000.
  jack_midiseq seq 12000 0 48 6000 >/dev/null 2>&1 &
  pids+=($!)
  until_true 20 port_exists seq:out && until_true 20 port_exists dump:input
  jack_connect seq:out quillon:midi_in && jack_connect quillon:midi_out dump:input
  triad() { grep -q '91 30 40' "$work/dump.out" && grep -q '91 34 40' "$work/dump.out" && grep -q '91 37 40' "$work/dump.out"; }
  if until_true 20 triad; then
    ok "MIDI in -> out: C3 came out as the C major triad on channel 2 (the demo preset)"
  else
    fail "no triad arrived; received:"
    head -n 20 "$work/dump.out" | sed 's/^/  | /'
    sed 's/^/  | jalv: /' "$work/jalv.out"
  fi
  exec 7>&-
}
check_jalv

# Ardour headless: scripts/ardour/session.lua makes, saves and loads a session with Quillon on a MIDI track.
check_ardour() {
  if ! command -v ardour7-lua >/dev/null; then
    echo "check-lv2: ardour7-lua (Debian package ardour) is not installed: check skipped"
    return
  fi
  echo "Ardour (ardour7-lua, the None (Dummy) backend):"
  local here config
  here=$(cd "$(dirname "$0")" && pwd)
  config=$work/ardour-config
  # The note source and the capture are Lua DSP scripts of the session's own: Ardour finds them here.
  mkdir -p "$config/ardour7/scripts" "$work/ardour-home"
  cp "$here/ardour/notes.lua" "$config/ardour7/scripts/quillon_check_notes.lua"
  cp "$here/ardour/capture.lua" "$config/ardour7/scripts/quillon_check_capture.lua"
  # Made and saved in one run, loaded in a second one (as a user reopening it). Ardour 7.3 can crash on its
  # audio thread inside lilv (LV2Plugin::connect_and_run -> lilv_plugin_get_num_ports, seen on a loaded
  # machine, with other plug-ins too): a run ended by a signal is made once more, a second one fails.
  local mode status=0 attempt
  : >"$work/ardour.out"
  for mode in make load; do
    sed "s|SESSION_DIR|$work/ardour-session|; s|SESSION_MODE|$mode|" "$here/ardour/session.lua" >"$work/$mode.lua"
    for attempt in 1 2; do
      [ "$mode" = make ] && rm -rf "$work/ardour-session"
      (cd "$work" && XDG_CONFIG_HOME=$config HOME=$work/ardour-home timeout 120 ardour7-lua "$work/$mode.lua") \
        >>"$work/ardour.out" 2>&1
      status=$?
      [ $status -gt 128 ] && [ $status -ne 124 ] && [ $attempt -eq 1 ] || break
      echo "  Ardour's $mode run ended by signal $((status - 128)); once more"
    done
    [ $status -eq 0 ] || break
  done
  grep '^RESULT' "$work/ardour.out" | sed 's/^RESULT /  | /'
  if [ $status -eq 0 ] && grep -q '^RESULT reloaded' "$work/ardour.out"; then
    ok "a session routes MIDI through Quillon, saves and loads with the routing intact"
  else
    fail "Ardour's session (exit status $status); its output:"
    tail -n 40 "$work/ardour.out" | sed 's/^/  | /'
  fi
  # What the routing came back from: the plug-in's own state in the session, with the bank.
  if grep -rqs 'quillon#bank' "$work/ardour-session/plugins"; then
    ok "the session keeps Quillon's state (the bank)"
  else
    fail "no state of Quillon with its bank in the saved session"
  fi
}
check_ardour

if [ $failures -ne 0 ]; then
  echo "check-lv2: $failures check(s) failed"
  exit 1
fi
echo "check-lv2: all checks passed"
