#!/usr/bin/env bash
# The media player interface on a private session bus, against the real program: Play
# drops a coin, Next skips, Stop stops, the Play/Pause key starts and stops (a jukebox has
# no pause), OpenUri plays a file, Quit closes like the window manager; the status and the
# tune are readable and every change is signalled.
source "$(dirname "$0")/bus.sh"
source "$(dirname "$0")/xenv.sh"
start_x
export SDL_AUDIODRIVER=dummy

OBJ=/org/mpris/MediaPlayer2
call() { gdbus call --session --dest $BUS --object-path $OBJ --method "$@"; }
prop() { call org.freedesktop.DBus.Properties.Get "$1" "$2"; }
status() { prop org.mpris.MediaPlayer2.Player PlaybackStatus; }
meta() { prop org.mpris.MediaPlayer2.Player Metadata; }

stdbuf -oL gdbus monitor --session --dest $BUS >"$WORK/signals" 2>&1 &
PIDS+=($!)
start_tumbly
window_of "$TPID" "Tumbly the JukeBox" >/dev/null || fail "no main window"
wait_for "Tumbly the Jukebox" prop org.mpris.MediaPlayer2 Identity || fail "no player on the bus"
prop org.mpris.MediaPlayer2 DesktopEntry | grep -q "io.github.tumbly.Jukebox" || fail "desktop entry"
prop org.mpris.MediaPlayer2 SupportedMimeTypes | grep -q "audio/midi" || fail "mime types"
for p in CanPlay CanPause CanGoNext CanControl; do
  prop org.mpris.MediaPlayer2.Player $p | grep -q true || fail "$p not true"
done
for p in CanSeek CanGoPrevious; do
  prop org.mpris.MediaPlayer2.Player $p | grep -q false || fail "$p not false"
done
status | grep -q "'Stopped'" || fail "not stopped at start: $(status)"
meta | grep -q "NoTrack" || fail "a track while idle: $(meta)"

call org.mpris.MediaPlayer2.Player.Play >/dev/null || fail "Play"
wait_for "'Playing'" status || fail "Play did not start the changer"
wait_for "'Birthday'" meta || fail "title of the first tune"
meta | grep -q "file://.*/music/Birthday.mid" || fail "url: $(meta)"
wait_for "'mpris:length': <int64 59[0-9]\{6\}>" meta || fail "length of the tune (from the audio module once the tune is open): $(meta)"
first=$(meta | grep -o "track/[0-9]*")
# Position moves with the music (the audio clock), so panels' progress bars do.
position() { prop org.mpris.MediaPlayer2.Player Position | grep -o "[0-9]\+" | tail -1; }
wait_started || fail "the tune did not start: Position $(position)"
p1=$(position); sleep 1.5; p2=$(position)
[ -n "$p1" ] && [ -n "$p2" ] && [ "$p2" -gt "$p1" ] || fail "Position did not advance: $p1 then $p2"
# The record label: a picture of our own drawing in the user's cache, named by its URL.
art_of() { meta | grep -o "'mpris:artUrl': <'file://[^']*'>" | sed "s|.*<'file://||; s|'>$||"; }
wait_for "'mpris:artUrl': <'file://$XDG_CACHE_HOME/tumbly/labels/label-[0-9a-f]*\.png'>" meta || fail "no record label"
first_art=$(art_of)
[ "$(head -c 4 "$first_art" | tail -c 3)" = PNG ] || fail "the record label is not a picture: $first_art"

# A second Play while a tune plays changes nothing.
sleep 4
call org.mpris.MediaPlayer2.Player.Play >/dev/null || fail "Play"
sleep 1
meta | grep -q "'Birthday'" || fail "Play while playing changed the tune: $(meta)"

call org.mpris.MediaPlayer2.Player.Next >/dev/null || fail "Next"
wait_for "'blu_funk'" meta || fail "Next did not skip to the second tune"
[ "$(meta | grep -o "track/[0-9]*")" != "$first" ] || fail "the track id did not change"
wait_for "mpris:artUrl" meta || fail "no record label for the second tune"
[ "$(art_of)" != "$first_art" ] && [ -s "$(art_of)" ] || fail "the second tune's label: $(meta)"
status | grep -q "'Playing'" || fail "not playing after Next"

sleep 4
call org.mpris.MediaPlayer2.Player.Stop >/dev/null || fail "Stop"
wait_for "'Stopped'" status || fail "Stop did not stop"
meta | grep -q "NoTrack" || fail "a track after Stop: $(meta)"

# Play/Pause: a coin when idle, Stop while playing; Pause stops, and does nothing when idle.
call org.mpris.MediaPlayer2.Player.Pause >/dev/null || fail "Pause"
sleep 1
status | grep -q "'Stopped'" || fail "Pause while idle started something: $(status)"
call org.mpris.MediaPlayer2.Player.PlayPause >/dev/null || fail "PlayPause"
wait_for "'Playing'" status || fail "PlayPause did not start the jukebox"
sleep 4
call org.mpris.MediaPlayer2.Player.PlayPause >/dev/null || fail "PlayPause"
wait_for "'Stopped'" status || fail "PlayPause did not stop the jukebox"
call org.mpris.MediaPlayer2.Player.PlayPause >/dev/null || fail "PlayPause"
wait_for "'Playing'" status || fail "PlayPause did not start the jukebox again"
sleep 4
call org.mpris.MediaPlayer2.Player.Pause >/dev/null || fail "Pause"
wait_for "'Stopped'" status || fail "Pause did not stop the jukebox"

signals() { cat "$WORK/signals"; }
wait_for "PlaybackStatus.*'Playing'" signals || fail "no signal for Playing"
wait_for "PlaybackStatus.*'Stopped'" signals || fail "no signal for Stopped"
wait_for "xesam:title.*'blu_funk'" signals || fail "no signal for the second tune"
! grep -q "'Paused'" "$WORK/signals" || fail "a pause was announced"

# A karaoke file's words are there for clients whatever the face shows; its title stays
# its name. (gdbus shows the line break as \n.)
/usr/bin/python3 "$(dirname "$0")/../../tools/make_karaoke.py" "$WORK/words.kar" || fail "making the karaoke file"
call org.mpris.MediaPlayer2.Player.OpenUri "file://$WORK/words.kar" >/dev/null || fail "OpenUri of the karaoke file"
wait_for "'words'" meta || fail "the karaoke file did not start"
wait_for "'xesam:asText': <'Happy birthday to you.nHappy birthday to you'>" meta || fail "the words: $(meta)"
# Stop is not taken while the record is still on its way down.
stop_then_status() { call org.mpris.MediaPlayer2.Player.Stop >/dev/null && status; }
wait_for "'Stopped'" stop_then_status || fail "Stop after the karaoke file"

# Volume: what is set through the bus is the jukebox's own volume, announced and kept.
prop org.mpris.MediaPlayer2.Player Volume | grep -q "<1.0>" || fail "volume at start: $(prop org.mpris.MediaPlayer2.Player Volume)"
call org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Volume "<0.7>" >/dev/null || fail "set Volume"
wait_for "<0\.\(7\|69999\)" prop org.mpris.MediaPlayer2.Player Volume || fail "Volume not taken"
wait_for "Volume.*<0\.\(7\|69999\)" signals || fail "no signal for Volume"

# OpenUri: a file joins the playlist and, with nothing playing, starts with a coin.
cp "$PROG/music/rave.mid" "$WORK/from uri.kar"
call org.mpris.MediaPlayer2.Player.OpenUri "file://$WORK/from%20uri.kar" >/dev/null || fail "OpenUri"
wait_for "'from uri'" meta || fail "OpenUri did not start the file"

rm -f "$INI"
call org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit"
wait_exit "$TPID" 10 || fail "exit code $?"
grep -q "^shuffle=" "$INI" || fail "Quit did not write the settings"
grep -qi "^volume=70" "$INI" || fail "the volume set through the bus was not kept: $(cat "$INI")"
echo ok
