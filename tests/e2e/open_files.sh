#!/usr/bin/env bash
# Files from outside: "tumbly FILE..." appends the tunes (a folder searched) to the
# playlist and starts the first; what is not a tune is told in one box; a second copy
# with files hands them over and goes quietly, file names of any bytes intact; once
# stopped, handed-over files start again with a coin.
source "$(dirname "$0")/bus.sh"
source "$(dirname "$0")/xenv.sh"
start_x
export SDL_AUDIODRIVER=dummy

# The paths of current.ply's ticked records, one a line, bytes as they are.
ticked() {
  /usr/bin/python3 - "$XDG_DATA_HOME/tumbly/current.ply" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
for i in range(0, len(data) - 255, 256):
    rec = data[i:i + 256]
    if rec[255]:
        sys.stdout.buffer.write(rec[:rec.index(b"\0")] + b"\n")
PY
}

T=$WORK/tunes
mkdir -p "$T/more/deeper" "$T/.hidden"
cp "$PROG/music/saints.mid" "$T/First Song.KAR"
cp "$PROG/music/rave.mid" "$T/more/b.midi"
cp "$PROG/music/eazee.mid" "$T/more/deeper/a.mid"
cp "$PROG/music/eazee.mid" "$T/.hidden/no.mid"
echo "not music" > "$T/notes.txt"

cd "$T"
"$PROG/tumbly" "First Song.KAR" more notes.txt missing.mid >"$WORK/tumbly.log" 2>&1 &
TPID=$!
PIDS+=($TPID)
window_of "$TPID" "Tumbly the JukeBox" >/dev/null || fail "no main window"
wait_for "'First Song'" player_prop Metadata || fail "the first file given did not start"
player_prop PlaybackStatus | grep -q Playing || fail "not playing"
window_of "$TPID" "Tumbly the Jukebox" >/dev/null || fail "no box for what is not a tune"
[ "$(ticked | tail -3)" = "$T/First Song.KAR
$T/more/b.midi
$T/more/deeper/a.mid" ] || fail "current.ply: $(ticked)"
[ "$(ticked | wc -l)" = 18 ] || fail "the default tunes are kept: $(ticked | wc -l)"

# A second copy with files: quiet, exit 0, the tune appended; the playing one goes on.
odd=$(printf '%s/caf\xe9 latin1.mid' "$T")
cp "$PROG/music/rockday.mid" "$odd"
cd /
start=$(date +%s%N)
"$PROG/tumbly" "$odd" >"$WORK/second.log" 2>&1 || fail "second copy exit code $?"
[ ! -s "$WORK/second.log" ] || fail "second copy said: $(cat "$WORK/second.log")"
for _ in $(seq 50); do ticked | grep -qa "latin1" && break; sleep 0.1; done
[ "$(ticked | tail -1)" = "$odd" ] || fail "handed-over name not kept byte for byte: $(ticked | tail -1 | od -c)"
player_prop Metadata | grep -q "'First Song'" || fail "the playing tune was interrupted"

# Stopped, a handed-over file starts at once with a coin.
# (Stop is ignored, as a click is, while the changer starts the next tune.)
for _ in $(seq 10); do
  gdbus call --session --dest $BUS --object-path /org/mpris/MediaPlayer2 \
    --method org.mpris.MediaPlayer2.Player.Stop >/dev/null
  sleep 1
  player_prop PlaybackStatus | grep -q Stopped && break
done
player_prop PlaybackStatus | grep -q Stopped || fail "Stop"
cd "$T" && "$PROG/tumbly" more/b.midi || fail "second copy exit code $?"
wait_for "'b'" player_prop Metadata || fail "the handed-over tune did not start"
[ "$(ticked | grep -c "more/b.midi")" = 1 ] || fail "a tune already in the playlist was added again"

kill -TERM "$TPID"
wait_exit "$TPID" 10 || fail "exit code $?"
echo ok
