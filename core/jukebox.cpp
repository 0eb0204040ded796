// The jukebox: its parts, its ports, and the window's events turned into calls on them.
#include "jukebox.h"

#include <utility>

namespace tumbly {

// Wires the parts together and turns window events into calls on them. Parts hold references to
// one another, so members are built in declared order, with music control last. A coin's end cues
// a tune, tick() hands the changer's cues to music control, and a notification brings on the next
// tune. While a coin is busy, input and ticks are dropped, but a tune's end still gets through.
Jukebox::Jukebox(Ports ports, std::string appPath, std::string currentPlaylistPath)
    : ports_(ports),
      playlist_(ports.ui, std::move(appPath), std::move(currentPlaylistPath)),
      blitter_(ports.screen),
      face_(ports.screen, blitter_, pictures_),
      changer_(blitter_, pictures_),
      actors_(blitter_, face_, pictures_, ports.ui, ports.random),
      coinSlot_(ports.ui, ports.sound, ports.random, blitter_, pictures_),
      music_(ports.device, ports.ui, ports.random, playlist_, {changer_, face_, actors_, coinSlot_}) {}

void Jukebox::create() {
    playlist_.loadCurrentPlaylist();
    pictures_.load(ports_.ui);
    actors_.reset();
    changer_.reset();
    music_.reset();
    face_.invalidate({0, 0, kFaceWidth, kFaceHeight});
}

// Stop would close only a playing tune; shutDown() also closes one opened at the changer's cue but
// not yet started.
void Jukebox::destroy() {
    music_.shutDown();
}

std::string Jukebox::currentTitle() const {
    const int n = playlist_.playIndex;
    if (music_.showsTune() && n >= 0 && n < playlist_.rotationSize())
        return Face::titleText(playlist_.rotation()[static_cast<std::size_t>(n)]);
    // Also after a Skip before any tune was chosen: there is no entry to name.
    return Face::titleText("Click to Edit Playlist");
}

// sung_ dates from the last followLyrics(), while closing a tune empties its lyrics at once, so
// the index is checked again here.
TitleLine Jukebox::titleLine() const {
    // A tune closed since the last tick shows no words.
    if (sung_.line >= 0 && music_.musicOpen() && static_cast<std::size_t>(sung_.line) < music_.lyrics().lines.size()) {
        const LyricLine& line = music_.lyrics().lines[static_cast<std::size_t>(sung_.line)];
        return {line.text(), true, sung_.sungBytes};
    }
    return {currentTitle()};
}

void Jukebox::setSingAlong(const SingAlong& on) {
    singAlong_ = on;
    followLyrics();
}

// For a lone line with syllables at 5 s and 6 s, the title changes on the ticks reaching 3 s
// (shown ahead), 5 s, 6 s and 7.5 s (the name returns).
void Jukebox::followLyrics() {
    SungLine now;
    if (music_.musicOpen() && !music_.lyrics().empty() && singAlong_.appliesTo(music_.currentTunePath()))
        now = LyricsAt(music_.lyrics(), music_.positionMicros());
    if (now == sung_) return;
    sung_ = now;
    face_.invalidate(kTitleRect);
}

void Jukebox::paint() {
    face_.paint(!music_.showsTune(), [this] { return titleLine(); });
}

void Jukebox::press(int x, int y) {
    if (music_.startingTune() || coinBusy()) return;
    const FaceButton button = Face::buttonAt(x, y);
    face_.showPressed(button);
    if (button == FaceButton::Title && !music_.showsTune()) {
        music_.close();
        ports_.ui.openPlaylistEditor();
    }
}

void Jukebox::release(int x, int y) {
    if (music_.startingTune() || coinBusy()) return;
    face_.showReleased();
    switch (Face::buttonAt(x, y)) {
        case FaceButton::Stop:
            music_.stop();
            break;
        case FaceButton::Skip:
            // Skip leaves stopRequested() unset, so the end notice that follows the close moves on
            // to the next tune; after Stop it does not.
            music_.skip();
            break;
        case FaceButton::Exit:
            ports_.ui.ask("Are you sure you want to exit?", [&ui = ports_.ui] { ui.destroyMainWindow(); });
            break;
        default:
            break;
    }
}

void Jukebox::tick() {
    if (coinBusy()) return;
    switch (changer_.tick(music_.startingTune())) {
        case RecordChanger::Cue::OpenTune:
            music_.openTune();
            break;
        case RecordChanger::Cue::StartTune:
            music_.startTune();
            break;
        case RecordChanger::Cue::None:
            break;
    }
    // Runs after the cue, so the tick that starts a tune already counts it as open.
    actors_.step(music_.musicOpen(), !music_.showsTune());
    followLyrics();
}

// Lyrics need no test of their own: the turntable spins while a tune plays, which keeps the ticks
// coming.
bool Jukebox::needsTick() const {
    if (coinBusy()) return false;
    if (changer_.spinning() || changer_.runningPhase()) return true;
    return actors_.wouldDraw(music_.musicOpen());
}

void Jukebox::schedulerTick() {
    if (coinBusy()) return;
    actors_.schedulerTick(music_.musicOpen());
}

void Jukebox::musicNotification() {
    music_.tuneEnded();
}

void Jukebox::coinClick(int playFirst) {
    // The slot takes no coin while a tune plays or is on its way.
    if (music_.musicOpen() || music_.startingTune() || coinBusy()) return;
    coinSlot_.takeCoin();
    // Set only for an accepted coin, so a refused click cannot change the falling coin's choice.
    coinPlaysFirst_ = playFirst;
}

void Jukebox::coinTick() {
    coinSlot_.frameTick();
}

void Jukebox::coinSoundEnded() {
    if (!coinSlot_.soundEnded()) return;
    // Taking the choice resets it, so it serves one coin.
    const int first = std::exchange(coinPlaysFirst_, -1);
    if (first >= 0 && first < playlist_.rotationSize()) {
        // Later tunes go on from here: in order, with three entries and first 2, the next is 0.
        playlist_.playIndex = first;
        music_.cueTune(playlist_.rotation()[static_cast<std::size_t>(first)]);
    } else if (playlist_.rotationSize() > 0)
        music_.playNext();
    else
        ports_.ui.messageBox("No tunes in playlist", MessageIcon::Stop, false);
}

}  // namespace tumbly
