// The jukebox: owns its parts and the ports, and turns the window's events into calls on
// the parts. One object per running window; tests make a fresh one per case and drive
// it tick by tick.
//
// The path of a coin: the window's click reaches coinClick(); the coin falls frame by
// frame on coinTick() and its sound plays; at coinSoundEnded() music control picks the tune and asks the record changer
// to bring the record down; at the end of each of the changer's phases music control opens the tune, then starts it;
// the face shows its name. The end of the tune comes back as musicNotification(), which closes it and starts the next.
#pragma once

#include <string>

#include "actors.h"
#include "blit.h"
#include "coin_slot.h"
#include "face.h"
#include "music_control.h"
#include "pictures.h"
#include "playlist.h"
#include "ports.h"
#include "record_changer.h"

namespace tumbly {

class Jukebox {
public:
    struct Ports {
        Screen& screen;
        MediaDevice& device;
        CoinSound& sound;
        Ui& ui;
        Random& random;
    };
    using State = MusicControl::State;

    Jukebox(Ports ports, std::string appPath, std::string currentPlaylistPath);
    Jukebox(const Jukebox&) = delete;
    Jukebox& operator=(const Jukebox&) = delete;

    // The window's events.
    void create();
    void destroy();
    void paint();
    void press(int x, int y);
    void release(int x, int y);
    void tick();           // the changer's and actors' timer
    void schedulerTick();  // the actors' scheduler, every four seconds
    void musicNotification();
    // The latest tune, or preview, was started but no sound output could be had for it.
    void musicFailed() { music_.tuneFailed(); }
    void previewFailed() { music_.previewFailed(); }
    // A coin: refused while a tune plays or is on its way, or another coin falls. With
    // a rotation index, that entry plays once the coin is in, whatever the shuffle.
    void coinClick(int playFirst = -1);
    // Every CoinSlot::kFrameMs while coinFalling(): the coin's next frame, or its sound.
    void coinTick();
    bool coinFalling() const { return coinSlot_.stage() == CoinSlot::Stage::Falling; }
    // The coin's sound has ended: the tune goes on its way. While the coin falls or
    // sounds the jukebox takes no input and runs no tick.
    void coinSoundEnded();
    bool coinBusy() const { return coinSlot_.busy(); }
    // The dialogs' preview of a tune.
    void preview(const std::string& path) { music_.preview(path); }
    void stopPreview() { music_.stopPreview(); }
    // The whole face is to be painted again (restored from minimised, say).
    void repaintAll() { face_.invalidate({0, 0, kFaceWidth, kFaceHeight}); }

    // Whether the next tick would move anything: the turntable, a phase of the changer,
    // an actor that draws. While it would not, the window may skip ticks; the scheduler
    // and its draws go on as before.
    bool needsTick() const;

    State state() const { return music_.state(); }
    // The title line: the tune's name while one plays or the next is on its way.
    std::string currentTitle() const;
    // What the title line shows: the name, or with "Sing along" on for a tune with
    // words, the line being sung (the name again before, between and after them).
    TitleLine titleLine() const;
    const SingAlong& singAlong() const { return singAlong_; }
    void setSingAlong(const SingAlong& on);
    bool shuffle() const { return music_.shuffle(); }
    void setShuffle(bool on) { music_.setShuffle(on); }

    PlaylistStore& playlist() { return playlist_; }
    const PlaylistStore& playlist() const { return playlist_; }
    Pictures& pictures() { return pictures_; }

    // The parts, for the window's dialogs and for tests.
    Face& face() { return face_; }
    Blitter& blitter() { return blitter_; }
    RecordChanger& changer() { return changer_; }
    MusicControl& music() { return music_; }
    Actors& actors() { return actors_; }
    const Face& face() const { return face_; }
    const RecordChanger& changer() const { return changer_; }
    const MusicControl& music() const { return music_; }
    const Actors& actors() const { return actors_; }

private:
    // Takes the sung line from the music's position; the title line is drawn again
    // only when it changed.
    void followLyrics();

    Ports ports_;
    PlaylistStore playlist_;
    Pictures pictures_;
    Blitter blitter_;
    Face face_;
    RecordChanger changer_;
    Actors actors_;
    CoinSlot coinSlot_;
    MusicControl music_;
    int coinPlaysFirst_ = -1;  // the entry the falling coin is for, or -1: the next one
    SingAlong singAlong_;
    SungLine sung_;
};

}  // namespace tumbly
