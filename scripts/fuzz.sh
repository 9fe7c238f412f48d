#!/usr/bin/env bash
# Developer tool (not run by CI): builds the libFuzzer executables with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, every library instrumented
# for coverage, then fuzzes every target in fuzz/ for the given time (default
# 300 s), as many at once as there are cores. Crashes, leaks, timeouts (20 s)
# and out-of-memory are findings; each target prints one line: runs, coverage,
# findings. The inputs of the findings stay in <build>/fuzz-run/<target>/findings/;
# once the fault is mended, copy each into fuzz/corpus/<target>/ so CI replays it.
#
#   scripts/fuzz.sh [seconds] [target...]
#
# A target's own libFuzzer flags, if any, are in fuzz/<target>.options: a
# "[libfuzzer]" section of "name = value" lines, given as -name=value.
#
# Environment: RO2_FUZZ_BUILD_DIR (default build/fuzz), RO2_JOBS (default: the
# number of cores), CC and CXX (default clang and clang++), RO2_FUZZ_SKIP_BUILD=1
# (run the executables already built).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-300}
shift || true
build=${RO2_FUZZ_BUILD_DIR:-build/fuzz}
jobs=${RO2_JOBS:-$(nproc)}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 [seconds] [target...]" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    [ "$name" = corpus_driver ] || targets+=("$name")
  done
fi

if [ "${RO2_FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
    -DRO2_FUZZ=ON -DRO2_SANITIZE=ON -DRO2_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"
fi

build=$(realpath "$build")
run="$build/fuzz-run"
export RO2_HEADLESS=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The flags of fuzz/<target>.options, one a line.
target_flags() {
  local file="$root/fuzz/$1.options"
  [ -f "$file" ] || return 0
  sed -n '/^\[libfuzzer\]/,/^\[/s/^[[:space:]]*\([a-z_][a-z_0-9]*\)[[:space:]]*=[[:space:]]*\(.*[^[:space:]]\)[[:space:]]*$/-\1=\2/p' "$file"
}

# One target: new inputs go to a scratch corpus, the checked-in corpus seeds it.
fuzz_one() {
  local target=$1 dir="$run/$1"
  local -a flags
  mapfile -t flags < <(target_flags "$target")
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings"
  mkdir -p "$root/fuzz/corpus/$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$dir/findings/" "${flags[@]}" \
    "$dir/corpus" "$root/fuzz/corpus/$target" >"$dir/log" 2>&1 || true
  # A target that looks for leaks only when it ends (detect_leaks = 0 in its
  # options) has no input to keep for a leak: the report is the finding.
  if [ -z "$(find "$dir/findings" -type f)" ] && grep -q "ERROR: LeakSanitizer" "$dir/log"; then
    sed -n '/ERROR: LeakSanitizer/,$p' "$dir/log" >"$dir/findings/leak-at-exit.txt"
  fi
}

# The summary line of one finished target.
report_one() {
  local target=$1 dir="$run/$1"
  local runs cov findings
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1 || true)
  cov=$( (grep -o 'cov: [0-9]*' "$dir/log" || true) | tail -n 1 | cut -d' ' -f2)
  findings=$(find "$dir/findings" -type f -printf '%f ' | sed 's/ $//' || true)
  printf '%-20s runs %-10s coverage %-6s findings: %s\n' "$target" "${runs:-?}" "${cov:-?}" "${findings:-none}"
}

export -f fuzz_one target_flags
export root run build seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$@"' _ {}

status=0
for target in "${targets[@]}"; do
  report_one "$target"
  if [ -n "$(find "$run/$target/findings" -type f)" ]; then
    status=1
  fi
done
exit $status
