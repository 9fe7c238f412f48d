#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on the demo scenario.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${RO2_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRO2_BENCH=OFF
# The program, the demo that the build writes beside it (demo/), which the
# program plays when no scenario is given, and the action game's assets
# (sysres/ beside the program, the sound effects in demo/).
cmake --build "$build" --target ro2 demo gameassets
exec "$build/app/ro2" "$@"
