# Shared set-up of the end-to-end tests: a private X server with a window manager and
# private XDG folders, all removed on exit.
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x

TUMBLY=${1:?usage: $0 path/to/tumbly}
WORK=$(mktemp -d /tmp/tumbly-e2e.XXXXXX)
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_RUNTIME_DIR=$WORK/run XDG_CACHE_HOME=$WORK/cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The program folder is a copy of the build tree's (a portable copy), writable as one would be.
PROG=$WORK/prog
mkdir -p "$PROG"
cp "$TUMBLY" "$(dirname "$TUMBLY")/tumbly-audio.so" "$PROG/"
cp -r "$(dirname "$TUMBLY")/music" "$PROG/music"
INI=$XDG_CONFIG_HOME/tumbly/marvane.ini
PIDS=()

cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

start_x() {
  # The server picks a free display itself and names it once it is ready: a number
  # chosen here could be taken by another test's server starting at the same moment.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || fail "Xvfb did not start"
  DISPLAY_NUM=$(head -1 "$WORK/display")
  export DISPLAY=":$DISPLAY_NUM"
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
  openbox >/dev/null 2>&1 &
  PIDS+=($!)
  sleep 0.5
}

# Starts the jukebox; its pid in TPID.
start_tumbly() {
  "$PROG/tumbly" >"$WORK/tumbly.log" 2>&1 &
  TPID=$!
  PIDS+=($TPID)
}

# The id of the first visible window of a process whose title is exactly name
# (xdotool's own name match ignores case and mixes in other processes' windows).
window_of() {
  local pid=$1 name=$2 id
  for _ in $(seq 150); do
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$name" ]; then echo "$id"; return 0; fi
    done
    sleep 0.1
  done
  return 1
}

# Waits for the jukebox to settle after its window appears: it writes "Path" to the
# settings a moment after the first paint.
wait_settled() {
  for _ in $(seq 50); do grep -q "^Path=" "$INI" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

wait_exit() {
  local pid=$1 secs=${2:-10}
  for _ in $(seq $((secs * 10))); do kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }; sleep 0.1; done
  fail "process $pid did not exit"
}
