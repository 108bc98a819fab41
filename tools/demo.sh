#!/usr/bin/env bash
# tools/demo.sh
# Installs what is needed, builds, prepares a fresh demo Wine prefix
# (build/demo-prefix, made anew on every run) with the test world's demo
# installation (a maker's printers, drivers and uninstall script beside
# another maker's printer), and starts drvuninst.exe in it:
#  - with a usable $DISPLAY, on that display, until you close the program;
#  - otherwise under Xvfb: it waits for the printer selection, saves a
#    screenshot (build/demo/drvuninst-demo.png) and closes the program.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. tools/lib/display.sh

tools/setup.sh
cmake --preset windows-x64 >/dev/null
cmake --build build/windows-x64 -j"$(nproc)"
bin=$ROOT/build/windows-x64/bin
prefix=$ROOT/build/demo-prefix

XVFB_PID=""
markers=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    kill "$XVFB_PID" 2>/dev/null || true
  fi
  [ -z "$markers" ] || rm -rf "$markers"
}
trap cleanup EXIT

if display_usable; then
  echo "demo: preparing a fresh Wine prefix in $prefix"
  make_display_prefix "$prefix"
  install_program "$prefix" "$bin"
  echo "demo: starting drvuninst.exe on display $DISPLAY (close its window to end the demo)"
  set +e
  wine "$PROGRAM_WIN" </dev/null
  code=$?
  set -e
  wineserver -w
  echo "demo: drvuninst.exe ended with exit code $code"
  echo "demo: the prefix stays in $prefix until the next run (WINEPREFIX=$prefix to look inside)"
else
  echo "demo: no display; running under Xvfb"
  start_xvfb
  echo "demo: preparing a fresh Wine prefix in $prefix"
  make_display_prefix "$prefix" virtual-desktop
  install_program "$prefix" "$bin"
  out=$ROOT/build/demo
  mkdir -p "$out"
  markers=$(mktemp -d)
  echo "demo: starting drvuninst.exe"
  (cd "$bin" && wine uishots.exe "$PROGRAM_WIN" "Z:${markers//\//\\}" selection \
    </dev/null >"$markers/uishots.log" 2>&1) &
  driver_pid=$!
  status=0
  photograph_views "$markers" "$out" selection >/dev/null || status=1
  wait "$driver_pid" || status=1
  if [ "$status" -ne 0 ]; then
    cat "$markers/uishots.log" >&2
    echo "demo: drvuninst.exe did not reach its printer selection" >&2
    exit 1
  fi
  mv "$out/selection.png" "$out/drvuninst-demo.png"
  echo "demo: drvuninst.exe showed its printer selection; screenshot: $out/drvuninst-demo.png"
fi
