#!/usr/bin/env bash
# tools/screenshots.sh [OUTPUT_FOLDER]
# Photographs drvuninst.exe's views under Xvfb: the loading dialog, the
# printer selection, the details view, the about box, the removal checklist
# and its closing message, at 96 dpi; then the selection and the removal
# again at 144 dpi (selection-144.png, removal-144.png). The
# program runs in a fresh Wine prefix with a real display driver (dialog font
# mapped to IPA P Gothic) and Wine's virtual desktop, with the test world's
# demo installation; uishots.exe (tests/outside/drvuninst) walks it through the views and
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

# walk VIEWS_FOLDER VIEW...: one walk of uishots through every view, the
# named views saved into VIEWS_FOLDER, the others answered unphotographed.
walk() {
  local folder=$1 view skip
  shift
  rm -rf "$markers" && mkdir -p "$markers"
  (cd "$bin" && wine uishots.exe "$PROGRAM_WIN" "Z:${markers//\//\\}" </dev/null >"$markers/uishots.log" 2>&1) &
  local driver_pid=$! result=0
  photograph_views "$markers" "$folder" "$@" || result=1
  wait "$driver_pid" || result=1
  [ "$result" -eq 0 ] || cat "$markers/uishots.log" >&2
  return "$result"
}

# The display's DPI of the prefix; a program takes it when it starts.
set_dpi() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

status=0
set_dpi 96
walk "$out" loading selection about details removal complete || status=1
(cd "$bin" && wine testworld.exe remove </dev/null >/dev/null 2>&1) || true

# At 150 % (144 dpi): the selection and the removal.
install_program "$prefix" "$bin"
set_dpi 144
large=$(mktemp -d)
if walk "$large" loading selection about details removal complete; then
  cp "$large/selection.png" "$out/selection-144.png"
  cp "$large/removal.png" "$out/removal-144.png"
  echo "saved $out/selection-144.png and $out/removal-144.png"
else
  status=1
fi
rm -rf "$large"
(cd "$bin" && wine testworld.exe remove </dev/null >/dev/null 2>&1) || true
set_dpi 96
exit "$status"
