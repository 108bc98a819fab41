# Sourced by the tests that restart a Wine prefix: makes a throwaway prefix
# under /tmp that goes again when the calling script ends, and starts its
# wineserver and services. Needs $tools (the tools folder).
#   start_throwaway_prefix NAME     sets $base and $prefix
# When the prefix cannot be made it prints "prefix-failed", the log and
# "--- end", and ends the script with 1.
start_throwaway_prefix() {
  # What Wine put into this environment for its own Windows processes.
  unset WINEPATH WINETEMP WINETMP WINESERVERSOCKET
  base=$(mktemp -d "/tmp/$1.XXXXXX")
  prefix=$base/prefix
  trap throwaway_cleanup EXIT
  if ! "$tools/wineprefix.sh" "$prefix" >"$base/prefix.log" 2>&1; then
    echo "prefix-failed"
    cat "$base/prefix.log"
    trap - EXIT
    throwaway_cleanup
    echo "--- end"
    exit 1
  fi
  export WINEPREFIX=$prefix WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
  unset DISPLAY
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Ends the prefix's wineserver and removes the prefix.
throwaway_cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null
  rm -rf "$base"
}
