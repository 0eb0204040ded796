// The audio side as a module the program loads once its window is up. FluidSynth, SDL2
// and libsndfile bring some forty shared libraries; loading them with the binary made
// the window appear twice as late.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/levelling.h"
#include "core/ports.h"

namespace tumbly::audio {

// Runs a function later on the GUI thread (the app queues it with
// QMetaObject::invokeMethod); never runs it inside the call.
using Poster = std::function<void(std::function<void()>)>;

// What became of a play, as the module posts it to the GUI thread.
struct PlayNews {
    enum class End { Ended, NoOutput };
    std::uint64_t serial = 0;  // as given to Output::play
    bool notify = false;       // as given to Output::play
    End end = End::Ended;
};

// The music device and coin-sound player over one audio output.
class Output {
public:
    virtual ~Output() = default;
    virtual MediaDevice& device() = 0;
    // device().play whose news carries serial; returns at once.
    virtual bool play(int id, bool notify, std::uint64_t serial) = 0;
    virtual SoundPlayer& sound() = 0;
    // A coin sound without waiting; ended runs exactly once, on any thread, when it has
    // stopped or could not start (also when no output could be had for it, later).
    virtual void startSound(const std::vector<std::uint8_t>& wav, std::function<void()> ended) = 0;
    // 0 to 100 % of everything played.
    virtual void setVolume(int percent) = 0;
    // Another SoundFont from the next tune on; false with the reason, the old one kept.
    virtual bool useSoundFont(const std::string& path, std::string& why) = 0;
    // The SoundFont in use (waits for the first load); empty when there is none.
    virtual std::string soundFontInUse() = 0;
    // Without waiting: empty while a SoundFont is being read.
    virtual std::string soundFontInUseNow() = 0;

    // A tune's loudness as it would play now (a MIDI tune with the SoundFont in use,
    // named in soundFont; empty for WAV). For one thread at a time that is neither the
    // GUI's nor the audio's: a MIDI tune is rendered offline, apart from what plays,
    // some 40 to 170 times faster than it plays. False with the reason, or when cancel
    // is set.
    virtual bool measureLoudness(const std::string& path, const std::atomic<bool>& cancel, TuneLoudness& out,
                                 std::string& soundFont, std::string& why) = 0;
    // Frees the synth measuring keeps loaded, until the next measurement.
    virtual void restMeter() = 0;
    // The gain of the open tune's next plays, in dB; 0 plays it as it is.
    virtual void setTuneGain(int id, double gainDb) = 0;
};

struct OutputHooks {
    Poster post;
    // Posted once for every play with notify, and for a play without notify that no
    // output could be had for (see EngineMediaDevice).
    std::function<void(const PlayNews&)> onNews;
    std::string soundFont;  // the user's choice, empty: the default
    int volume = 100;
};

// Raised with every change to what crosses the boundary (the classes above, the hooks,
// core/ports.h): a program and a module built apart must not meet with different
// ideas of those types. The program asks the module for its number before anything
// else and refuses one that differs.
inline constexpr int kModuleInterfaceVersion = 5;
using InterfaceVersionFn = int (*)();
inline constexpr const char* kInterfaceVersionSymbol = "tumbly_audio_interface_version";

// The module's other entry point, looked up by name after dlopen. Opens the output (and
// starts loading the SoundFont); never returns null.
using OpenOutputFn = Output* (*)(const OutputHooks&);
inline constexpr const char* kOpenOutputSymbol = "tumbly_audio_open_output";
inline constexpr const char* kModuleFileName = "tumbly-audio.so";

}  // namespace tumbly::audio
