#!/usr/bin/env bash
# tools/screenshots.sh [OUTPUT_FOLDER]
# Photographs drvuninst.exe's views under Xvfb: the loading dialog, the
# printer selection, the details view, the about box, the removal checklist
# and its closing message. The
# program runs in a fresh Wine prefix with a real display driver (dialog font
# mapped to IPA P Gothic) and Wine's virtual desktop, with the test world's
# demo installation; uishots.exe (tests/e2e) walks it through the views and
# each is taken with `xwd -root`, cut to the window and saved as PNG.
# Default output: docs/screenshots/.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. tools/lib/display.sh
out=${1:-$ROOT/docs/screenshots}
mkdir -p "$out"

tools/setup.sh
cmake --preset windows-x64 >/dev/null
cmake --build build/windows-x64 -j"$(nproc)" --target drvuninst uishots testworld >/dev/null
bin=$ROOT/build/windows-x64/bin

prefix=$ROOT/build/screenshot-prefix
markers=$(mktemp -d)
XVFB_PID=""
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$markers"
}
trap cleanup EXIT

start_xvfb
make_display_prefix "$prefix" virtual-desktop
install_program "$prefix" "$bin"
# The per-user switch that offers the details view in the context menu.
wine reg add 'HKCU\Software\ORVANTA\RDTOOL64' /ve /d 1 /f </dev/null >/dev/null 2>&1

(cd "$bin" && wine uishots.exe "$PROGRAM_WIN" "Z:${markers//\//\\}" </dev/null >"$markers/uishots.log" 2>&1) &
driver_pid=$!
status=0
photograph_views "$markers" "$out" loading selection about details removal complete || status=1
wait "$driver_pid" || status=1
[ "$status" -eq 0 ] || cat "$markers/uishots.log" >&2

(cd "$bin" && wine testworld.exe remove </dev/null >/dev/null 2>&1) || true
exit "$status"
