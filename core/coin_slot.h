// The coin slot: the coin falling into it, the coin's sound, and the coin cursor that
// says the slot takes a coin.
#pragma once

#include <array>

#include "blit.h"
#include "pictures.h"
#include "ports.h"

namespace tumbly {

class CoinSlot {
public:
    CoinSlot(Ui& ui, SoundPlayer& sound, Random& random, Blitter& blitter, const Pictures& pictures)
        : ui_(ui), sound_(sound), random_(random), blitter_(blitter), pictures_(pictures) {}

    // The coin drops frame by frame with the pointer hidden, then one of the coin sounds
    // plays to its end.
    void takeCoin();
    void showCoinCursor(bool coin) { ui_.setCoinCursor(coin); }

    static constexpr std::array<const char*, 11> kCoinSounds = {"SFX_COIN1", "SFX_COIN2",  "SFX_COIN3", "SFX_COIN4",
                                                                "SFX_COIN5", "SFX_COIN6",  "SFX_COIN7", "SFX_COIN8",
                                                                "SFX_COIN9", "SFX_COIN10", "SFX_COIN11"};

private:
    Ui& ui_;
    SoundPlayer& sound_;
    Random& random_;
    Blitter& blitter_;
    const Pictures& pictures_;
};

}  // namespace tumbly
