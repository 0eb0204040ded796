#!/usr/bin/env bash
# Drop a coin: a coin sound, silence while the changer runs, the music 2.4 s after the
# coin sound; the turntable spins on screen; Skip starts the next tune about 3.2 s
# later; Stop ends the music and nothing follows.
source "$(dirname "$0")/xenv.sh"
start_x
HERE=$(cd "$(dirname "$0")" && pwd)
RAW=$WORK/capture.raw
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$RAW

start_tumbly
win=$(window_of "$TPID" "Tumbly the JukeBox") || fail "no main window"
sleep 1
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }

click 217 182            # the coin slot
sleep 7
for i in 1 2 3 4; do import -window "$win" "$WORK/playing$i.png"; sleep 0.12; done
sleep 1.5
click 100 210            # Skip
sleep 7
click 70 210             # Stop
sleep 5
kill -TERM "$TPID"
wait_exit "$TPID" 10 || fail "exit code $?"

/usr/bin/python3 "$HERE/segments.py" "$RAW" --gap 1.2 > "$WORK/segs"
cat "$WORK/segs"
/usr/bin/python3 - "$WORK/segs" <<'PY' || fail "sound timeline"
import sys
lines = open(sys.argv[1]).read().split("\n")
total = float(lines[0].split()[1])
segs = [tuple(map(float, l.split())) for l in lines[1:] if l.strip()]
assert len(segs) == 3, f"expected coin, first tune, second tune; got {segs}"
coin, tune1, tune2 = segs
assert 0.3 <= coin[1] - coin[0] <= 2.5, f"coin sound lasts {coin[1]-coin[0]:.2f}"
gap = tune1[0] - coin[1]
assert 2.1 <= gap <= 2.7, f"music started {gap:.2f}s after the coin sound"
gap2 = tune2[0] - tune1[1]
assert 2.6 <= gap2 <= 3.7, f"next tune {gap2:.2f}s after the first stopped"
assert total - tune2[1] >= 3.5, f"sound after Stop: ends {tune2[1]:.2f} of {total:.2f}"
print(f"coin {coin[1]-coin[0]:.2f}s, music after {gap:.2f}s, skip gap {gap2:.2f}s")
PY

# The turntable spins: every shot shows a turntable frame at (94, 88), not always the same.
/usr/bin/python3 - "$HERE/../../resources" "$WORK"/playing?.png <<'PY' || fail "turntable"
import sys
from PIL import Image
res, shots = sys.argv[1], sys.argv[2:]
frames = [Image.open(f"{res}/BMP_DISK{i}.png").convert("RGB") for i in range(5)]
def which(shot):
    crop = Image.open(shot).convert("RGB").crop((94, 88, 94 + 149, 88 + 44))
    for i, f in enumerate(frames):
        if list(crop.getdata()) == list(f.getdata()):
            return i
    return None
seen = [which(s) for s in shots]
assert None not in seen, f"turntable frames not found: {seen}"
assert len(set(seen)) > 1, f"the turntable did not move: {seen}"
print("turntable frames", seen)
PY
echo ok
