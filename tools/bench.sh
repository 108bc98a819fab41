#!/usr/bin/env bash
# tools/bench.sh [--scale 1,10,100] [--json FILE] [--prefix DIR] [--no-build]
# The performance benchmark: for each scale, a fresh throwaway Wine prefix
# (build/bench-prefix), a maker's installation of that size, the real
# drvuninst.exe's loading and removal timed inside the program (the trace it
# writes when DRV_BENCH_TRACE names a file), and the bare platform calls of the
# same work. Prints a table (step, scale, time, baseline, ratio, largest tick)
# and writes all rows as JSON (default build/bench.json).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# --no-build uses the binaries as built; --prefix names another throwaway
# prefix (the smoke test of the suite uses its own).
scales=1,10,100
json=$root/build/bench.json
prefix=$root/build/bench-prefix
build=1
while [ $# -gt 0 ]; do
  case $1 in
    --scale) scales=${2:?--scale needs a list}; shift 2 ;;
    --json) json=${2:?--json needs a file}; shift 2 ;;
    --prefix) prefix=${2:?--prefix needs a folder}; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "usage: tools/bench.sh [--scale 1,10,100] [--json FILE] [--prefix DIR] [--no-build]" >&2; exit 2 ;;
  esac
done
case $json in /*) ;; *) json=$PWD/$json ;; esac

if [ "$build" -eq 1 ]; then
  tools/setup.sh >/dev/null || exit 1
  cmake --preset windows-x64 >/dev/null || exit 1
  cmake --build build/windows-x64 -j"$(nproc)" >/dev/null || { echo "build failed" >&2; exit 1; }
fi

bin=$root/build/windows-x64/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rc=0
for scale in ${scales//,/ }; do
  tools/wineprefix.sh "$prefix" >/dev/null || { echo "bench prefix could not be made" >&2; exit 1; }
  (
    export WINEPREFIX=$prefix WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
    export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
    unset DISPLAY
    wineserver -p
    wine cmd /c exit </dev/null >/dev/null 2>&1
    wine "$bin/benchrun.exe" "$scale" "$(winepath -w "$work/scale$scale.json")" </dev/null
    status=$?
    wineserver -k 2>/dev/null || true
    exit $status
  ) || { echo "scale $scale failed" >&2; rc=1; }
done
rm -rf "$prefix"

ls "$work"/scale*.json >/dev/null 2>&1 || { echo "no results" >&2; exit 1; }
python3 - "$json" "$work"/scale*.json <<'PY'
import json, sys
out, files = sys.argv[1], sys.argv[2:]
rows = []
for name in files:
    with open(name) as f:
        rows += json.load(f)
rows.sort(key=lambda r: (r["scale"],))
def num(v, fmt="%.1f"):
    return "-" if v is None else fmt % v
print("%-34s %5s %11s %11s %7s %12s" % ("step", "scale", "time ms", "baseline ms", "ratio", "largest tick"))
for r in rows:
    print("%-34s %5d %11s %11s %7s %12s" % (r["step"], r["scale"], num(r["time_ms"]),
          num(r["baseline_ms"]), num(r["ratio"], "%.2f"), num(r["largest_tick_ms"])))
with open(out, "w") as f:
    json.dump(rows, f, indent=1)
print("JSON: " + out)
PY
[ $? -eq 0 ] || rc=1
exit $rc
