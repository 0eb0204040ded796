// The audio engine's mixer: tunes rendered ahead by the synth, WAV streams (previews
// and coin sounds), fades, volume and a limiter, mixed late, in the output's callback.
// The same mixing runs behind the SDL output or, for tests and benchmarks, offline
// through render().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio/output_device.h"
#include "audio/rings.h"
#include "audio/smf.h"
#include "audio/synth.h"

namespace tumbly::audio {

inline constexpr int kMaxBlock = 1024;  // frames mixed in one go
// A volume change is spread so that going from full to silent takes this many frames
// (20 ms): no click, no zipper noise from a wheel turned quickly.
inline constexpr int kVolumeRampFrames = kSampleRate / 50;
// WAV tunes and coin sounds are mixed at this gain, MIDI at the synth's own.
inline constexpr float kWavGain = 0.7f;

// The SoundFonts to try, first found wins: TUMBLY_SOUNDFONT, then the user's choice
// (empty: none), then Debian's default GM ones. A named file that does not exist, or
// is a folder or a pipe, is told on stderr, not passed over in silence.
std::vector<std::string> SoundFontCandidates(const std::string& chosen = {});

class WavStream;

class Engine {
public:
    enum class Mode { Device, Offline };
    // Device opens the SDL output at once; when that fails, the engine says why on
    // stderr once and plays are refused until an output opens. Offline has no device
    // at all and only sounds through render().
    explicit Engine(Mode mode);
    // As above, looking for the SoundFont in the given files, first that loads wins.
    Engine(Mode mode, std::vector<std::string> soundFonts);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Whether sounds can be played now; tries the output again when it had failed, and
    // waits for that try (a few seconds at most).
    bool available();
    // available() without waiting: the last try's answer, a new try asked for when it
    // was no. What the players ask.
    bool usableSoon();
    Mode mode() const { return mode_; }
    // Device mode: whether the output stream is open. It is closed after a moment of
    // silence and opened again by the next play (except SDL's disk driver, whose file
    // would start afresh).
    bool outputOpen() const { return output_ && output_->isOpen(); }

    // Offline mode: mixes the next frames of interleaved stereo signed 16-bit.
    void render(std::int16_t* out, int frames);

    bool waitForSoundFont() { return synth_.waitForSoundFont(); }
    std::string soundFontPath() const { return synth_.soundFontPath(); }
    std::string soundFontPathIfFree() const { return synth_.soundFontPathIfFree(); }
    // Another SoundFont for MIDI tunes, from the next tune on. False, with the reason,
    // when it cannot be loaded: the one in use stays.
    bool useSoundFont(const std::string& path, std::string& why) { return synth_.useSoundFont(path, why); }
    std::string soundFontError() const { return synth_.soundFontError(); }

    // 0 to 100 % of everything mixed: tunes, previews, coin sounds. Changes are ramped.
    void setVolume(int percent);
    int volume() const { return volumePercent_.load(std::memory_order_relaxed); }

    // Keeps the samples of a tune's presets in memory while it is open.
    int holdPresets(const MidiSong& song) { return synth_.holdPresets(song); }
    void releasePresets(int handle) { synth_.releasePresets(handle); }

    // Called once on the service thread when a source stops sounding on its own: at
    // its end, or cut short by another tune, with heard true; with heard false when no
    // output could be had for it. Never after stop(token).
    using EndHandler = std::function<void(bool heard)>;
    // 0 when refused; returns at once, the output opening on the device thread while
    // the tune is rendered ahead. The source is kept alive until the engine is done
    // with it. gain scales this play from its first sample to its last (the tune's
    // levelling).
    std::uint64_t playMidi(std::shared_ptr<const MidiSong> song, EndHandler onEnd, float gain = 1.0f);
    std::uint64_t playWav(std::shared_ptr<WavStream> stream, EndHandler onEnd, float gain = 1.0f);
    // Fades the source out quickly; its end handler will not be called.
    void stop(std::uint64_t token);

    // How far into the tune of this play the listener has heard, in frames; -1 when
    // that play is not sounding.
    std::int64_t heardFrames(std::uint64_t token) const;
    // Frames of a playing tune the mixer had to leave silent because the synth had
    // not rendered them in time (a hole a listener hears).
    std::int64_t missingFrames() const { return missing_.load(std::memory_order_relaxed); }
    // Device mode: frames mixed while no output took them (it was lost).
    std::int64_t unheardFrames() const { return output_ ? output_->unheardFrames() : 0; }

private:
    struct Command {
        enum Type : std::uint8_t { PlayMidi, PlayWav, Stop } type;
        std::uint64_t token;
        WavStream* wav;
        float gain = 1.0f;
    };
    struct Event {
        // Refused: ended unheard, for want of an output. Abandoned: a tune ended by
        // endAll(), which the renderer is to stop.
        enum Type : std::uint8_t { Ended, Refused, Released, Abandoned } type;
        std::uint64_t token;
    };
    struct InFlight {
        std::shared_ptr<const MidiSong> song;
        std::shared_ptr<WavStream> wav;
        EndHandler onEnd;
        int holders = 1;  // the mixer, and for a tune the renderer too
    };
    struct Music {
        std::uint64_t want = 0;     // the latest play asked for, 0 once stopped
        std::uint64_t current = 0;  // the play whose blocks are mixed
        std::uint64_t newest = 0;   // the latest play heard of, stopped or not
        bool fading = false;
        bool endTold = false;
        int fadeLeft = 0;
        int offset = 0;         // frames of the front block already mixed
        float wantGain = 1.0f;  // the levelling of the play asked for
        float gain = 1.0f;      // and of the play mixed
    };
    struct WavVoice {
        WavStream* stream = nullptr;
        std::uint64_t token = 0;
        bool fading = false;
        int fadeLeft = 0;
        float gain = kWavGain;
    };
    static constexpr int kWavVoices = 16;
    // The limiter looks this far ahead, in chunks of which it reads the peaks.
    static constexpr int kLimiterChunk = 32;
    static constexpr int kLimiterDelay = 2 * kLimiterChunk;

    std::uint64_t send(Command c, std::shared_ptr<const MidiSong> song, std::shared_ptr<WavStream> wav,
                       EndHandler onEnd);
    void service();
    void serviceLoop();
    void wakeService() { serviceWake_.release(); }

    // The callback's (or the clock's, or render()'s) alone.
    void mixS16(std::int16_t* out, int frames);
    void drainCommands();
    bool mixMusic(float* acc, int frames);
    void popMusic();                   // the front block, mixed or not
    bool wantReady(int frames) const;  // the tune asked for can fill this many frames
    bool mixWavs(float* acc, int frames);
    void applyVolume(float* acc, int frames);
    void limit(const float* acc, std::int16_t* out, int frames);
    void emit(Event::Type type, std::uint64_t token);
    bool soundsPending() const;
    void endAll(bool heard);  // the output is gone for good, or could not be had

    Mode mode_;
    Synth synth_;
    std::unique_ptr<OutputDevice> output_;

    // Control side, guarded by controlMutex_.
    std::mutex controlMutex_;
    std::unordered_map<std::uint64_t, InFlight> inFlight_;
    std::uint64_t nextToken_ = 1;
    Ring<Command, 256> commands_;

    // Mixing side.
    Ring<Event, 4096> events_;
    Music music_;
    WavVoice wavs_[kWavVoices];
    std::vector<float> acc_, wavBuf_;
    bool wakeService_ = false;
    bool wakeSynth_ = false;
    float gainNow_ = -1.0f;  // the volume's gain reached; below 0 after silence
    int silentFrames_ = 0;
    int periodLeft_ = 0;   // frames of this call to mixS16 not yet mixed
    int limiterLeft_ = 0;  // frames still in the limiter's delay line
    float limiterIn_[kLimiterDelay * 2 * 2] = {};
    float chunkGain_[4] = {1, 1, 1, 1};  // the gain each chunk's peak allows
    float limiterGain_ = 1.0f;
    std::int64_t limiterFrames_ = 0;
    std::atomic<std::uint64_t> heardToken_{0};
    std::atomic<std::int64_t> heardFrames_{0};
    std::atomic<std::int64_t> missing_{0};

    std::atomic<int> volumePercent_{100};
    std::atomic<float> gainTarget_{1.0f};

    // Service thread (device mode); offline, render() runs service() itself.
    std::counting_semaphore<> serviceWake_{0};
    std::atomic<bool> quitting_{false};
    std::thread serviceThread_;
};

}  // namespace tumbly::audio
