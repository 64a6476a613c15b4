#!/usr/bin/env bash
# Configures and builds the programs and tests into build/ (the program folder is build/bin).
# A configured build tree is not configured again: the build itself re-runs CMake when a
# CMakeLists.txt or a globbed folder changed, so a build with nothing changed does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${BUILD_TYPE:-RelWithDebInfo}
configured_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' build/CMakeCache.txt 2>/dev/null || true)
if [ ! -f build/build.ninja ] || [ "$configured_type" != "$build_type" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
fi
cmake --build build -j"${BUILD_JOBS:-$(nproc)}"
