#!/usr/bin/env bash
# test_prefix.sh TEMPLATE BIN_DIR RUNS_DIR ENTRY PROGRAM [ARGUMENT ...]
# Runs one CTest entry under Wine on a machine of its own, so that the entries
# can run side by side: a copy of the suite's template prefix (its own
# registry, spooler, services and files, and so its own wineserver) and a copy
# of the build's bin folder (the program's folder, where the tests put scripts
# and probes). PROGRAM is the name of a program in BIN_DIR; it runs from the
# copy with the copy as its working folder. Both copies go when the entry
# ends; the exit code is the program's.
#
# tools/test.sh makes TEMPLATE fresh before CTest starts. Run by CTest alone,
# the first entry makes it when it is missing (the others wait for it).
set -u
template=${1:?template prefix}
bin=${2:?bin folder}
runs=${3:?runs folder}
entry=${4:?entry name}
program=${5:?program}
shift 5
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=,winemenubuilder.exe=d}
export LANG=${LANG:-ja_JP.UTF-8}
unset DISPLAY WINESERVERSOCKET

mkdir -p "$runs"
if [ ! -e "$template/system.reg" ]; then
  (
    flock 9
    if [ ! -e "$template/system.reg" ]; then
      "$tools/wineprefix.sh" "$template" >/dev/null || exit 1
    fi
  ) 9>"$runs/.template.lock" || { echo "test prefix could not be made: $template" >&2; exit 1; }
fi

run=$(mktemp -d "$runs/$entry.XXXXXX")
cleanup() {
  WINEPREFIX=$run/prefix wineserver -k 2>/dev/null
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# The copies share the program files (Wine's own and the build's) with their
# originals through hard links and copy everything else (registry, INI and
# INF files): whole copies would write close to a gigabyte per entry, and with
# many entries at once the file system's write-back would stall every flush
# the tests make. A test deletes or replaces a linked file only in its copy;
# one that wrote into it in place would change the original, so that is
# checked when the entry ends. The template's wineserver is not running, so
# its registry files are whole.
touch "$run/.start"
python3 - "$template" "$run/prefix" "$bin" "$run/bin" <<'PY' || { echo "could not copy into $run" >&2; exit 1; }
import os, shutil, sys
shared = {".dll", ".exe", ".drv", ".sys", ".ocx", ".cpl", ".acm", ".ax", ".ds", ".tlb", ".nls",
          ".ttf", ".msstyles", ".com"}
def copy(source, target):
    if os.path.splitext(source)[1].lower() in shared:
        os.link(source, target)
    else:
        shutil.copy2(source, target)
for source, target in ((sys.argv[1], sys.argv[2]), (sys.argv[3], sys.argv[4])):
    shutil.copytree(source, target, symlinks=True, copy_function=copy)
PY
export WINEPREFIX=$run/prefix
# One wineserver for the whole entry; the prefix's own services (services.exe,
# rpcss, the spooler) start here in the suite's locale, with their output in
# a file of the run: started from the test, they would hold CTest's pipes
# open. What they print is shown when one of them crashed.
wineserver -p
LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 wine cmd /c exit </dev/null >"$run/services.log" 2>&1

cd "$run/bin" || exit 1
wine "$run/bin/$program" "$@"
rc=$?
if grep -q "starting debugger" "$run/services.log" 2>/dev/null; then
  echo "$entry: a process of the prefix's start or services crashed; their output:" >&2
  cat "$run/services.log" >&2
fi
written=$(find "$template" "$bin" -type f -links +1 -newer "$run/.start" -print -quit)
if [ -n "$written" ]; then
  echo "$entry wrote into a file that its copy shares with the original: $written" >&2
  exit 1
fi
exit $rc
