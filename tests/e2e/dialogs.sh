#!/usr/bin/env bash
# The playlist editor, Add Tunes (with its "Adding tunes..." window) and Remove under a
# real window manager: each dialog's pixels against its skin or its layout. Then a tune
# named in Latin-1 survives the editor's OK byte for byte and plays.
source "$(dirname "$0")/xenv.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
RES=$HERE/../../resources
RAW=$WORK/capture.raw
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$RAW
# A music folder with enough tunes that copying them all keeps the status window up a while.
export HOME=$WORK/home
mkdir -p "$HOME/Music"
/usr/bin/python3 - "$PROG/music/Birthday.mid" "$HOME/Music" <<'PY'
import sys
tune = open(sys.argv[1], "rb").read()
for i in range(1, 6001):
    open(f"{sys.argv[2]}/Tune{i:05}.mid", "wb").write(tune)
PY
# What the user makes lives in the data folder.
USERDATA=$XDG_DATA_HOME/tumbly
mkdir -p "$USERDATA"
# The playlist: one tune whose name is not UTF-8.
LATIN=$(printf '%s/Caf\xe9.mid' "$WORK")
cp "$PROG/music/Birthday.mid" "$LATIN"
/usr/bin/python3 - "$USERDATA/current.ply" "$LATIN" <<'PY'
import os, sys
path = os.fsencode(sys.argv[2])
open(sys.argv[1], "wb").write(path + b"\0" * (255 - len(path)) + b"\1")
PY
cp "$USERDATA/current.ply" "$WORK/original.ply"

start_x
start_tumbly
win=$(window_of "$TPID" "Tumbly the JukeBox") || fail "no main window"
wait_settled || fail "the jukebox did not settle"
sleep 0.5

# A visible window of the jukebox of exactly this size, or with this name and not that id.
window_sized() {
  local w=$1 h=$2 id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$TPID" 2>/dev/null || true); do
      eval "$(xdotool getwindowgeometry --shell "$id")"
      if [ "$WIDTH" = "$w" ] && [ "$HEIGHT" = "$h" ]; then echo "$id"; return 0; fi
    done
    sleep 0.1
  done
  return 1
}
window_named_not() {
  local name=$1 not=$2 id
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --pid "$TPID" 2>/dev/null || true); do
      [ "$id" = "$not" ] && continue
      if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$name" ]; then echo "$id"; return 0; fi
    done
    sleep 0.05
  done
  return 1
}
gone() { for _ in $(seq 300); do xdotool getwindowname "$1" >/dev/null 2>&1 || return 0; sleep 0.1; done; return 1; }
size_of() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$WIDTH $HEIGHT"; }
# Clicks the centre of a template rectangle (dialog units) of a dialog of that template size.
click_du() {
  local id=$1 tw=$2 th=$3 x=$4 y=$5 w=$6 h=$7 W H
  read -r W H < <(size_of "$id")
  xdotool mousemove --window "$id" $(((2 * x + w) * W / (2 * tw))) $(((2 * y + h) * H / (2 * th))) click 1
}
# The window's pixels as on screen, read from the root window: import's own server grab
# can deadlock with a client that is painting.
shot() {
  local info X Y WIDTH HEIGHT
  info=$(xwininfo -id "$1")
  X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  WIDTH=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
  HEIGHT=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
  /usr/bin/python3 -c 'import sys; from PIL import ImageGrab
x, y, w, h = map(int, sys.argv[1:5])
ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=sys.argv[6]).save(sys.argv[5])' \
    "$X" "$Y" "$WIDTH" "$HEIGHT" "$WORK/$2.png" "$DISPLAY"
  if [ -n "${E2E_SHOTS:-}" ]; then cp "$WORK/$2.png" "$E2E_SHOTS/"; fi
}
check() { /usr/bin/python3 "$HERE/dialog_pixels.py" "$@"; }

xdotool mousemove --window "$win" 120 180 click 1   # the title line opens the editor
editor=$(window_sized 355 332) || fail "no editor"
sleep 0.5
shot "$editor" editor
check editor "$WORK/editor.png" "$RES" || fail "the editor's face"

xdotool mousemove --window "$editor" 230 120 click 1   # Add
add=$(window_named_not "Add Tunes" "") || fail "no Add Tunes"
sleep 0.5
shot "$add" add
check add "$WORK/add.png" || fail "the Add Tunes layout"

click_du "$add" 241 137 185 112 52 12   # Copy to Music directory
sleep 0.2
click_du "$add" 241 137 189 11 43 14    # Add All
status=$(window_named_not "Add Tunes" "$add") || fail "no status window"
sleep 0.2
shot "$status" status
check status "$WORK/status.png" || fail "the status window while tunes are added"
gone "$status" || fail "the status window stayed"
[ "$(ls "$USERDATA/music" | grep -c '^Tune')" = 6000 ] || fail "not every tune was copied"
click_du "$add" 241 137 189 91 43 14    # Close
gone "$add" || fail "Add Tunes did not close"

xdotool mousemove --window "$editor" 230 145 click 1   # Remove
remove=$(window_named_not "Remove" "") || fail "no Remove"
sleep 0.5
shot "$remove" remove
check remove "$WORK/remove.png" || fail "the Remove layout"
click_du "$remove" 204 158 145 120 42 14   # Close
gone "$remove" || fail "Remove did not close"

xdotool mousemove --window "$editor" 230 250 click 1   # Cancel
gone "$editor" || fail "the editor did not close"
cmp "$WORK/original.ply" "$USERDATA/current.ply" || fail "Cancel wrote the playlist"

# OK with no change writes the playlist back byte for byte, and the tune plays.
xdotool mousemove --window "$win" 120 180 click 1
editor=$(window_sized 355 332) || fail "no editor the second time"
sleep 0.5
xdotool mousemove --window "$editor" 230 220 click 1   # OK
gone "$editor" || fail "the editor did not close on OK"
cmp "$WORK/original.ply" "$USERDATA/current.ply" || fail "OK changed the playlist"
sleep 0.5
xdotool mousemove --window "$win" 217 182 click 1   # the coin slot
sleep 7
xdotool mousemove --window "$win" 70 210 click 1    # Stop
sleep 1
kill -TERM "$TPID"
wait_exit "$TPID" 10 || fail "exit code $?"
grep -i "unable" "$WORK/tumbly.log" && fail "the tune did not play"
/usr/bin/python3 "$HERE/segments.py" "$RAW" --gap 1.2 > "$WORK/segs"
[ "$(wc -l < "$WORK/segs")" -ge 3 ] || { cat "$WORK/segs"; fail "no music after the coin"; }
echo ok
