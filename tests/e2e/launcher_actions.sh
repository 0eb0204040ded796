#!/usr/bin/env bash
# The desktop entry's launcher actions and a playlist given from outside, against the
# real program: "tumbly --coin" starts the jukebox when none runs and drops a coin;
# a second copy's --skip, --stop and --coin reach the running one and exit quietly; a
# second copy given another player's playlist hands over its tunes.
source "$(dirname "$0")/bus.sh"
source "$(dirname "$0")/xenv.sh"
start_x
export SDL_AUDIODRIVER=dummy

# A second copy: quiet, exit 0.
second() {
  "$PROG/tumbly" "$@" >"$WORK/second.log" 2>&1 || fail "tumbly $* exit code $?"
  [ ! -s "$WORK/second.log" ] || fail "tumbly $* said: $(cat "$WORK/second.log")"
}

"$PROG/tumbly" --coin >"$WORK/tumbly.log" 2>&1 &
TPID=$!
PIDS+=($TPID)
window_of "$TPID" "Tumbly the JukeBox" >/dev/null || fail "no main window"
wait_for "'Playing'" player_prop PlaybackStatus || fail "--coin did not start a tune"
wait_for "'Birthday'" player_prop Metadata || fail "not the first tune: $(player_prop Metadata)"

wait_started || fail "the first tune did not start"  # Skip is ignored, as a click is, until then
second --skip
wait_for "'blu_funk'" player_prop Metadata || fail "--skip did not reach the running copy"

wait_started || fail "the second tune did not start"  # and so is Stop
second --stop
wait_for "'Stopped'" player_prop PlaybackStatus || fail "--stop did not reach the running copy"

second --coin
wait_for "'Playing'" player_prop PlaybackStatus || fail "a second copy's --coin did not start a tune"

# VLC's playlist: relative, percent-encoded lines.
mkdir -p "$WORK/lists/My Tunes"
cp "$PROG/music/saints.mid" "$WORK/lists/My Tunes/$(printf 'Caf\xc3\xa9').mid"
printf '#EXTM3U\n#EXTINF:60,Caf\xc3\xa9\nMy%%20Tunes/Caf%%C3%%A9.mid\n' >"$WORK/lists/vlc.m3u8"
second "$WORK/lists/vlc.m3u8"
for _ in $(seq 50); do grep -qa "Caf" "$XDG_DATA_HOME/tumbly/current.ply" 2>/dev/null && break; sleep 0.1; done
grep -qaF "$WORK/lists/My Tunes/$(printf 'Caf\xc3\xa9').mid" "$XDG_DATA_HOME/tumbly/current.ply" \
  || fail "the playlist's tune did not join the playlist"

kill -TERM "$TPID"
wait_exit "$TPID" 10 || fail "exit code $?"
echo ok
