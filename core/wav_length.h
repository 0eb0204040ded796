// How long a WAV sound held in memory lasts, read from its RIFF header.
#pragma once

#include <cstdint>
#include <string_view>

namespace tumbly {

// How long a RIFF WAVE image lasts, in microseconds, from its header (bounded by the
// bytes there are), or -1 when it cannot be told. For sounds held in memory (the coin's);
// tunes are measured by the audio module that plays them.
std::int64_t WavLengthMicros(std::string_view head, std::uint64_t fileSize);

}  // namespace tumbly
