# Shared by tools/screenshots.sh and tools/demo.sh (sourced, not run):
# an Xvfb display of our own, a Wine prefix with a real display driver, the
# program installed into it, and photographs of its views.

# start_xvfb: starts Xvfb on a free display number; sets DISPLAY and XVFB_PID.
start_xvfb() {
  local n number=""
  for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then number=$n; break; fi
  done
  [ -n "$number" ] || { echo "no free X display number" >&2; return 1; }
  Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$number"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$number" ] && return 0; sleep 0.1; done
  echo "Xvfb did not start" >&2
  return 1
}

# display_usable: whether $DISPLAY names an X server that answers.
display_usable() {
  [ -n "${DISPLAY:-}" ] && xwininfo -root -display "$DISPLAY" >/dev/null 2>&1
}

# make_display_prefix PREFIX [virtual-desktop]: a fresh prefix drawing on
# $DISPLAY, with Wine's own fonts (Marlett draws the caption buttons) and,
# when asked, Wine's virtual desktop, which draws the windows' frames itself
# where no window manager runs (Xvfb).
make_display_prefix() {
  local prefix=$1 virtual=${2:-}
  "$ROOT/tools/wineprefix.sh" "$prefix" --display >/dev/null
  export WINEPREFIX=$prefix WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
  if [ -d /usr/share/wine/fonts ]; then
    cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
  if [ "$virtual" = virtual-desktop ]; then
    local reg_file
    reg_file=$(mktemp --suffix=.reg)
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="Default"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"Default"="1024x768"\r\n\r\n' >"$reg_file"
    wine regedit /S "$reg_file" >/dev/null 2>&1
    rm -f "$reg_file"
    wineserver -w
  fi
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# The program's place in the prefix.
PROGRAM_WIN='C:\Program Files\ORVANTA\drvuninst\drvuninst.exe'

# install_program PREFIX BIN: drvuninst.exe and SPOOLOPS.dll into the prefix,
# then the test world's demo installation (printers, drivers, scripts).
install_program() {
  local prefix=$1 bin=$2
  local dir="$prefix/drive_c/Program Files/ORVANTA/drvuninst"
  mkdir -p "$dir"
  cp "$bin/drvuninst.exe" "$bin/SPOOLOPS.dll" "$dir/"
  (cd "$bin" && wine testworld.exe install demo </dev/null >/dev/null 2>&1) || {
    echo "the test world could not be installed" >&2; return 1; }
}

# photograph_views MARKERS OUT VIEW...: for each view waits for uishots'
# MARKERS/VIEW.ready, saves OUT/VIEW.png and answers with MARKERS/VIEW.done.
photograph_views() {
  local markers=$1 out=$2 view ready x y w h bx by bw bh shot best size box_id
  shift 2
  for view in "$@"; do
    ready="$markers/$view.ready"
    for _ in $(seq 1200); do [ -e "$ready" ] && break; sleep 0.1; done
    if [ ! -e "$ready" ]; then
      echo "view '$view' never came" >&2
      return 1
    fi
    bx="" by="" bw="" bh=""
    { read -r x y w h; read -r bx by bw bh || true; } < <(tr -d '\r' <"$ready")
    # A little of the desktop around the window.
    x=$(( x > 8 ? x - 8 : 0 )); y=$(( y > 8 ? y - 8 : 0 )); w=$(( w + 16 )); h=$(( h + 16 ))
    # The views repaint on their timers and Wine may hand a half-drawn frame
    # to X: of a few shots the one with the most content (the largest) is kept.
    shot="$markers/$view.xwd"
    best=0
    for _ in 1 2 3 4 5; do
      xwd -root -silent -display "$DISPLAY" >"$markers/try.xwd"
      size=$(/usr/bin/convert "xwd:$markers/try.xwd" -crop "${w}x${h}+${x}+${y}" +repage png:- | wc -c)
      if [ "$size" -gt "$best" ]; then best=$size; mv "$markers/try.xwd" "$shot"; fi
      sleep 0.07
    done
    if [ -n "$bw" ]; then
      # A message box: Wine keeps it on top, but the X stacking under the
      # virtual desktop may not, so its own picture is laid over the shot.
      box_id=$(xwininfo -root -tree -display "$DISPLAY" | grep -F " ${bw}x${bh}+${bx}+${by} " |
               grep -o '0x[0-9a-f]*' | head -n 1 || true)
      if [ -n "$box_id" ]; then
        xwd -id "$box_id" -silent -display "$DISPLAY" >"$markers/box.xwd"
        /usr/bin/convert "xwd:$shot" "xwd:$markers/box.xwd" -geometry "+${bx}+${by}" -composite \
          "xwd:$shot"
      fi
    fi
    /usr/bin/convert "xwd:$shot" -crop "${w}x${h}+${x}+${y}" +repage "$out/$view.png"
    touch "$markers/$view.done"
    echo "saved $out/$view.png"
  done
}
