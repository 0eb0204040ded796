#!/usr/bin/env bash
# Builds the Debian package of what a build folder installs:
#   bash tools/make_deb.sh <build-dir> <output-dir>
# prints the path of the .deb. The libraries it depends on are computed by
# dpkg-shlibdeps from the binary and the audio module; the packages of the files it
# reads at run time (the title font, the GM SoundFont) by dpkg -S on this machine.
set -euo pipefail
BUILD=$(realpath "${1:?usage: $0 build-dir output-dir}")
OUT=$(realpath "${2:?usage: $0 build-dir output-dir}")
SRC=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "make_deb: $*" >&2; exit 1; }

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$VERSION" ] || fail "$BUILD is not a configured build folder"
DEBVERSION=$VERSION-1
ARCH=$(dpkg --print-architecture)
MAINTAINER="The Tumbly developers <tumbly@users.noreply.github.com>"
HOMEPAGE=https://tumbly.github.io/jukebox/

WORK=$(mktemp -d /tmp/tumbly-deb.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
ROOT=$WORK/root
DESTDIR=$ROOT cmake --install "$BUILD" --prefix /usr >/dev/null
[ -x "$ROOT/usr/bin/tumbly" ] || fail "the build folder has no program: build tumbly first"
MODULE=$(find "$ROOT/usr/lib" -name tumbly-audio.so)
[ -n "$MODULE" ] || fail "the build folder has no audio module"

# As dh_strip does: no debugging data, no build notes.
strip --remove-section=.comment --remove-section=.note "$ROOT/usr/bin/tumbly"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$MODULE"
find "$ROOT" -type d -exec chmod 0755 {} +
find "$ROOT" -type f -exec chmod 0644 {} +
chmod 0755 "$ROOT/usr/bin/tumbly"

DOC=$ROOT/usr/share/doc/tumbly
mkdir -p "$DOC"
cp "$SRC/debian/copyright" "$DOC/copyright"
DATE=$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(git -C "$SRC" log -1 --format=%ct 2>/dev/null || date +%s)}")
cat >"$WORK/changelog" <<EOF
tumbly ($DEBVERSION) unstable; urgency=medium

  * Package of tumbly $VERSION.

 -- $MAINTAINER  $DATE
EOF
gzip -9n <"$WORK/changelog" >"$DOC/changelog.Debian.gz"
gzip -9n "$ROOT/usr/share/man/man1/tumbly.1"

# The libraries, from the ELF files.
mkdir -p "$WORK/src/debian"
printf 'Source: tumbly\n\nPackage: tumbly\nArchitecture: any\n' >"$WORK/src/debian/control"
SHLIBS=$(cd "$WORK/src" && dpkg-shlibdeps -O "$ROOT/usr/bin/tumbly" "$MODULE" 2>"$WORK/shlibdeps.log") \
  || fail "dpkg-shlibdeps: $(cat "$WORK/shlibdeps.log")"
SHLIBS=${SHLIBS#shlibs:Depends=}
# The files the program opens by name: the package that ships each one here.
owner() {
  local path
  path=$(readlink -f "$1") || true
  [ -e "$path" ] || fail "$1 is missing on this machine (tools/setup.sh installs it)"
  dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1
}
FONT=$(owner /usr/share/wine/fonts/ms_sans_serif.ttf)
# Every GM SoundFont package installs this name as an alternative.
SOUNDFONT="$(owner /usr/share/sounds/sf2/default-GM.sf2) | sf2-soundfont-gm"
[ -n "$FONT" ] && [ -n "$SOUNDFONT" ] || fail "cannot tell which packages ship the font and the SoundFont"

mkdir -p "$ROOT/DEBIAN"
(cd "$ROOT" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$ROOT/DEBIAN/md5sums"
chmod 0644 "$ROOT/DEBIAN/md5sums"
# Section and description as debian/control, the source package, gives them (the
# description is the binary package's last field).
SECTION=$(sed -n 's/^Section: //p' "$SRC/debian/control")
DESCRIPTION=$(sed -n '/^Package: tumbly$/,$p' "$SRC/debian/control" | sed -n '/^Description:/,$p')
cat >"$ROOT/DEBIAN/control" <<EOF
Package: tumbly
Version: $DEBVERSION
Architecture: $ARCH
Maintainer: $MAINTAINER
Installed-Size: $(du -sk --exclude=DEBIAN "$ROOT" | cut -f1)
Depends: $SHLIBS, $FONT, $SOUNDFONT
Section: $SECTION
Priority: optional
Homepage: $HOMEPAGE
$DESCRIPTION
EOF

mkdir -p "$OUT"
DEB=$OUT/tumbly_${DEBVERSION}_$ARCH.deb
dpkg-deb --root-owner-group -Zxz --build "$ROOT" "$DEB" >/dev/null
echo "$DEB"
