#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 30), all
# at once. Seeds come from any corpus folder named like the target (fuzz/corpus/<target>
# beside the target's sources are searched). A crash or any sanitizer report fails the run
# and its input is kept in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
cmake -S . -B build-fuzz -G Ninja -DTAVELO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz --target fuzzers -j"${BUILD_JOBS:-$(nproc)}"
mkdir -p build-fuzz/crashes build-fuzz/corpus
# The build makes every check fatal; the options say so too for any check left recoverable.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"
pids=()
names=()
for target in build-fuzz/fuzz/*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=$(find . -path ./build -prune -o -path ./build-fuzz -prune -o -type d -path "*/corpus/$name" -print | head -n 1)
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build-fuzz/crashes/$name-" "$corpus" ${seeds:+"$seeds"} \
    >"build-fuzz/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: ok ($(grep -Eo '#[0-9]+' "build-fuzz/${names[$i]}.log" | tail -n 1) runs)"
  else
    echo "fuzz ${names[$i]}: FAILED"; tail -n 30 "build-fuzz/${names[$i]}.log"; failed=1
  fi
done
exit $failed
