#!/usr/bin/env bash
# tools/wineprefix.sh PREFIX [--display]
# Creates a fresh throwaway Wine prefix at PREFIX (an existing one is removed).
# Without --display it selects Wine's null display driver, so dialogs, timers
# and message boxes work with no X server, and turns off the debugger's crash
# dialog. The prefix maps the dialog font
# "ＭＳ Ｐゴシック" to IPA P Gothic for faithful screenshots.
set -euo pipefail
prefix=${1:?usage: wineprefix.sh PREFIX [--display]}
display=${2:-}

export WINEPREFIX=$prefix WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
wineserver -k 2>/dev/null || true
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
if [ "$display" != "--display" ]; then
  unset DISPLAY
fi
# A first boot on a busy machine occasionally fails; one more try from scratch.
booted=0
for attempt in 1 2 3; do
  if wineboot -i >"$prefix.boot.log" 2>&1 && wineserver -w; then
    booted=1
    break
  fi
  echo "wineboot failed (attempt $attempt), see $prefix.boot.log; retrying" >&2
  wineserver -k 2>/dev/null || true
  sleep 2
  rm -rf "$prefix"
done
if [ "$booted" -ne 1 ]; then
  echo "could not create the Wine prefix $prefix" >&2
  exit 1
fi
rm -f "$prefix.boot.log"

reg_file=$(mktemp --suffix=.reg)
{
  printf 'REGEDIT4\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"MS Sans Serif"="IPAPGothic"\r\n\r\n'
  if [ "$display" != "--display" ]; then
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="null"\r\n\r\n'
    # A process that crashes gets Wine's debugger, which shows its crash
    # dialog and waits for an answer that nobody can give without a display:
    # the process never ends (seen once during a prefix's start in the
    # suite). The debugger then writes its backtrace and ends the process.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
  fi
} | iconv -f UTF-8 -t CP932 >"$reg_file"
# regedit, too, can fail now and then while several prefixes start at once.
imported=0
for attempt in 1 2 3 4; do
  if wine regedit /S "$reg_file" >/dev/null 2>&1 && wineserver -w; then
    imported=1
    break
  fi
  echo "regedit failed (attempt $attempt) in $prefix; retrying" >&2
  sleep 3
done
if [ "$imported" -ne 1 ]; then
  echo "regedit failed in $prefix" >&2
  exit 1
fi
rm -f "$reg_file"
echo "Wine prefix ready: $prefix"
