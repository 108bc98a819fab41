#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, creates a fresh throwaway
# Wine prefix (code page 932, null display driver), keeps one wineserver for
# the run and runs CTest. Extra arguments go to ctest (for example -R inventory).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tools/setup.sh || exit 1
cmake --preset windows-x64 >/dev/null || exit 1
cmake --build build/windows-x64 -j"$(nproc)" || exit 1

prefix=$root/build/test-prefix
tools/wineprefix.sh "$prefix" || { echo "test prefix could not be made" >&2; exit 1; }

export WINEPREFIX=$prefix WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
unset DISPLAY
wineserver -p
# Start the prefix's own services (services.exe, rpcss, the spooler) here, with
# their output detached: started from a test, they would hold CTest's pipes open.
wine cmd /c exit </dev/null >/dev/null 2>&1

log=$(mktemp)
ctest --test-dir build/windows-x64 --output-on-failure "$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
wineserver -k 2>/dev/null || true
summary=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)
rm -f "$log"
echo
echo "${summary:-no test summary (ctest exit code $rc)}"
exit "$rc"
