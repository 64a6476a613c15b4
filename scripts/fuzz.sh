#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 30),
# FUZZ_JOBS of them at once (default: one per core). Seeds come from any corpus folder named
# like the target (fuzz/corpus/<target> beside the target's sources are searched). A crash,
# a sanitizer report, an input that runs longer than FUZZ_TIMEOUT seconds (default 120) or
# takes more than 2 GB fails the run, and its input is kept in build-fuzz/crashes/. The
# timeout finds an input that hangs, not a slow one: on a busy machine a single run of a
# few milliseconds can take seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_JOBS:-$(nproc)}
timeout=${FUZZ_TIMEOUT:-120}
cmake -S . -B build-fuzz -G Ninja -DTAVELO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz --target fuzzers -j"${BUILD_JOBS:-$(nproc)}"
mkdir -p build-fuzz/crashes build-fuzz/corpus
# The build makes every check fatal; the options say so too for any check left recoverable.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"

# Runs one target; its output goes to build-fuzz/<name>.log.
fuzz() {
  local target=$1 name corpus seeds
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=$(find . -path ./build -prune -o -path ./build-fuzz -prune -o -type d -path "*/corpus/$name" -print | head -n 1)
  "$target" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/crashes/$name-" "$corpus" ${seeds:+"$seeds"} \
    >"build-fuzz/$name.log" 2>&1
}

# How many inputs the target ran, from libFuzzer's closing statistics.
runs() { sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "build-fuzz/$1.log" | tail -n 1; }

declare -A names=()
failed=0
# Reports the target that ended first.
reap() {
  local pid status=0
  wait -n -p pid || status=$?
  local name=${names[$pid]}
  unset "names[$pid]"
  if [ "$status" -eq 0 ]; then
    echo "fuzz $name: ok ($(runs "$name") runs)"
  else
    echo "fuzz $name: FAILED"; tail -n 30 "build-fuzz/$name.log"; failed=1
  fi
}

for target in build-fuzz/fuzz/*; do
  [ -x "$target" ] || continue
  while [ "${#names[@]}" -ge "$jobs" ]; do reap; done
  fuzz "$target" &
  names[$!]=$(basename "$target")
done
while [ "${#names[@]}" -gt 0 ]; do reap; done
exit $failed
