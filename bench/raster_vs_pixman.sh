#!/usr/bin/env bash
# Runs the raster_vs_pixman benchmark twice, with pixman's SIMD paths and with
# PIXMAN_DISABLE set (pixman's C paths), and prints one markdown table of the
# medians. It builds nothing: build first with
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRO2_BENCH=ON
#   cmake --build build/bench -j 3 --target bench_raster_vs_pixman
# (any build type: RelWithDebInfo, the one the README's run command uses, too).
#
# Usage: bench/raster_vs_pixman.sh [--build DIR] [--quick] [--filter REGEX] [--reps N] [--exe PATH] [--keep DIR]
#   --build    the build folder (default build/bench); the table names its build type
#   --quick    3 repetitions of the 256x256 scenarios (unless --filter/--reps say otherwise)
#   --filter   a Google Benchmark filter over the scenario names
#   --reps     repetitions per scenario (20 by default); the table gives medians
#   --exe      the benchmark executable (default build/bench/bench/bench_raster_vs_pixman)
#   --keep     keep the JSON results and console logs in DIR
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench
exe=''
reps=''
filter=''
quick=0
keep=''
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --quick) quick=1 ;;
    --filter) filter=$2; shift ;;
    --reps) reps=$2; shift ;;
    --exe) exe=$2; shift ;;
    --keep) keep=$2; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$exe" ] || exe=$build/bench/bench_raster_vs_pixman
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$(dirname "$exe")/../CMakeCache.txt" 2>/dev/null || true)
[ -n "$build_type" ] || build_type='unknown'
if [ "$quick" = 1 ]; then
  [ -n "$filter" ] || filter='/256x256'
  [ -n "$reps" ] || reps=3
fi
[ -n "$reps" ] || reps=20
if [ ! -x "$exe" ]; then
  echo "no executable at $exe: build the bench_raster_vs_pixman target first" >&2
  exit 1
fi

out=$(mktemp -d)
trap '[ -n "$keep" ] && mkdir -p "$keep" && cp "$out"/* "$keep"/; rm -rf "$out"' EXIT

args=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true --benchmark_out_format=json)
[ -z "$filter" ] || args+=(--benchmark_filter="$filter")

# pixman 0.42 knows mmx, sse2 and ssse3 (it prints each one it disables); newer
# releases add avx2. Unknown names are ignored.
echo "pass 1/2: pixman SIMD ($reps repetitions)" >&2
"$exe" "${args[@]}" --benchmark_out="$out/simd.json" >"$out/simd.log" 2>&1 ||
  { tail -n 20 "$out/simd.log" >&2; exit 1; }
echo "pass 2/2: pixman C paths" >&2
PIXMAN_DISABLE="sse2 ssse3 avx2 mmx" "$exe" "${args[@]}" --benchmark_out="$out/c.json" >"$out/c.log" 2>&1 ||
  { tail -n 20 "$out/c.log" >&2; exit 1; }

if [ ! -s "$out/simd.json" ]; then
  tail -n 5 "$out/simd.log" >&2
  exit 1
fi

cpu=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n1)
[ -n "$cpu" ] || cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)

python3 - "$out/simd.json" "$out/c.json" "$cpu" "$reps" "$build_type" <<'EOF'
import json, re, sys

def medians(path):
    with open(path) as f:
        doc = json.load(f)
    rows = {}
    for b in doc["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        # Names carry the benchmark's settings: min_time:..., manual_time, repeats:...
        parts = [p for p in b["run_name"].split("/")
                 if not re.match(r"^(min_time:|repeats:|manual_time$|real_time$)", p)]
        rows["/".join(parts)] = b
    return doc["context"], rows

ctx, simd = medians(sys.argv[1])
cctx, cpaths = medians(sys.argv[2])
print(f"CPU: {sys.argv[3]} ({ctx.get('num_cpus', '?')} threads, {ctx.get('mhz_per_cpu', '?')} MHz)  ")
print(f"Build type: {sys.argv[5]}  ")
print(f"Compiler: {ctx.get('compiler', '?')}; our row level: {ctx.get('row_level', '?')}; "
      f"pixman {ctx.get('pixman', '?')}, C pass with PIXMAN_DISABLE=\"{cctx.get('pixman_disable', '')}\"  ")
print(f"Medians of {sys.argv[4]} repetitions; vs_pixman is our time over pixman's SIMD time and vs_floor over "
      "a saturating byte add over the destination's bytes (below 1: faster).")
print()
print("| scenario | size | our ns/px | GB/s | pixman ns/px (SIMD) | vs_pixman | pixman C ns/px | vs_floor |")
print("|---|---|--:|--:|--:|--:|--:|--:|")

def num(v, digits=3):
    return "–" if v is None else f"{v:.{digits}g}" if v < 100 else f"{v:.0f}"

for name, b in simd.items():
    scenario, _, size = name.rpartition("/")
    c = cpaths.get(name, {})
    print(f"| {scenario} | {size} | {num(b.get('ns_px'))} | {num(b.get('GBps'))} | {num(b.get('pix_ns_px'))} | "
          f"{num(b.get('vs_pixman'))} | {num(c.get('pix_ns_px'))} | {num(b.get('vs_floor'))} |")

slower = [(n, b) for n, b in simd.items() if not n.startswith("noise2/") and b.get("vs_pixman", 0) > 1]
print()
print(f"Slower than pixman's SIMD paths (vs_pixman > 1, noise has no peer): {len(slower)} of {len(simd)}")
for n, b in sorted(slower, key=lambda nb: -nb[1]["vs_pixman"]):
    print(f"- {n}: {num(b['vs_pixman'])}")

# Rows that should run within 1.3 times the read-modify-write floor at 4096x2160.
floor_rows = [(n, b) for n, b in simd.items() if n.endswith("/4096x2160") and "peer_x8r8g8b8" not in n and
              re.match(r"^(blit/mode1/rgb<-rgb/|blit/mode[02]/argb<-argb/|fill/mode(0|1|20)/)", n)]
if floor_rows:
    over = [(n, b) for n, b in floor_rows if b.get("vs_floor", 0) > 1.3]
    print()
    print(f"Above 1.3 times the floor at 4096x2160 (of the Add RGB, ARGB Normal and Multiply blits and the "
          f"mode 0, 1, 20 fills): {len(over)} of {len(floor_rows)}")
    for n, b in sorted(over, key=lambda nb: -nb[1]["vs_floor"]):
        print(f"- {n}: {num(b['vs_floor'])}")
EOF
