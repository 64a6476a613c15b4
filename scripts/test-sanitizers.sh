#!/usr/bin/env bash
# Builds the programs and tests with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs every test there. A sanitizer's
# report ends the program it found, which fails the test; the leaks third-party libraries
# keep for the life of the process are suppressed in every program
# (platform/testsupport/LeakSuppressions.cpp). GLib takes its slices (GObjects, caps,
# buffers) from malloc, so that the leak checker sees a GStreamer object nobody frees; each
# program would start itself again to that end, which the variable set here spares. Every
# program also ends with a failure and a report when GStreamer objects it made are still
# alive (platform/testsupport/GstLeakCheck.cpp, by GStreamer's leaks tracer). The end-to-end
# tests have the programs they start report into the test's folder, and fail with what they
# find there once those programs have ended (tvui/tests/ProgramRunner.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_SANITIZE=ON >/dev/null
fi
cmake --build build-asan -j"${BUILD_JOBS:-$(nproc)}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export G_SLICE=always-malloc
ctest --test-dir build-asan --output-on-failure -j"${TEST_JOBS:-$(nproc)}" --timeout 1200
