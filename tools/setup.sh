#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tumbly needs.
# Idempotent: installs only what is missing; uses sudo only when not root.
#   bash tools/setup.sh            everything (make run, make test)
#   bash tools/setup.sh --package  only what building the Debian package needs (make deb)
#   bash tools/setup.sh --bench    everything, and the players make bench measures beside us
set -euo pipefail

# Building the program: also the Build-Depends of debian/control.
build=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libx11-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev
  libfluidsynth-dev libsndfile1-dev libsdl2-dev libmspack-dev libsamplerate0-dev libebur128-dev
  # the pictures packed at build time
  python3 python3-pil
)
# make deb: dpkg-buildpackage with debhelper, lintian
package=(dpkg-dev debhelper lintian)
rest=(
  # tests, fuzzers, benchmarks
  clang libclang-rt-14-dev clang-tidy-14 libgtest-dev libgmock-dev googletest libbenchmark-dev
  # run
  fluid-soundfont-gm fonts-wine fonts-dejavu-core
  # tests: a second SoundFont to switch to
  timgm6mb-soundfont
  # tests: a real X server, a window manager, clicks, screenshots, sound analysis
  xvfb openbox xdotool x11-utils imagemagick sox libsox-fmt-all mscompress fluidsynth
  # a real sound server (PulseAudio with a null sink) and its pactl and parec
  pulseaudio pulseaudio-utils
  appstream appstream-compose desktop-file-utils
  # the media player interface on a private session bus
  dbus-daemon libglib2.0-bin
  # resource generators in tools/
  python3-numpy python3-mido
)

# make bench only: Audacious (headless, with its FluidSynth plug-in) as a yardstick
bench=(audacious audacious-plugins)

case "${1:-}" in
  --package) packages=("${build[@]}" "${package[@]}") ;;
  --bench) packages=("${build[@]}" "${package[@]}" "${rest[@]}" "${bench[@]}") ;;
  "") packages=("${build[@]}" "${package[@]}" "${rest[@]}") ;;
  *) echo "usage: $0 [--package|--bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
