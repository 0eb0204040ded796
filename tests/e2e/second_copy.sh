#!/usr/bin/env bash
# A second copy says so, exits 0 and leaves the settings file as it was; a lock left
# by a killed copy does not block the next start.
source "$(dirname "$0")/xenv.sh"
start_x

start_tumbly
first=$TPID
window_of "$first" "Tumbly the JukeBox" >/dev/null || fail "no main window"
wait_settled || fail "Path not written: $(cat "$INI" 2>/dev/null)"
cp "$INI" "$WORK/ini.before"

"$PROG/tumbly" >"$WORK/second.log" 2>&1 &
second=$!
PIDS+=($second)
box=$(window_of "$second" "Tumbly the Jukebox") || fail "no message from the second copy"
# Answer the box (again, should the first key come before it takes keys).
for _ in $(seq 20); do
  kill -0 "$second" 2>/dev/null || break
  xdotool key --window "$box" Return 2>/dev/null || true
  sleep 0.5
done
wait_exit "$second" 10 || fail "second copy exit code $?"
cmp -s "$INI" "$WORK/ini.before" || fail "settings changed by the second copy"
kill -0 "$first" || fail "first copy died"

# A crashed copy leaves its lock behind.
kill -KILL "$first"
wait "$first" 2>/dev/null || true
start_tumbly
window_of "$TPID" "Tumbly the JukeBox" >/dev/null || fail "stale lock blocked the start"
kill -TERM "$TPID"
wait_exit "$TPID" 10
echo ok
