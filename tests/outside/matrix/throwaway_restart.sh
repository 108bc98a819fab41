#!/usr/bin/env bash
# throwaway_restart.sh TOOLS_DIR TEST_EXE FAMILY LOG [SUITE]
# Runs one whole removal whose restart question is answered Yes (SUITE
# RestartInner, the default: drvuninst.exe driven from outside) or that is
# given --restart (RunnerRestartInner: drvuninstc.exe) in a Wine
# prefix made for it and removed afterwards: the restart must not touch the
# prefix of the other tests. The test program, run inside the new prefix,
# installs the world, drives drvuninst.exe and writes what it saw to the log;
# this script then looks from outside whether the file whose deletion was
# deferred is still there, restarts the prefix (wineboot -r) and looks again.
set -u
tools=${1:?tools folder}
exe=${2:?test program}
family=${3:?family}
log=${4:?log file}
suite=${5:-RestartInner}
exec >"$log" 2>&1
. "$tools/lib/throwaway_prefix.sh"
start_throwaway_prefix matrix-restart

inner=$base/inner.log
echo "--- inner"
MATRIX_INNER_LOG="Z:${inner//\//\\}" timeout 240 wine "$exe" --gtest_filter="Inner/$suite.*/$family" </dev/null >"$base/gtest.log" 2>&1
echo "inner-exit $?"
cat "$inner" 2>/dev/null
grep -E "OK \]|FAILED|Failure|Which is|Expected|Actual" "$base/gtest.log" | head -20
# What of the restart is still running in this prefix (a wineboot waiting
# for a window's answer to the end of the session stays), and whether the
# restart archived WININIT.INI: shown when a check of the log fails.
for pid in $(pgrep -f 'wineboot|\.exe' 2>/dev/null); do
  if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$prefix"; then
    echo "prefix-process $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  fi
done
if [ -e "$prefix/drive_c/windows/wininit.bak" ]; then echo "wininit-bak present"; else echo "wininit-bak absent"; fi
# The restart the program started runs on its own; it has up to 30 s.
# (wineserver -w would wait for the prefix's services, which never end.)
deferred=$prefix/drive_c/windows/system32/ORVMXLCK.DLL
for _ in $(seq 30); do
  [ -e "$deferred" ] || break
  sleep 1
done
if [ -e "$deferred" ]; then echo "deferred-after-yes present"; else echo "deferred-after-yes absent"; fi
echo "--- wineboot"
timeout 60 wine wineboot -r </dev/null >/dev/null 2>&1
echo "wineboot-exit $?"
if [ -e "$deferred" ]; then echo "deferred-after-wineboot present"; else echo "deferred-after-wineboot absent"; fi
trap - EXIT
throwaway_cleanup
echo "--- end"
exit 0
