// The coin slot: the coin's fall, frame by frame, its sound and the coin cursor.
#include "coin_slot.h"

#include "face.h"

namespace tumbly {

void CoinSlot::takeCoin() {
    if (busy()) return;
    ui_.hidePointer();
    stage_ = Stage::Falling;
    frame_ = 0;
    blitter_.draw(CoinDc(), pictures_.coinFrames[frame_], 0, 0);
}

void CoinSlot::frameTick() {
    if (stage_ != Stage::Falling) return;
    // Each frame stays on screen for one tick, the last one too.
    if (++frame_ < pictures_.coinFrames.size()) {
        blitter_.draw(CoinDc(), pictures_.coinFrames[frame_], 0, 0);
        return;
    }
    stage_ = Stage::Sounding;
    const int n = random_.next() % 11;
    sound_.startCoinSound(ui_.loadSound(kCoinSounds[static_cast<std::size_t>(n)]));
}

bool CoinSlot::soundEnded() {
    if (stage_ != Stage::Sounding) return false;
    stage_ = Stage::Idle;
    return true;
}

}  // namespace tumbly
