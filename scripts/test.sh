#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${RO2_BUILD_DIR:-build/test}
jobs=${RO2_JOBS:-$(nproc)}
# Cache hits across checkouts in different folders.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRO2_SANITIZE=ON -DRO2_WERROR=ON -DRO2_BENCH=ON
cmake --build "$build" -j "$jobs"
export RO2_HEADLESS=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The leak checker's __tls_get_addr interceptor (GCC 12's runtime) can take a
# dynamic TLS block for an old glibc header and crash its tracer at exit.
export LSAN_OPTIONS=${LSAN_OPTIONS:-intercept_tls_get_addr=0}
cd "$build"
ctest --output-on-failure --no-tests=error -j "$jobs"
