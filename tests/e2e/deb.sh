#!/usr/bin/env bash
# Packages the build folder with tools/make_deb.sh (or takes the .deb given, such as
# the one `make deb` builds from debian/), then checks it as a packager and a software
# centre would: lintian finds no errors, its dependencies name the libraries, the title
# font and a GM SoundFont, AppStream composes it with an icon, every icon size is there
# at its size, the desktop entry claims the playlists and offers the launcher actions,
# the manual names them; and the program unpacked from it starts offscreen, finds its
# tunes and loads its audio module.
#   bash tests/e2e/deb.sh <build-dir> [package.deb]
set -euo pipefail
BUILD=${1:?usage: $0 build-dir [package.deb]}
GIVEN=${2:-}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d /tmp/tumbly-deb-test.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -n "$GIVEN" ]; then
  DEB=$(realpath "$GIVEN")
else
  DEB=$(bash "$SRC/tools/make_deb.sh" "$BUILD" "$WORK") || fail "make_deb.sh"
fi
[ -f "$DEB" ] || fail "no package at '$DEB'"

# No lintian errors (warnings are reported, not fatal).
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$DEB" >"$WORK/lintian" 2>&1 \
  || fail "lintian: $(cat "$WORK/lintian")"
cat "$WORK/lintian"

depends=$(dpkg-deb -f "$DEB" Depends)
for want in libqt6widgets6 libfluidsynth3 libsdl2-2.0-0 libsndfile1 libmspack0 fonts-wine \
            "fluid-soundfont-gm | sf2-soundfont-gm"; do
  case ", $depends," in *", $want"[\ ,]*) ;; *) fail "Depends lacks $want: $depends" ;; esac
done

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT"
for size in 16 24 32 48 64 128 256; do
  icon=$ROOT/usr/share/icons/hicolor/${size}x$size/apps/io.github.tumbly.Jukebox.png
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x$size" ] || fail "icon $icon is not ${size}x$size"
done
/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; assert E.parse(sys.argv[1]).getroot().tag.endswith("svg")' \
  "$ROOT/usr/share/icons/hicolor/scalable/apps/io.github.tumbly.Jukebox.svg" || fail "svg icon"
desktop-file-validate "$ROOT/usr/share/applications/io.github.tumbly.Jukebox.desktop" || fail "desktop file"
DESKTOP=$ROOT/usr/share/applications/io.github.tumbly.Jukebox.desktop
grep -qx 'StartupWMClass=tumbly' "$DESKTOP" || fail "no StartupWMClass"
for type in audio/x-mpegurl application/vnd.apple.mpegurl audio/x-scpls application/xspf+xml; do
  grep -q "^MimeType=.*$type;" "$DESKTOP" || fail "the desktop entry does not claim $type"
done
for action in coin stop skip; do
  grep -qx "Exec=tumbly --$action" "$DESKTOP" || fail "no launcher action $action"
done
man -l "$ROOT/usr/share/man/man1/tumbly.1.gz" 2>/dev/null | grep -q 'tumbly .*\[FILE|FOLDER|PLAYLIST\]\.\.\.' \
  || fail "the manual's synopsis"
# A package built with Debian's flags (make deb) is linked to bind at once.
if [ -n "$GIVEN" ]; then
  for elf in "$ROOT/usr/bin/tumbly" "$(find "$ROOT/usr/lib" -name tumbly-audio.so)"; do
    readelf -d "$elf" | grep -q 'FLAGS.*BIND_NOW' || fail "$elf is not linked with bind-now"
  done
fi
# The URLs of the screenshots are not published from here, hence no network checks.
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/io.github.tumbly.Jukebox.metainfo.xml" >"$WORK/validate" \
  || fail "appstreamcli validate: $(cat "$WORK/validate")"
appstreamcli compose --no-net --origin=tumbly --result-root="$WORK/compose" --hints-dir="$WORK/hints" "$ROOT" \
  >"$WORK/compose.log" 2>&1 || fail "appstreamcli compose: $(cat "$WORK/compose.log")"
catalog=$(zcat "$WORK/compose/usr/share/swcatalog/xml/tumbly.xml.gz")
grep -q '<icon type="cached" width="64" height="64">io.github.tumbly.Jukebox.png</icon>' <<<"$catalog" \
  || fail "compose made no 64 px icon: $(cat "$WORK/compose.log") $catalog"
# The hints file defines every tag with its severity, then lists the ones raised.
bad=$(awk '/^- Tag: /{t=$3} /^  Severity: (error|warning)/{sev[t]=1}
           /^ *- tag: /{if ($3 in sev) print $3}' "$WORK/hints/tumbly.hints.yaml")
[ -z "$bad" ] || fail "compose raised: $bad"

# The SVG icon is the same picture: AppStream renders it alone and it matches the
# 128 px PNG but for the smoothing of edges.
SVGTREE=$WORK/svg/usr/share
mkdir -p "$SVGTREE/icons/hicolor/scalable/apps"
cp -r "$ROOT/usr/share/applications" "$ROOT/usr/share/metainfo" "$SVGTREE/"
cp "$ROOT/usr/share/icons/hicolor/scalable/apps/io.github.tumbly.Jukebox.svg" "$SVGTREE/icons/hicolor/scalable/apps/"
appstreamcli compose --no-net --origin=svg --result-root="$WORK/svgout" "$WORK/svg" >"$WORK/svg.log" 2>&1 \
  || fail "compose of the SVG icon: $(cat "$WORK/svg.log")"
/usr/bin/python3 - "$WORK/svgout/usr/share/swcatalog/icons/svg/128x128/io.github.tumbly.Jukebox.png" \
    "$ROOT/usr/share/icons/hicolor/128x128/apps/io.github.tumbly.Jukebox.png" <<'PY' || fail "the SVG icon differs"
import sys
import numpy as np
from PIL import Image
a, b = (np.asarray(Image.open(p).convert("RGBA"), dtype=np.int32) for p in sys.argv[1:3])
far = (np.abs(a - b).max(axis=2) > 64).mean()
print("SVG against PNG: %.2f%% of pixels differ by more than a quarter" % (100 * far))
sys.exit(0 if far < 0.01 else 1)
PY

# The unpacked program runs from its own tree: tunes from usr/share/tumbly, the audio
# module from usr/lib.
HOME_DIR=$WORK/home
mkdir -p "$HOME_DIR/config" "$HOME_DIR/data" "$HOME_DIR/run"
chmod 700 "$HOME_DIR/run"
env HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/config" XDG_DATA_HOME="$HOME_DIR/data" \
  XDG_RUNTIME_DIR="$HOME_DIR/run" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
  "$ROOT/usr/bin/tumbly" >"$WORK/log" 2>&1 &
pid=$!
INI=$HOME_DIR/config/tumbly/marvane.ini
for _ in $(seq 100); do grep -q '^Path=' "$INI" 2>/dev/null && break; sleep 0.1; done
sleep 0.5
kill -TERM "$pid"
wait "$pid" || fail "exit code $? ($(cat "$WORK/log"))"
grep -q "^Path=$ROOT/usr/share/tumbly/$" "$INI" || fail "program folder: $(cat "$INI")"
! grep -q 'no sound' "$WORK/log" || fail "audio module not loaded: $(cat "$WORK/log")"
echo ok
