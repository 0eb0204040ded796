// What the face's menu, the mouse wheel and the volume keys change in the sound, and the
// coin sounds' output. The program's audio device implements both; the window works
// without controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tumbly {

class SoundControls {
public:
    virtual ~SoundControls() = default;
    // 0 to 100 % of everything the jukebox plays.
    virtual void setVolume(int percent) = 0;
    // Another SoundFont from the next tune on; false with the reason, the old one kept.
    virtual bool useSoundFont(const std::string& path, std::string& why) = 0;
    // The SoundFont in use; empty when there is none.
    virtual std::string soundFontInUse() = 0;
    // What the menu shows: the SoundFont in use when that is known without waiting,
    // empty while the sound is still loading or a SoundFont is being read.
    virtual std::string soundFontInUseNow() { return soundFontInUse(); }
};

// Starts a complete RIFF WAVE image and returns at once. ended runs exactly once, on any
// thread, when the sound has stopped or could not start.
class SoundStarter {
public:
    virtual ~SoundStarter() = default;
    virtual void startSound(const std::vector<std::uint8_t>& wav, std::function<void()> ended) = 0;
};

}  // namespace tumbly
