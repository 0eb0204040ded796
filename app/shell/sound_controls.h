// What the face's menu, the mouse wheel and the volume keys change in the sound. The
// program's audio device implements it; the window works without one.
#pragma once

#include <string>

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
};

}  // namespace tumbly
