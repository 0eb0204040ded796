// Music control: the next tune, its open and start at the changer's cues, Stop and Skip.
#include "music_control.h"

namespace tumbly {

void MusicControl::reset() {
    stopRequested_ = false;
    skipping_ = false;
    startingTune_ = false;
}

MusicControl::State MusicControl::state() const {
    if (musicOpen_) return State::Playing;
    if (startingTune_) return State::Starting;
    return State::Idle;
}

void MusicControl::playNext() {
    auto& p = playlist_;
    const int count = p.rotationSize();
    if (count == 1) {
        p.playIndex = 0;
        cueTune(p.rotation()[0]);
        return;
    }
    if (count <= 0) return;
    if (shuffle_) {
        const int last = p.playIndex;
        do {
            p.playIndex = random_.next() % count;
        } while (p.playIndex == last);
    } else {
        ++p.playIndex;
        if (p.playIndex >= count) p.playIndex = 0;
    }
    cueTune(p.rotation()[static_cast<std::size_t>(p.playIndex)]);
}

void MusicControl::tuneEnded() {
    close();
    parts_.changer.setSpinning(false);
    if (playlist_.rotationSize() > 0 && !stopRequested_) {
        skipping_ = true;
        playNext();
    }
}

void MusicControl::cueTune(const std::string& path) {
    if (musicOpen_) close();
    musicOpen_ = false;
    currentTunePath_ = path;
    startingTune_ = true;
    parts_.changer.begin(Phase::RecordDown);
    parts_.coinSlot.showCoinCursor(false);
}

// The path as it is (the file system tells case apart), then the device's reason.
static std::string UnableTo(const std::string& what, const std::string& path, const std::string& why) {
    return what + "\n" + path + (why.empty() ? "" : "\n" + why);
}

static std::string UnableToStart(const std::string& path, const std::string& why) {
    return UnableTo("Unable to start playing tune:", path, why);
}

// Without any sound output no tune can play; the tune is not the reason.
static std::string WhyNotPlaying(const MediaDevice& device, const std::string& path) {
    if (!device.hasOutput())
        return "There is no sound output, so the jukebox cannot play.\n"
               "Start the desktop's sound service or connect speakers, then drop a coin again.";
    return UnableToStart(path, device.lastError());
}

void MusicControl::openTune() {
    notify_ = true;
    const int id = device_.open(currentTunePath_);
    lyrics_ = {};
    if (id != 0) {
        deviceId_ = id;
        heldDevice_ = id;
        lyrics_ = device_.lyrics(id);
        parts_.changer.begin(Phase::RecordUp);
        return;
    }
    parts_.changer.setSpinning(false);
    // The record stays down until the box is closed; the slot takes no coin meanwhile.
    ui_.messageBox(WhyNotPlaying(device_, currentTunePath_), MessageIcon::Exclamation, true, [this] {
        startingTune_ = false;
        parts_.changer.begin(Phase::RecordUp);
        fail();
    });
}

void MusicControl::startTune() {
    if (device_.play(deviceId_, notify_)) {
        parts_.face.invalidate(kTitleRect);
        musicOpen_ = true;
        parts_.changer.setSpinning(true);
        stopRequested_ = false;
        startingTune_ = false;
        return;
    }
    startFailed();
}

void MusicControl::tuneFailed() {
    if (!musicOpen_) return;
    musicOpen_ = false;
    parts_.face.invalidate(kTitleRect);
    startFailed();
}

void MusicControl::startFailed() {
    parts_.changer.setSpinning(false);
    const std::string text = WhyNotPlaying(device_, currentTunePath_);
    startingTune_ = false;
    // The record comes back up while the message is shown.
    parts_.changer.begin(Phase::RecordUp);
    ui_.messageBox(text, MessageIcon::Exclamation, true, [this] { fail(); });
}

// Both failures end as a Stop does, closing what was opened.
void MusicControl::fail() {
    musicOpen_ = true;
    skipping_ = false;
    stopRequested_ = true;
    close();
}

void MusicControl::close() {
    if (!musicOpen_) return;
    musicOpen_ = false;
    parts_.actors.eraseNote();
    device_.stop(deviceId_);
    if (device_.close(deviceId_) && deviceId_ == heldDevice_) heldDevice_ = 0;
    lyrics_ = {};
    parts_.changer.setSpinning(false);
    parts_.face.invalidate(kTitleRect);
    parts_.coinSlot.showCoinCursor(true);
    parts_.actors.stopDancing();
    parts_.changer.begin(Phase::ArmUp);
}

void MusicControl::stop() {
    skipping_ = false;
    stopRequested_ = true;
    close();
}

void MusicControl::skip() {
    skipping_ = true;
    close();
}

void MusicControl::shutDown() {
    stopRequested_ = true;
    close();
    // Between a successful open and the start of play the device is open while no
    // music is, so close() leaves it; close it too rather than leave it behind.
    if (heldDevice_ != 0) {
        device_.stop(heldDevice_);
        device_.close(heldDevice_);
        heldDevice_ = 0;
    }
}

void MusicControl::preview(const std::string& path) {
    notify_ = false;
    previewPath_ = path;
    const int id = device_.open(path);
    if (id != 0) deviceId_ = id;
    if (!device_.play(deviceId_, notify_))
        ui_.messageBox(UnableTo("Unable to play selected tune:", path, device_.lastError()), MessageIcon::Exclamation,
                       true);
}

void MusicControl::previewFailed() {
    ui_.messageBox(UnableTo("Unable to play selected tune:", previewPath_, device_.lastError()),
                   MessageIcon::Exclamation, true);
}

void MusicControl::stopPreview() {
    device_.stop(deviceId_);
    device_.close(deviceId_);
}

}  // namespace tumbly
