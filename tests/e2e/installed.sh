#!/usr/bin/env bash
# Installs to a temporary prefix and starts the installed copy as a normal user with
# its program folder read-only: it finds its tunes and keeps current.ply in the data
# folder and its audio module. The desktop file and the AppStream metadata validate.
set -euo pipefail
BUILD=${1:?usage: $0 build-dir}
WORK=$(mktemp -d /tmp/tumbly-install.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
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
echo ok
