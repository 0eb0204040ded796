// The jukebox's picture set, loaded once when the window is created.
#pragma once

#include <array>

#include "image.h"

namespace tumbly {

class Ui;

struct Pictures {
    Image face;
    std::array<Image, 5> spinFrames;  // the record turning on the turntable
    Image stopPressed, exitPressed, skipPressed;
    std::array<Image, 6> coinFrames;
    std::array<Image, 8> armFrames;     // raised (0) to lowered (7)
    std::array<Image, 8> recordFrames;  // on the turntable (0) to down in the machine (7)
    std::array<Image, 5> bounceFrames;
    std::array<Image, 4> speakerFrames;
    std::array<Image, 4> leftFootFrames;
    std::array<Image, 4> rightFootFrames;
    Image spider;
    std::array<Image, 16> manFrames;
    std::array<Image, 4> noteFrames;
    std::array<Image, 12> whaleFrames;
    std::array<Image, 5> wormFrames;

    void load(Ui& ui);
    void loadWorms(Ui& ui, bool facingRight);
};

}  // namespace tumbly
