#!/usr/bin/env bash
# Sets up the machine, builds, and starts the launcher panel, which starts Norvale on the
# virtual satellite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec build/bin/Deckhouse "$@"
