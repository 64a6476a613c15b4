#!/usr/bin/env bash
# Configures and builds the programs and tests into build/ (the program folder is build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build build -j"${BUILD_JOBS:-$(nproc)}"
