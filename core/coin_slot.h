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
    // Idle: takes a coin. Falling: a frame every kFrameMs. Sounding: the frames are
    // shown and the coin's sound plays until its end is told.
    enum class Stage { Idle, Falling, Sounding };
    static constexpr int kFrameMs = 40;

    CoinSlot(Ui& ui, CoinSound& sound, Random& random, Blitter& blitter, const Pictures& pictures)
        : ui_(ui), sound_(sound), random_(random), blitter_(blitter), pictures_(pictures) {}

    // The pointer hides and the coin's first frame shows; frameTick() shows the rest,
    // one each, and the one after the last starts one of the coin sounds.
    void takeCoin();
    void frameTick();
    // The sound has ended: the slot is idle again. True when a coin was sounding.
    bool soundEnded();
    void showCoinCursor(bool coin) { ui_.setCoinCursor(coin); }

    Stage stage() const { return stage_; }
    bool busy() const { return stage_ != Stage::Idle; }

    static constexpr std::array<const char*, 11> kCoinSounds = {"SFX_COIN1", "SFX_COIN2",  "SFX_COIN3", "SFX_COIN4",
                                                                "SFX_COIN5", "SFX_COIN6",  "SFX_COIN7", "SFX_COIN8",
                                                                "SFX_COIN9", "SFX_COIN10", "SFX_COIN11"};

private:
    Ui& ui_;
    CoinSound& sound_;
    Random& random_;
    Blitter& blitter_;
    const Pictures& pictures_;
    Stage stage_ = Stage::Idle;
    std::size_t frame_ = 0;  // the frame on screen
};

}  // namespace tumbly
