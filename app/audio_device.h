// The real music device and coin-sound player: one audio engine, its notifications
// brought onto the GUI thread.
#pragma once

#include <functional>
#include <memory>

#include "core/ports.h"

namespace tumbly {

class AudioDevice {
public:
    // onNotify runs on the GUI thread for every end of a tune played with notify.
    // Opening the audio output takes a while, so it happens on a thread of its own and
    // start-up goes on meanwhile; the first use of either port waits for it.
    explicit AudioDevice(std::function<void()> onNotify);
    ~AudioDevice();
    MediaDevice& device();
    SoundPlayer& sound();

private:
    struct Impl;
    struct Ports;
    std::unique_ptr<Ports> ports_;
};

}  // namespace tumbly
