#!/usr/bin/env bash
# The window names the desktop file's StartupWMClass as its X11 class, so a dock
# matches it to the installed desktop file and shows its icon; it carries an icon too.
source "$(dirname "$0")/xenv.sh"
DESKTOP=$(dirname "$0")/../../data/io.github.tumbly.Jukebox.desktop
start_x
start_tumbly
win=$(window_of "$TPID" "Tumbly the JukeBox") || fail "no main window"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$DESKTOP")
[ -n "$wm_class" ] || fail "no StartupWMClass in $DESKTOP"
class=$(xprop -id "$win" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"$/\2/p')
[ "$class" = "$wm_class" ] || fail "window class '$class', desktop file says '$wm_class'"
xprop -id "$win" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32 x 32 window icon"
kill -TERM "$TPID"
wait_exit "$TPID" 10 || fail "exit code $?"
echo "ok: $class"
