#!/usr/bin/env bash
# Takes the screenshots of the AppStream metadata from the real program: the built
# jukebox under Xvfb and openbox, with the default tunes, clicked with xdotool and
# captured with import. Writes data/screenshots/{jukebox,playlist}.png.
#   bash tools/make_screenshots.sh [build-dir] [output-dir]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-$HERE/../build}
OUT=$(realpath -m "${2:-$HERE/../data/screenshots}")
[ -x "$BUILD/tumbly" ] || { echo "build the program first: no $BUILD/tumbly" >&2; exit 1; }
# shellcheck source=../tests/e2e/xenv.sh
source "$HERE/../tests/e2e/xenv.sh" "$BUILD/tumbly"
export SDL_AUDIODRIVER=dummy
mkdir -p "$OUT"

start_x
start_tumbly
face=$(window_of "$TPID" "Tumbly the JukeBox") || fail "the jukebox window did not appear"
wait_settled || fail "the jukebox did not settle"

# The playlist editor: a click on the title line while nothing plays.
xdotool mousemove --window "$face" 120 180 click 1
editor=""
for _ in $(seq 50); do
  for id in $(xdotool search --onlyvisible --pid "$TPID" 2>/dev/null || true); do
    [ "$id" != "$face" ] && editor=$id
  done
  [ -n "$editor" ] && break
  sleep 0.1
done
[ -n "$editor" ] || fail "the playlist editor did not open"
sleep 0.5
import -window "$editor" "$OUT/playlist.png"
# Cancel, on the editor's own skin.
xdotool mousemove --window "$editor" 270 251 click 1
for _ in $(seq 50); do
  xdotool search --onlyvisible --pid "$TPID" 2>/dev/null | grep -qx "$editor" || break
  sleep 0.1
done

# A coin, then the busiest of a few frames while the tune plays: the actors come
# and go at random.
xdotool mousemove --window "$face" 217 182 click 1
sleep 6
for k in $(seq 8); do
  import -window "$face" "$WORK/playing$k.png"
  sleep 2.5
done
/usr/bin/python3 - "$WORK" "$OUT/jukebox.png" <<'EOF'
import glob, shutil, sys
import numpy as np
from PIL import Image
work, out = sys.argv[1], sys.argv[2]
shots = sorted(glob.glob(work + "/playing*.png"))
frames = [np.asarray(Image.open(p).convert("RGB"), dtype=np.int16) for p in shots]
# The median of the frames is the face without its actors; the busiest frame
# differs from it the most.
median = np.median(np.stack(frames), axis=0)
busy = [int((np.abs(f - median).sum(axis=2) > 0).sum()) for f in frames]
shutil.copyfile(shots[int(np.argmax(busy))], out)
EOF
echo "wrote $OUT/jukebox.png $OUT/playlist.png"
