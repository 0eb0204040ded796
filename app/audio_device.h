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
    explicit AudioDevice(std::function<void()> onNotify);
    ~AudioDevice();
    MediaDevice& device();
    SoundPlayer& sound();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tumbly
