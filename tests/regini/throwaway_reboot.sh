#!/usr/bin/env bash
# throwaway_reboot.sh TOOLS_DIR PROBE LOG
# Runs the privileged reboot for real in a Wine prefix made for it and removed
# afterwards, so that no other test's prefix restarts. A deletion scheduled
# with MoveFileEx before the reboot shows whether the prefix restarted.
# Writes to LOG the probe's output and the lines "marker-after-refused present|absent"
# and "marker-after-reboot present|absent".
set -u
tools=${1:?tools folder}
probe=${2:?probe program}
log=${3:?log file}
exec >"$log" 2>&1
# What Wine put into this environment for its own Windows processes.
unset WINEPATH WINETEMP WINETMP WINESERVERSOCKET
base=$(mktemp -d /tmp/regini-reboot.XXXXXX)
prefix=$base/prefix
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null
  rm -rf "$base"
}
trap cleanup EXIT

if ! "$tools/wineprefix.sh" "$prefix" >"$base/prefix.log" 2>&1; then
  echo "prefix-failed"
  cat "$base/prefix.log"
  trap - EXIT
  cleanup
  echo "--- end"
  exit 1
fi
export WINEPREFIX=$prefix WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
unset DISPLAY
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

marker=$prefix/drive_c/regini-reboot-marker.txt
echo "--- pending"
wine "$probe" pending 'C:\regini-reboot-marker.txt' </dev/null
echo "--- refused"
wine "$probe" reboot --drop-privilege </dev/null
sleep 3
if [ -e "$marker" ]; then echo "marker-after-refused present"; else echo "marker-after-refused absent"; fi
echo "--- reboot"
wine "$probe" reboot </dev/null
for _ in $(seq 60); do
  [ -e "$marker" ] || break
  sleep 1
done
if [ -e "$marker" ]; then echo "marker-after-reboot present"; else echo "marker-after-reboot absent"; fi
trap - EXIT
cleanup
# The caller cannot wait for a Unix process; this last line says the run is over.
echo "--- end"
exit 0
