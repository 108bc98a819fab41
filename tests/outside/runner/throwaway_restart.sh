#!/usr/bin/env bash
# throwaway_restart.sh TOOLS_DIR BIN_DIR LOG
# Runs drvuninstc.exe --restart for real in a Wine prefix made for it and
# removed afterwards, so that no other test's prefix restarts. An uninstall
# script names a file that another process holds open: the removal can only
# schedule it, so a restart is needed; --restart starts it (exit code 1641)
# after writing its report, and the restarted prefix carries out the
# scheduled renames. Writes to LOG the runner's exit code, its report and the
# line "restarted yes|no".
set -u
tools=${1:?tools folder}
bin=${2:?bin folder}
log=${3:?log file}
exec >"$log" 2>&1
. "$tools/lib/throwaway_prefix.sh"
start_throwaway_prefix runner-restart

sys=$prefix/drive_c/windows/system32
printf '[UnPrinterDrivers]\r\nORVANTA Pixora 771,P771,1\r\n[P771.Files]\r\nORVRBT01.DLL\r\n' >"$sys/RDSCRIPT.unm"
printf 'restart test file\r\n' >"$sys/ORVRBT01.DLL"
mkdir -p "$prefix/drive_c/runner"
cp "$bin/drvuninstc.exe" "$bin/SPOOLOPS.dll" "$bin/filelock.exe" "$prefix/drive_c/runner/"
wine 'C:\runner\filelock.exe' none 'C:\windows\system32\ORVRBT01.DLL' </dev/null >/dev/null 2>&1 &
sleep 3
echo "--- run"
wine 'C:\runner\drvuninstc.exe' --restart --report 'C:\runner\report.json' </dev/null >/dev/null 2>"$base/progress.log"
echo "exit=$?"
cat "$prefix/drive_c/runner/report.json"
echo
echo "--- after"
# The restart carries out the scheduled renames and deletes their list.
pending() {
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
    </dev/null >/dev/null 2>&1
}
restarted=no
for _ in $(seq 60); do
  if ! pending; then restarted=yes; break; fi
  sleep 1
done
echo "restarted $restarted"
trap - EXIT
throwaway_cleanup
echo "--- end"
exit 0
