#!/usr/bin/env bash
# The jukebox through a real sound server, as on a desktop: PulseAudio with a null sink,
# recorded from the sink's monitor, SDL on its PulseAudio backend. The stream carries the
# jukebox's name; the coin sound and the tune are in the recording; the server killed and
# started again while a tune plays leaves the jukebox running and the tune goes on through
# the new server; the idle jukebox closes its stream; the next coin plays through the new
# server; a server gone for good gives one message.
source "$(dirname "$0")/xenv.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
for t in pulseaudio pactl parec; do
  command -v "$t" >/dev/null || fail "$t is missing (tools/setup.sh installs it)"
done
start_x
# Our own server on our own socket ($XDG_RUNTIME_DIR/pulse); never one spawned behind our back.
mkdir -p "$XDG_CONFIG_HOME/pulse"
echo "autospawn = no" >"$XDG_CONFIG_HOME/pulse/client.conf"
export SDL_AUDIODRIVER=pulseaudio
SINK=jukebox_test

start_server() {
  # No CPU limit: on a loaded machine its watchdog would abort the server mid-test.
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit --no-cpu-limit \
    --load="module-null-sink sink_name=$SINK rate=44100 channels=2 norewinds=1" \
    --load="module-native-protocol-unix auth-anonymous=1" >>"$WORK/pulse.log" 2>&1 &
  SPID=$!
  PIDS+=($SPID)
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl info >/dev/null 2>&1 || fail "the sound server did not start: $(tail -3 "$WORK/pulse.log")"
}
record() {
  parec -d "$SINK.monitor" --raw --format=s16le --rate=44100 --channels=2 >"$1" &
  PIDS+=($!)
}
segments() { /usr/bin/python3 "$HERE/segments.py" "$1" --gap 1.2 --threshold 60; }
alive() { kill -0 "$TPID" 2>/dev/null || fail "the jukebox is gone: $(tail -5 "$WORK/tumbly.log")"; }
trap '[ $? -ne 0 ] && { echo "--- jukebox log"; cat "$WORK/tumbly.log"; echo "--- server log"; tail -5 "$WORK/pulse.log"; }; cleanup' EXIT

start_server
record "$WORK/first.raw"
start_tumbly
win=$(window_of "$TPID" "Tumbly the JukeBox") || fail "no main window"
wait_settled || fail "the jukebox did not settle"
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
# Whether the jukebox's stream is gone within the given seconds.
no_stream_within() {
  for _ in $(seq $(($1 * 10))); do [ -z "$(pactl list short sink-inputs 2>/dev/null)" ] && return 0; sleep 0.1; done
  return 1
}

# Idle: no stream at all, once the output opened at start has had its second of silence.
no_stream_within 6 || fail "an idle jukebox keeps a stream: $(pactl list sink-inputs)"

click 217 182  # a coin
named=
for _ in $(seq 40); do
  pactl list sink-inputs >"$WORK/inputs" 2>/dev/null || true
  if grep -q 'application.name = "Tumbly the Jukebox"' "$WORK/inputs" &&
     grep -q 'media.name = "Tumbly the Jukebox"' "$WORK/inputs"; then named=1; break; fi
  sleep 0.05
done
[ -n "$named" ] || fail "the stream is not named for the jukebox: $(cat "$WORK/inputs")"
sleep 8  # the coin sound, the changer, 3 s of music

# The server goes away and comes back while the tune plays.
kill -KILL "$SPID"
wait "$SPID" 2>/dev/null || true
sleep 0.5
start_server
restarted=$(date +%s.%N)
record "$WORK/second.raw"
sleep 2
alive
click 70 210   # Stop
sleep 0.2
no_stream_within 2 || fail "the stream stayed open after Stop: $(pactl list sink-inputs)"
sleep 1
alive
click 217 182  # the next coin, through the new server
sleep 8
alive
click 70 210   # Stop
sleep 1.5

# Each coin sound's own length, measured the same way, at the level the jukebox plays it.
for f in "$HERE"/../../resources/SFX_COIN*.wav; do
  sox -v 0.7 "$f" -t raw -r 44100 -e signed -b 16 -c 2 "$WORK/coin.raw"
  segments "$WORK/coin.raw" | sed -n 2p | awk '{ print $2 - $1 }'
done >"$WORK/coins"
segments "$WORK/first.raw" >"$WORK/segs1"
segments "$WORK/second.raw" >"$WORK/segs2"
cat "$WORK/segs1" "$WORK/segs2"
/usr/bin/python3 - "$WORK/segs1" "$WORK/segs2" "$WORK/coins" <<'PY' || fail "sound through the server"
import sys
def read(name):
    lines = open(name).read().split("\n")
    segs = [tuple(map(float, l.split())) for l in lines[1:] if l.strip()]
    # A click of a few hundredths of a second as a stream goes is not a sound of ours.
    return [s for s in segs if s[1] - s[0] >= 0.1]
first, second = read(sys.argv[1]), read(sys.argv[2])
coins = [float(x) for x in open(sys.argv[3]).read().split()]
def whole(seg):  # the output was closed before each coin: its start must not be lost
    return any(abs((seg[1] - seg[0]) - c) <= 0.05 for c in coins)
assert len(first) == 2, f"expected the coin and the tune before the server went away; got {first}"
coin, tune = first
assert whole(coin), f"coin sound lasts {coin[1]-coin[0]:.2f}, none of ours: {coins}"
assert 2.1 <= tune[0] - coin[1] <= 2.7, f"music started {tune[0]-coin[1]:.2f}s after the coin sound"
assert len(second) == 3, f"expected the rest of the tune, the next coin and its tune; got {second}"
rest, coin2, tune2 = second
assert rest[0] <= 2.0, f"the tune came back {rest[0]:.2f}s after the server"
assert rest[1] - rest[0] >= 1.2, f"only {rest[1]-rest[0]:.2f}s of the tune after the server came back"
assert whole(coin2), f"second coin sound lasts {coin2[1]-coin2[0]:.2f}, none of ours: {coins}"
assert 2.1 <= tune2[0] - coin2[1] <= 2.7, f"second tune {tune2[0]-coin2[1]:.2f}s after its coin"
print(f"coin {coin[1]-coin[0]:.2f}s; tune back {rest[0]:.2f}s after the restart; next coin and tune heard")
PY

# The server restarted while the jukebox is idle (no stream): the next coin finds it.
no_stream_within 3 || fail "the stream stayed open after Stop"
kill -KILL "$SPID"
wait "$SPID" 2>/dev/null || true
start_server
record "$WORK/third.raw"
sleep 0.5
click 217 182
sleep 8
alive
segments "$WORK/third.raw" >"$WORK/segs3"
cat "$WORK/segs3"
/usr/bin/python3 - "$WORK/segs3" "$WORK/coins" <<'PY' || fail "a coin after the server restarted while idle"
import sys
lines = open(sys.argv[1]).read().split("\n")
segs = [tuple(map(float, l.split())) for l in lines[1:] if l.strip()]
segs = [s for s in segs if s[1] - s[0] >= 0.1]
coins = [float(x) for x in open(sys.argv[2]).read().split()]
assert len(segs) == 2, f"expected the coin and the tune; got {segs}"
coin, tune = segs
assert any(abs((coin[1] - coin[0]) - c) <= 0.05 for c in coins), f"coin sound lasts {coin[1]-coin[0]:.2f}"
assert 2.1 <= tune[0] - coin[1] <= 2.7, f"music started {tune[0]-coin[1]:.2f}s after the coin sound"
PY

# The server goes away for good while a tune plays: one message, in plain words.
kill -KILL "$SPID"
wait "$SPID" 2>/dev/null || true
# The message boxes: titled with the program's name (the main window's differs in case;
# xdotool's own match ignores case).
message_boxes() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$TPID" 2>/dev/null || true); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Tumbly the Jukebox" ] && echo "$id"
  done
  return 0
}
boxes=()
for _ in $(seq 150); do
  mapfile -t boxes < <(message_boxes)
  [ ${#boxes[@]} -gt 0 ] && break
  sleep 0.1
done
[ ${#boxes[@]} -eq 1 ] || fail "expected one message box, found ${#boxes[@]}"
sleep 6  # no second one follows
mapfile -t boxes < <(message_boxes)
[ ${#boxes[@]} -eq 1 ] || fail "a message per tune: ${#boxes[@]} boxes"
alive
said=$(grep -c "audio output went away" "$WORK/tumbly.log" || true)
[ "$said" = 1 ] || fail "stderr said it $said times: $(cat "$WORK/tumbly.log")"
xdotool windowactivate --sync "${boxes[0]}" key Return 2>/dev/null || true
sleep 0.5
kill -TERM "$TPID"
wait_exit "$TPID" 10 || fail "exit code $?"
echo ok
