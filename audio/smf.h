// Standard MIDI File reading: bytes in, a list of timed synth events out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tumbly::audio {

// One message for the synth, at its sample frame from the start of the tune.
// Channel messages carry status and data bytes; a SysEx (status 0xF0) points into
// MidiSong::sysex, without its leading F0 and trailing F7.
struct MidiEvent {
    std::int64_t frame = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t sysexOffset = 0;
    std::uint32_t sysexLength = 0;
};

// A preset that a program change of the tune asks for, before the SoundFont's
// fallbacks are applied.
struct PresetRequest {
    int bank = 0;
    int program = 0;
    bool drum = false;
    friend bool operator==(const PresetRequest&, const PresetRequest&) = default;
};

struct MidiSong {
    std::vector<MidiEvent> events;  // in playing order
    std::vector<std::uint8_t> sysex;
    std::int64_t endFrame = 0;      // the tune's own last event, End-of-Track included
    std::vector<PresetRequest> presets;
};

// Unwraps a RIFF RMID file to the SMF inside its 'data' chunk; other bytes come back
// unchanged. Returns an empty span for an RMID without a data chunk.
std::span<const std::uint8_t> unwrapRmid(std::span<const std::uint8_t> bytes);

// Reads an SMF (format 0, 1 or 2) leniently: unknown chunks are skipped, running
// status survives meta and SysEx events, a truncated track keeps what was read.
// Returns false with a reason when nothing playable is there.
bool parseSmf(std::span<const std::uint8_t> bytes, int sampleRate, MidiSong& song,
              std::string& error);

}  // namespace tumbly::audio
