#!/usr/bin/env bash
# Installs to a temporary prefix and starts the installed copy as a normal user with
# its program folder read-only: it finds its tunes and keeps current.ply in the data
# folder and its audio module. The desktop file and the AppStream metadata validate.
# Then, under Xvfb, the same user copies a tune to the Music directory, saves a playlist,
# loads it, keeps it with OK and drops a coin; every file lands where the README says.
set -euo pipefail
BUILD=${1:?usage: $0 build-dir}
WORK=$(mktemp -d /tmp/tumbly-install.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null
P=$WORK/prefix
for f in bin/tumbly share/tumbly/music/Birthday.mid share/tumbly/music/weezil.mid \
         share/applications/io.github.tumbly.Jukebox.desktop \
         share/metainfo/io.github.tumbly.Jukebox.metainfo.xml \
         share/icons/hicolor/32x32/apps/io.github.tumbly.Jukebox.png; do
  [ -e "$P/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$P/share/applications/io.github.tumbly.Jukebox.desktop" || fail "desktop file"
appstreamcli validate --no-net "$P/share/metainfo/io.github.tumbly.Jukebox.metainfo.xml" >/dev/null \
  || fail "metainfo"
grep -q '^Categories=.*AudioVideo' "$P/share/applications/io.github.tumbly.Jukebox.desktop" || fail "category"

"$P/bin/tumbly" --version | grep -q '^tumbly ' || fail "--version"
"$P/bin/tumbly" --help | grep -q 'Usage: tumbly' || fail "--help"
"$P/bin/tumbly" --help | grep -q 'tumbly \[OPTION\]\.\.\. \[FILE|FOLDER|PLAYLIST\]\.\.\.' || fail "--help: the synopsis"
"$P/bin/tumbly" --help | grep -q -- '--coin.*drop a coin' || fail "--help: the launcher actions"

chmod -R a-w "$P"
chmod 755 "$WORK"
mkdir -p "$WORK/home/config" "$WORK/home/data" "$WORK/home/run"
chmod -R 777 "$WORK/home"
chmod 700 "$WORK/home/run"
RUN=()
if [ "$(id -u)" -eq 0 ]; then
  # Root writes anywhere; a normal user sees a read-only program folder.
  chown -R nobody "$WORK/home"
  RUN=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
"${RUN[@]}" env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data" \
  XDG_RUNTIME_DIR="$WORK/home/run" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
  "$P/bin/tumbly" >"$WORK/log" 2>&1 &
pid=$!
sleep 3
kill -TERM "$pid"
wait "$pid" || fail "exit code $? ($(cat "$WORK/log"))"
INI=$WORK/home/config/tumbly/marvane.ini
grep -q "^Path=$P/share/tumbly/$" "$INI" || fail "program folder: $(cat "$INI")"
grep -q '^shuffle=no$' "$INI" || fail "settings not written at exit"
# The audio libraries come in as a module from lib/, loaded once the window is up.
[ -n "$(find "$P" -path "*/lib*/tumbly/tumbly-audio.so")" ] || fail "no audio module"
! grep -q 'no sound' "$WORK/log" || fail "audio module not loaded: $(cat "$WORK/log")"
[ -d "$WORK/home/data/tumbly" ] || fail "no data folder for current.ply"

# ---- The user's files, made through the real dialogs.
DATA=$WORK/home/data/tumbly
mkdir -p "$WORK/home/Music"
cp "$P/share/tumbly/music/saints.mid" "$WORK/home/Music/mytune.mid"
[ "$(id -u)" -eq 0 ] && chown -R nobody "$WORK/home"
for n in $(seq 50 99); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then DISPLAY_NUM=$n; break; fi
done
Xvfb ":$DISPLAY_NUM" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
PIDS+=($!)
sleep 0.5
touch "$WORK/before"
"${RUN[@]}" env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data" \
  XDG_RUNTIME_DIR="$WORK/home/run" XDG_MUSIC_DIR="$WORK/home/Music" DISPLAY="$DISPLAY" \
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/home/capture.raw" \
  "$P/bin/tumbly" >"$WORK/log2" 2>&1 &
pid=$!
PIDS+=($pid)

# The first visible window of the program with this title, or of this size.
window_named() {
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
window_sized() {
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $1\$" && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }

win=$(window_named "Tumbly the JukeBox") || fail "no main window ($(cat "$WORK/log2"))"
sleep 1
click "$win" 120 180                       # the title line opens the editor
editor=$(window_sized 355x332) || fail "no playlist editor"
click "$editor" 230 120                    # Add
adder=$(window_named "Add Tunes") || fail "no Add Tunes"
xdotool windowactivate --sync "$adder" 2>/dev/null || true
xdotool key --delay 80 Tab Tab Tab Tab Tab Tab space      # "Copy to Music directory"
xdotool key --delay 80 shift+Tab shift+Tab shift+Tab       # the file name field
xdotool type --delay 40 mytune.mid
xdotool key Return                                         # Add
sleep 2
xdotool key --delay 80 shift+Tab shift+Tab space           # Close
sleep 1
[ -n "${SHOTS:-}" ] && import -window root "$SHOTS/added.png"
[ -f "$DATA/music/mytune.mid" ] || fail "not copied to the Music directory ($(cat "$WORK/log2"))"
cmp -s "$DATA/music/mytune.mid" "$WORK/home/Music/mytune.mid" || fail "the copy differs"

click "$editor" 230 200                    # Save: the picker starts in the data folder
sleep 1.5
[ -n "${SHOTS:-}" ] && import -window root "$SHOTS/save.png"
xdotool type --delay 40 party
xdotool key Return
sleep 1.5
[ -f "$DATA/party.ply" ] || fail "Save did not write $DATA/party.ply ($(ls -la "$DATA"))"
grep -q "$DATA/music/mytune.mid" "$DATA/party.ply" || fail "the saved playlist lacks the copied tune"

click "$editor" 230 90                     # Clear All, then Load brings the ticks back
click "$editor" 230 170                    # Load
sleep 1.5
xdotool type --delay 40 party.ply
xdotool key Return
sleep 1.5
click "$editor" 230 220                    # OK: the rotation is kept in current.ply
sleep 1
cmp -s "$DATA/party.ply" "$DATA/current.ply" || fail "current.ply is not the loaded playlist"

click "$win" 217 182                       # a coin: the first tune, from the program folder
sleep 9
kill -TERM "$pid"
wait "$pid" || fail "exit code $? ($(cat "$WORK/log2"))"
! grep -qi "unable\|permission" "$WORK/log2" || fail "$(cat "$WORK/log2")"
[ -z "$(find "$P" -newer "$WORK/before")" ] || fail "the program folder changed: $(find "$P" -newer "$WORK/before")"
/usr/bin/python3 "$(dirname "$0")/segments.py" "$WORK/home/capture.raw" --gap 1.2 >"$WORK/segs"
[ "$(sed 1d "$WORK/segs" | grep -c .)" -ge 2 ] || fail "no coin sound and tune: $(cat "$WORK/segs")"
echo ok
