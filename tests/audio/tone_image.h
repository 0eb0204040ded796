// A RIFF WAVE image of a loud 880 Hz sine tone, 8-bit unsigned mono at 22050 Hz: a coin
// sound made on the spot for the audio tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace tumbly::audio {

inline void AppendLe32(std::vector<std::uint8_t>& w, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::vector<std::uint8_t> ToneImage(double seconds) {
    const int rate = 22050;
    const auto n = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::uint8_t> w = {'R', 'I', 'F', 'F'};
    AppendLe32(w, 36 + n);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AppendLe32(w, 16);
    w.insert(w.end(), {1, 0, 1, 0});
    AppendLe32(w, rate);
    AppendLe32(w, rate);
    w.insert(w.end(), {1, 0, 8, 0, 'd', 'a', 't', 'a'});
    AppendLe32(w, n);
    for (std::uint32_t i = 0; i < n; ++i)
        w.push_back(static_cast<std::uint8_t>(128 + 100 * std::sin(2 * M_PI * 880 * i / rate)));
    return w;
}

}  // namespace tumbly::audio
