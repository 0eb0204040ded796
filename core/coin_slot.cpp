#include "coin_slot.h"

#include "face.h"

namespace tumbly {

void CoinSlot::takeCoin() {
    ui_.hidePointer();
    const Dc dc = CoinDc();
    for (const Image& frame : pictures_.coinFrames) {
        blitter_.draw(dc, frame, 0, 0);
        ui_.holdCoinFrame();
    }
    const int n = random_.next() % 11;
    sound_.playToEnd(ui_.loadSound(kCoinSounds[static_cast<std::size_t>(n)]));
}

}  // namespace tumbly
