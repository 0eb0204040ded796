#!/usr/bin/env bash
# The user's files across a restart: a current.ply that an earlier version kept in the
# program folder is taken over into the data folder; files the user named like ours
# (current.ply.backup, marvane.ini.backup) survive, while what killed saves and copies
# left is removed. Then closing while "No tunes in playlist" waits (SIGTERM, Exit then
# Yes, the window manager's close) ends the process each time.
source "$(dirname "$0")/xenv.sh"
start_x
DATA=$XDG_DATA_HOME/tumbly
CONF=$XDG_CONFIG_HOME/tumbly
mkdir -p "$DATA/music" "$CONF"

: >"$PROG/current.ply"   # an earlier version's playlist: empty, so no tunes
printf 'user' >"$PROG/current.ply.backup"
printf 'user' >"$DATA/current.ply.backup"
printf 'user' >"$DATA/current.ply.a1B2c3"
printf '[Mine]\nkeep=1\n' >"$CONF/marvane.ini.backup"
printf 'user' >"$CONF/marvane.ini.Zz09xy"
printf 'killed' >"$DATA/.current.ply.tumbly-a1B2c3.tmp"
printf 'killed' >"$CONF/.marvane.ini.tumbly-a1B2c3.tmp"
printf 'killed' >"$DATA/music/.song.mid.tumbly-a1B2c3.tmp"
printf 'user' >"$DATA/music/.tumbly-copy-4242-0"

no_tunes_then() {
  local how=$1 win box
  start_tumbly
  win=$(window_of "$TPID" "Tumbly the JukeBox") || fail "no main window ($how)"
  wait_settled || fail "never settled ($how)"
  xdotool mousemove --window "$win" 217 182 click 1   # the coin slot
  for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --pid "$TPID" --name "Tumbly the Jukebox" 2>/dev/null | grep -v "^$win$" | head -1 || true)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "no \"No tunes in playlist\" box ($how)"
  case $how in
    sigterm) kill -TERM "$TPID" ;;
    exit)
      xdotool mousemove --window "$win" 240 160 click 1   # Exit
      sleep 1
      xdotool key Return ;;                             # Yes, the default
    wm)
      xdotool windowactivate --sync "$win"
      xdotool key alt+F4 ;;
  esac
  wait_exit "$TPID" 10 || fail "exit code $? ($how)"
}

no_tunes_then sigterm
[ -f "$DATA/current.ply" ] && [ ! -s "$DATA/current.ply" ] || fail "the old playlist was not taken over"
[ ! -e "$PROG/current.ply" ] || fail "the old playlist is still in the program folder"
for f in "$PROG/current.ply.backup" "$DATA/current.ply.backup" "$DATA/current.ply.a1B2c3" "$CONF/marvane.ini.Zz09xy" \
         "$DATA/music/.tumbly-copy-4242-0"; do
  [ "$(cat "$f")" = user ] || fail "lost $f"
done
[ "$(cat "$CONF/marvane.ini.backup")" = "$(printf '[Mine]\nkeep=1')" ] || fail "lost marvane.ini.backup"
for f in "$DATA/.current.ply.tumbly-a1B2c3.tmp" "$CONF/.marvane.ini.tumbly-a1B2c3.tmp" \
         "$DATA/music/.song.mid.tumbly-a1B2c3.tmp"; do
  [ ! -e "$f" ] || fail "left behind: $f"
done
grep -q '^shuffle=no$' "$INI" || fail "settings not written: $(cat "$INI")"

no_tunes_then exit
no_tunes_then wm
echo ok
