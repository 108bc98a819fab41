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
. "$tools/lib/throwaway_prefix.sh"
start_throwaway_prefix regini-reboot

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
throwaway_cleanup
# The caller cannot wait for a Unix process; this last line says the run is over.
echo "--- end"
exit 0
