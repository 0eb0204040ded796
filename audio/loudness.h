// Measuring a tune's loudness (EBU R128) as the jukebox plays it: a MIDI tune rendered
// offline with the SoundFont and synth settings it plays with, its tail included; a WAV
// tune's samples as the mixer takes them.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "audio/levelling.h"

namespace tumbly::audio {

class Engine;

// A MIDI tune's loudness depends on the SoundFont; IsMidiKind(TuneKindOf(path)) tells.

class LoudnessMeter {
public:
    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // One thread at a time; it never touches a playing engine. soundFont: the one MIDI
    // tunes play with. False with the reason in words when the tune cannot be read or
    // played, or when cancel was set (checked every few thousand frames).
    bool measure(const std::string& path, const std::string& soundFont, const std::atomic<bool>& cancel,
                 TuneLoudness& out, std::string& why);
    // Frees the synth a MIDI measurement loaded; the next one loads it again.
    void release();

private:
    bool measureMidi(const std::string& path, const std::string& soundFont, const std::atomic<bool>& cancel,
                     TuneLoudness& out, std::string& why);
    bool measureWav(const std::string& path, const std::atomic<bool>& cancel, TuneLoudness& out, std::string& why);

    std::unique_ptr<Engine> engine_;
    std::string engineFont_;
};

}  // namespace tumbly::audio
