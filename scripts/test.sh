#!/usr/bin/env bash
# Sets up the machine, builds, runs every test, then builds the fuzz targets with clang
# and runs each for a bounded time (FUZZ_SECONDS, default 30).
# With --sanitize it runs every test under the sanitizers instead (scripts/test-sanitizers.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --sanitize ]; then
  exec bash scripts/test-sanitizers.sh
fi
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"${TEST_JOBS:-$(nproc)}" --timeout 600
bash scripts/fuzz.sh
