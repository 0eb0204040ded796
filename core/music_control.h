// Music control: which tune comes next, opening and starting it as the record changer
// reaches each step, closing it, the two ways a start fails, and the preview that the
// dialogs play past the changer.
#pragma once

#include <string>

#include "actors.h"
#include "coin_slot.h"
#include "face.h"
#include "playlist.h"
#include "ports.h"
#include "record_changer.h"

namespace tumbly {

class MusicControl {
public:
    enum class State { Idle, Starting, Playing };

    struct Parts {
        RecordChanger& changer;
        Face& face;
        Actors& actors;
        CoinSlot& coinSlot;
    };

    MusicControl(MediaDevice& device, Ui& ui, Random& random, PlaylistStore& playlist, Parts parts)
        : device_(device), ui_(ui), random_(random), playlist_(playlist), parts_(parts) {}

    // A fresh window: nothing asked of the music.
    void reset();

    // The next tune of the rotation, in order or shuffled, goes on its way.
    void playNext();
    // The record goes down for this tune; it opens and starts when the changer says.
    void cueTune(const std::string& path);
    // The changer's cues.
    void openTune();
    void startTune();
    // Stops and closes the tune; the arm goes up. Nothing when no tune is open.
    void close();
    // The device says the tune ended (by itself, or cut short by close): on to the next
    // one unless Stop was asked for.
    void tuneEnded();
    // The device says the started tune found no sound output after all: the failed
    // start's path, as if the play had refused at once. Nothing once it was closed.
    void tuneFailed();
    void stop();
    void skip();
    // The window closes: nothing may stay open.
    void shutDown();

    // A tune played past the changer, with no notification.
    void preview(const std::string& path);
    void stopPreview();
    // The device says the latest preview found no sound output after all.
    void previewFailed();

    State state() const;
    bool musicOpen() const { return musicOpen_; }
    bool startingTune() const { return startingTune_; }
    bool skipping() const { return skipping_; }
    bool stopRequested() const { return stopRequested_; }
    // What the face shows: the tune's name instead of the record and arm at rest.
    bool showsTune() const { return musicOpen_ || skipping_; }
    const std::string& currentTunePath() const { return currentTunePath_; }
    int deviceId() const { return deviceId_; }
    // The open tune's length as the device read it, in microseconds; -1 when unknown.
    std::int64_t tuneLengthMicros() const { return deviceId_ ? device_.lengthMicros(deviceId_) : -1; }
    // The open tune's words with their times; empty when it has none.
    const Lyrics& lyrics() const { return lyrics_; }
    // How far into the playing tune the listener is, in microseconds; -1 when no tune plays.
    std::int64_t positionMicros() const { return musicOpen_ ? device_.positionMicros(deviceId_) : -1; }
    // Any tune's length as the device reads it, without opening it to play.
    std::int64_t fileLengthMicros(const std::string& path) const { return device_.fileLengthMicros(path); }
    // True while the device holds an open tune (playing or about to).
    bool deviceOpen() const { return heldDevice_ != 0; }
    bool shuffle() const { return shuffle_; }
    void setShuffle(bool on) { shuffle_ = on; }

private:
    void startFailed();
    void fail();

    MediaDevice& device_;
    Ui& ui_;
    Random& random_;
    PlaylistStore& playlist_;
    Parts parts_;

    bool shuffle_ = false;
    bool musicOpen_ = false;      // a tune is open and playing
    bool startingTune_ = false;   // a tune is on its way through the changer
    bool skipping_ = false;       // moving on to another tune
    bool stopRequested_ = false;  // Stop, a failure or shut-down: no tune follows
    // The device's parameters, shared by the changer's tune and the preview.
    bool notify_ = false;
    int deviceId_ = 0;
    int heldDevice_ = 0;  // opened for the changer and not yet closed
    std::string currentTunePath_;
    std::string previewPath_;
    Lyrics lyrics_;  // of the tune opened for the changer
};

}  // namespace tumbly
