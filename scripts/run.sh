#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on the demo scenario.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${RO2_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRO2_BENCH=OFF
cmake --build "$build" --target ro2
exec "$build/app/ro2" "$@"
