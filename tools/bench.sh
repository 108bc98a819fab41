#!/usr/bin/env bash
# tools/bench.sh [--scale 1,10,100] [--rounds N] [--json FILE] [--prefix DIR] [--no-build]
# The performance benchmark: for each scale, a fresh throwaway Wine prefix
# (build/bench-prefix), a maker's installation of that size, the real
# drvuninst.exe's loading and removal timed inside the program (the trace it
# writes when DRV_BENCH_TRACE names a file), and the bare platform calls of the
# same work. Prints a table (step, scale, time, baseline, ratio, largest tick)
# and writes all rows as JSON (default build/bench.json). With --rounds N each
# scale is run N times, each round in a fresh prefix; a row then gives the
# median of its rounds (the largest gap and the largest tick: the largest of
# any round) and the range of its ratio.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# --no-build uses the binaries as built; --prefix names another throwaway
# prefix (the smoke test of the suite uses its own).
scales=1,10,100
json=$root/build/bench.json
prefix=$root/build/bench-prefix
build=1
rounds=1
while [ $# -gt 0 ]; do
  case $1 in
    --scale) scales=${2:?--scale needs a list}; shift 2 ;;
    --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
    --json) json=${2:?--json needs a file}; shift 2 ;;
    --prefix) prefix=${2:?--prefix needs a folder}; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "usage: tools/bench.sh [--scale 1,10,100] [--rounds N] [--json FILE] [--prefix DIR] [--no-build]" >&2; exit 2 ;;
  esac
done
case $rounds in ''|*[!0-9]*|0) echo "--rounds needs a number above 0" >&2; exit 2 ;; esac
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
  for round in $(seq 1 "$rounds"); do
    tools/wineprefix.sh "$prefix" >/dev/null || { echo "bench prefix could not be made" >&2; exit 1; }
    [ "$rounds" -eq 1 ] || echo "scale $scale, round $round of $rounds" >&2
    (
      export WINEPREFIX=$prefix WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
      export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
      unset DISPLAY
      wineserver -p
      wine cmd /c exit </dev/null >/dev/null 2>&1
      wine "$bin/benchrun.exe" "$scale" "$(winepath -w "$work/scale$scale-round$round.json")" </dev/null
      status=$?
      wineserver -k 2>/dev/null || true
      exit $status
    ) || { echo "scale $scale round $round failed" >&2; rc=1; }
  done
done
rm -rf "$prefix"

ls "$work"/scale*.json >/dev/null 2>&1 || { echo "no results" >&2; exit 1; }
python3 "$root/tools/lib/bench_table.py" "$json" "$work"/scale*.json
[ $? -eq 0 ] || rc=1
exit $rc
