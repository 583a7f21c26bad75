#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and runs each for a bounded time.
# Usage: scripts/check-fuzz.sh [BUILD_DIR]   (the argument is ./run's main build dir; build-fuzz sits beside it)
# FUZZ_SECONDS (default 20) sets the time per target; each target's executions per second go to the log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
fuzzdir=$(dirname "$build")/build-fuzz
seconds=${FUZZ_SECONDS:-20}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if ! command -v clang++ >/dev/null; then
  echo "check-fuzz: clang++ is missing (Debian packages clang and libclang-rt-14-dev)" >&2
  exit 1
fi
# A build dir configured with another compiler cannot be switched over.
if [ -f "$fuzzdir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$fuzzdir/CMakeCache.txt"; then
  rm -rf "$fuzzdir"
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzzdir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TESTS=OFF \
  -DQUILLON_FUZZ=ON -DQUILLON_SANITIZE=address,undefined >/dev/null
targets=(fuzz_set_chunk fuzz_process_events fuzz_midi_file fuzz_preset_file fuzz_live_block)
cmake --build "$fuzzdir" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
  corpus="$fuzzdir/corpus/$target"
  mkdir -p "$corpus"
  echo "--> $target for ${seconds}s"
  # The corpus stays between runs, so each run starts where the last one ended.
  # Small seed files where a target has them (files with their magic and the features worth mutating).
  seeds=()
  [ -d "$root/fuzz/seeds/$target" ] && seeds=("$root/fuzz/seeds/$target")
  (cd "$fuzzdir" && "./fuzz/$target" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 2>"$fuzzdir/$target.log") || {
    tail -n 60 "$fuzzdir/$target.log" >&2
    echo "check-fuzz: $target failed (log: $fuzzdir/$target.log, crash input in $fuzzdir)" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^stat::peak_rss_mb' "$fuzzdir/$target.log" |
    sed 's/^/    /'
done
echo "check-fuzz: no crash, leak or undefined behaviour found"
