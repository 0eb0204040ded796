// How long a WAV sound held in memory lasts, from its RIFF header.
#include "wav_length.h"

#include <algorithm>
#include <cstddef>

namespace tumbly {

namespace {

std::uint32_t Le32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The body of the first RIFF chunk named id after the form type, or nothing.
std::string_view RiffChunk(std::string_view riff, std::string_view id, std::size_t* offset = nullptr) {
    std::size_t at = 12;
    while (at + 8 <= riff.size()) {
        const std::uint32_t size = Le32(riff, at + 4);
        if (riff.substr(at, 4) == id) {
            if (offset) *offset = at + 8;
            return riff.substr(at + 8, size);
        }
        at += 8 + std::size_t{size} + (size & 1);
    }
    return {};
}

}  // namespace

std::int64_t WavLengthMicros(std::string_view head, std::uint64_t fileSize) {
    if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return -1;
    const std::string_view fmt = RiffChunk(head, "fmt ");
    std::size_t dataAt = 0;
    RiffChunk(head, "data", &dataAt);
    if (fmt.size() < 16 || dataAt == 0) return -1;
    const std::uint32_t byteRate = Le32(fmt, 8);
    if (byteRate == 0) return -1;
    // A header may claim more than the file holds.
    std::uint64_t bytes = Le32(head, dataAt - 4);
    if (fileSize >= dataAt) bytes = std::min<std::uint64_t>(bytes, fileSize - dataAt);
    return static_cast<std::int64_t>(static_cast<double>(bytes) * 1e6 / byteRate);
}

}  // namespace tumbly
