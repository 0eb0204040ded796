#!/usr/bin/env bash
# A first start with empty folders writes the settings at close; the window opens at
# (10, 10) and does not creep from one start to the next.
source "$(dirname "$0")/xenv.sh"
start_x

start_tumbly
win=$(window_of "$TPID" "Tumbly the JukeBox") || fail "no main window"
wait_settled
grep -q "^Path=$PROG/" "$INI" || fail "Path not written at start: $(cat "$INI" 2>/dev/null)"
geom=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
[ "$geom" = "318x437" ] || fail "client area is $geom"
# The window manager's close, as Alt+F4 asks for it.
xdotool windowactivate --sync "$win"
xdotool key alt+F4
wait_exit "$TPID" 10 || fail "exit code $?"
for key in Path x y shuffle; do grep -q "^$key=" "$INI" || fail "no $key in $(cat "$INI")"; done
grep -q '^\[Tumbly\]' "$INI" || fail "no section"
grep -q '^shuffle=no$' "$INI" || fail "shuffle not off"
first=$(grep -E '^(x|y)=' "$INI")

# Start again and close with SIGTERM: same position, settings written the same way.
start_tumbly
window_of "$TPID" "Tumbly the JukeBox" >/dev/null || fail "no main window (2)"
kill -TERM "$TPID"
wait_exit "$TPID" 10 || fail "exit code $? after SIGTERM"
second=$(grep -E '^(x|y)=' "$INI")
[ "$first" = "$second" ] || fail "window crept: '$first' then '$second'"
echo "ok: $first"
