// How loud a tune is played: one target for every tune, from its measured loudness.
// Header only: the program decides the gain, the module measures and applies it.
#pragma once

#include <algorithm>
#include <cmath>

namespace tumbly::audio {

// EBU R128's own reference, and where FluidSynth's gain puts the fifteen default tunes
// (-21 to -26 LUFS), so that they change little.
inline constexpr double kTargetLufs = -23.0;
// A near-silent file is not raised into hiss.
inline constexpr double kMostBoostDb = 12.0;
// Beyond this a measurement is taken for a mistake rather than a tune to quieten.
inline constexpr double kMostCutDb = 30.0;

// A tune's loudness as the mixer plays it at unity gain and full volume.
struct TuneLoudness {
    double integratedLufs = -HUGE_VAL;  // EBU R128 integrated; -inf when it never sounds
    double peak = 0.0;                  // the highest sample, full scale 1
};

// The gain that brings the tune to the target, in dB: never more than the cap, and
// never so much that its highest sample goes over full scale (the limiter would then
// work through the whole tune). A tune that never sounds stays as it is.
inline double LevellingGainDb(const TuneLoudness& loudness) {
    if (!std::isfinite(loudness.integratedLufs)) return 0.0;
    double gain = std::clamp(kTargetLufs - loudness.integratedLufs, -kMostCutDb, kMostBoostDb);
    if (gain > 0.0 && loudness.peak > 0.0) gain = std::min(gain, std::max(0.0, -20.0 * std::log10(loudness.peak)));
    return gain;
}

inline float GainFromDb(double db) {
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

}  // namespace tumbly::audio
