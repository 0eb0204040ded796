// The RMID unwrapper and the Standard MIDI File reader behind it, in memory: whatever
// the bytes, the unwrapped part lies inside them and a song that parses is playable
// as it stands (ordered events, all before its end, SysEx inside its buffer).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "audio/mixer.h"
#include "audio/smf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tumbly::audio;
    const std::span<const std::uint8_t> bytes(data, size);
    const std::span<const std::uint8_t> inner = unwrapRmid(bytes);
    if (!inner.empty() && (inner.data() < data || inner.data() + inner.size() > data + size)) std::abort();
    const bool riff = size >= 12 && std::string(reinterpret_cast<const char*>(data), 4) == "RIFF" &&
                      std::string(reinterpret_cast<const char*>(data) + 8, 4) == "RMID";
    if (!riff && (inner.data() != data || inner.size() != size)) std::abort();

    MidiSong song;
    std::string error;
    if (!parseSmf(inner, kSampleRate, song, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (song.endFrame < 0 || song.endFrame > std::int64_t{12} * 3600 * kSampleRate + 1) std::abort();
    std::int64_t last = 0;
    for (const MidiEvent& e : song.events) {
        if (e.frame < last || e.frame > song.endFrame) std::abort();
        last = e.frame;
        if (e.status < 0x80) std::abort();
        if (e.status == 0xF0) {
            const std::span<const std::uint8_t> body = song.sysex(e);
            if (body.data() < song.sysexBytes.data() ||
                body.data() + body.size() > song.sysexBytes.data() + song.sysexBytes.size())
                std::abort();
        } else if (e.data1 > 0x7F || e.data2 > 0x7F || e.data3 != 0) {
            std::abort();
        }
    }
    for (const PresetRequest& p : song.presets)
        if (p.bank < 0 || p.bank > 128 || p.program < 0 || p.program > 127) std::abort();
    return 0;
}
