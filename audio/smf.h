// Standard MIDI File reading: bytes in, a list of timed synth events out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tumbly::audio {

// Far above any real tune (those are rarely past 1 MiB, with a few dozen tracks and at
// most a few hundred thousand events), and low enough that the largest file we take
// opens in a blink (tests/bench/bench_open.cpp).
inline constexpr std::size_t kLargestMidiFile = 8u << 20;
inline constexpr std::size_t kMostMidiTracks = 4096;
inline constexpr std::size_t kMostMidiEvents = 2'000'000;

// One message for the synth, at its sample frame from the start of the tune: eight
// bytes, as a file of dense events holds about one for every three bytes. A SysEx
// (status 0xF0) keeps the number of its message in MidiSong::sysex in the data bytes.
struct MidiEvent {
    std::uint32_t frame = 0;  // twelve hours at 44100 Hz fit
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t data3 = 0;  // SysEx only: the top byte of its number
};

// A preset that a program change of the tune asks for, before the SoundFont's
// fallbacks are applied.
struct PresetRequest {
    int bank = 0;
    int program = 0;
    bool drum = false;
    friend bool operator==(const PresetRequest&, const PresetRequest&) = default;
};

// A text (FF 01) or lyric (FF 05) meta event, as the file holds its bytes.
struct MidiText {
    std::uint32_t frame = 0;
    std::uint8_t type = 0;
    std::uint32_t track = 0;  // the track's place among the file's tracks
    std::string bytes;
};

struct MidiSong {
    std::vector<MidiEvent> events;  // in playing order
    // SysEx messages without their leading F0 and trailing F7, one after another.
    std::vector<std::uint8_t> sysexBytes;
    std::vector<std::uint32_t> sysexEnds;  // where each message ends in sysexBytes
    std::int64_t endFrame = 0;             // the tune's own last event, End-of-Track included
    std::vector<PresetRequest> presets;
    std::vector<MidiText> texts;  // in playing order; the words of a karaoke tune

    // The body of a SysEx event.
    std::span<const std::uint8_t> sysex(const MidiEvent& e) const {
        const std::uint32_t n = e.data1 | (e.data2 << 8) | (std::uint32_t{e.data3} << 16);
        const std::uint32_t from = n == 0 ? 0 : sysexEnds[n - 1];
        return {sysexBytes.data() + from, sysexEnds[n] - from};
    }
};

// Unwraps a RIFF RMID file to the SMF inside its 'data' chunk; other bytes come back
// unchanged. Returns an empty span for an RMID without a data chunk.
std::span<const std::uint8_t> unwrapRmid(std::span<const std::uint8_t> bytes);

// Reads an SMF (format 0, 1 or 2) leniently: unknown chunks are skipped, running
// status survives meta and SysEx events, a truncated track keeps what was read.
// Returns false with a reason in plain words when nothing playable is there, or when
// the tune is beyond what we play (more tracks or events than above, over twelve
// hours).
bool parseSmf(std::span<const std::uint8_t> bytes, int sampleRate, MidiSong& song, std::string& error);

}  // namespace tumbly::audio
