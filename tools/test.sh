#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, creates a fresh template
# Wine prefix (code page 932, null display driver) and runs CTest with as many
# entries at once as the machine has cores. Each entry runs on a copy of the
# template and of the bin folder of its own, with its own wineserver
# (tools/lib/test_prefix.sh). Extra arguments go to ctest (for example
# -R inventory, or -j 2 for fewer entries at once).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tools/setup.sh || exit 1
cmake --preset windows-x64 >/dev/null || exit 1
cmake --build build/windows-x64 -j"$(nproc)" || exit 1

build=$root/build/windows-x64
runs=$build/test-runs
# What an earlier run left behind when CTest ended an entry by force.
end_runs() {
  local run
  for run in "$runs"/*/; do
    [ -d "$run/prefix" ] && WINEPREFIX=${run%/}/prefix wineserver -k 2>/dev/null
  done
  rm -rf "$runs"
}
end_runs
tools/wineprefix.sh "$build/test-prefix" || { echo "test prefix could not be made" >&2; exit 1; }

export WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
unset DISPLAY WINEPREFIX

log=$(mktemp)
ctest --test-dir build/windows-x64 --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
end_runs
summary=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)
rm -f "$log"
echo
echo "${summary:-no test summary (ctest exit code $rc)}"
exit "$rc"
