# Sourced first by the tests that speak to the jukebox over D-Bus: runs the test again on
# a session bus of its own (never the user's), and the helpers they share.
if [ -z "${TUMBLY_E2E_BUS:-}" ]; then
  export TUMBLY_E2E_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

BUS=org.mpris.MediaPlayer2.tumbly
# A property of the player interface.
player_prop() {
  gdbus call --session --dest $BUS --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"
}
# Runs the command until its output matches the pattern, for up to 15 s.
wait_for() {
  local pattern=$1; shift
  for _ in $(seq 150); do "$@" 2>/dev/null | grep -q -- "$pattern" && return 0; sleep 0.1; done
  echo "last: $("$@" 2>&1)" >&2
  return 1
}
# Waits until the tune has really started (the changer's arm is down): its position,
# from the audio clock, moves from 0.
wait_started() {
  local p
  for _ in $(seq 150); do
    p=$(player_prop Position 2>/dev/null | grep -o "[0-9]\+" | tail -1)
    [ -n "$p" ] && [ "$p" -gt 0 ] && return 0
    sleep 0.1
  done
  return 1
}
