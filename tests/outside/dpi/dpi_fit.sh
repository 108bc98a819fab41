#!/usr/bin/env bash
# dpi_fit.sh TOOLS_DIR BIN_DIR
# Runs the fit test (dpi_fit_ja.exe, dpi_fit_ini.exe) at 96, 144 and 192 dpi
# in a throwaway Wine prefix of its own. Wine 8 takes a process's DPI from
# HKCU\Control Panel\Desktop "LogPixels" when the process starts (and from
# HKLM\...\Hardware Profiles\Current\Software\Fonts "LogPixels" when the
# first is missing); the value is set before each run.
set -u
tools=${1:?tools folder}
bin=${2:?bin folder}
. "$tools/lib/throwaway_prefix.sh"
start_throwaway_prefix dpi-fit

status=0
cd "$bin" || exit 1
for dpi in 96 144 192; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1 || { echo "LogPixels $dpi could not be set"; status=1; continue; }
  for variant in ja ini; do
    echo "=== dpi_fit_$variant at $dpi dpi"
    DRV_FIT_DPI=$dpi wine "dpi_fit_$variant.exe" --gtest_color=no </dev/null 2>&1 | tr -d '\r' | iconv -f CP932 -t UTF-8 -c
    rc=${PIPESTATUS[0]}
    echo "=== dpi_fit_$variant at $dpi dpi: exit $rc"
    [ "$rc" -eq 0 ] || status=1
  done
done
exit "$status"
