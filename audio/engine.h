// One audio output for everything the jukebox plays: a MIDI tune through FluidSynth
// and any number of WAV streams, mixed in one callback. The same mixing code runs
// behind an SDL2 device or, for tests and benchmarks, offline through render().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio/sf2_subset.h"
#include "audio/smf.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace tumbly::audio {

inline constexpr int kSampleRate = 44100;
inline constexpr int kMaxBlock = 1024;  // frames mixed in one go
// Frames the output asks for at a time (93 ms). Each callback finds the synth's state
// gone from the cache after the pause before it: fewer, larger ones use less CPU and wake
// the core less often (1024 cost 10 % more CPU while playing, 2048 5 %). A sound starts
// at most that much after it is asked for, as in players that buffer far more.
inline constexpr int kOutputFrames = 4096;
// A volume change is spread so that going from full to silent takes this many frames
// (20 ms): no click, no zipper noise from a wheel turned quickly.
inline constexpr int kVolumeRampFrames = kSampleRate / 50;

// The SoundFonts to try, first found wins: TUMBLY_SOUNDFONT, then the user's choice
// (empty: none), then Debian's default GM ones. A named file that does not exist is
// told on stderr, not passed over in silence.
std::vector<std::string> SoundFontCandidates(const std::string& chosen = {});

class WavStream;

class Engine {
public:
    enum class Mode { Device, Offline };
    // Whole loads every preset's tables, as FluidSynth does by itself; for comparison.
    enum class FontLoading { PresetsInUse, Whole };
    // Device opens the SDL output at once; when that fails, the engine says why on
    // stderr once and every later play is refused. Offline has no device at all and
    // only sounds through render().
    explicit Engine(Mode mode);
    // As above, looking for the SoundFont in the given files, first found wins.
    Engine(Mode mode, std::vector<std::string> soundFonts, FontLoading loading = FontLoading::PresetsInUse);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Whether sounds can be played now. In device mode the output is opened again when
    // it was lost (the sound server went away); stderr hears of a failure once.
    bool available();
    Mode mode() const { return mode_; }
    // Device mode: whether the output stream is open. It is closed after a moment of
    // silence and opened again by the next play (except SDL's disk driver, whose file
    // would start afresh).
    bool outputOpen() const { return deviceOpen_.load(); }

    // Offline mode: mixes the next frames of interleaved stereo signed 16-bit.
    void render(std::int16_t* out, int frames);

    // Waits for the background SoundFont load; false when there is none. The first
    // failure tells stderr what was looked for.
    bool waitForSoundFont();
    std::string soundFontPath() const;
    // Another SoundFont for MIDI tunes, from the next tune opened on; loaded the same
    // way as the first. False, with the reason, when FluidSynth cannot load it: the one
    // in use stays.
    bool useSoundFont(const std::string& path, std::string& why);

    // 0 to 100 % of everything mixed: tunes, previews, coin sounds. Changes are ramped.
    void setVolume(int percent);
    int volume() const { return volumePercent_.load(std::memory_order_relaxed); }
    // Why MIDI tunes cannot play, in words for the user, once waitForSoundFont failed.
    std::string soundFontError() const;

    // Keeps the samples of a tune's presets in memory while it is open, so that the
    // audio callback never reads the SoundFont file. What is held goes back to
    // releasePresets.
    struct HeldPresets {
        int base = -1;                          // the SoundFont the pins are in
        int font = -1;                          // a view of the SoundFont listing this tune's presets, or -1
        std::vector<std::pair<int, int>> pins;  // presets pinned in the whole SoundFont
    };
    HeldPresets holdPresets(const MidiSong& song);
    void releasePresets(const HeldPresets& held);

    // Called once on a service thread when a source stops sounding on its own: at
    // its end, or cut short by another tune. Never after stop(token).
    using EndHandler = std::function<void()>;
    // 0 when refused. The source is kept alive until the callback is done with it.
    std::uint64_t playMidi(std::shared_ptr<const MidiSong> song, EndHandler onEnd);
    std::uint64_t playWav(std::shared_ptr<WavStream> stream, EndHandler onEnd);
    // Fades the source out quickly; its end handler will not be called.
    void stop(std::uint64_t token);

private:
    struct Command {
        enum Type : std::uint8_t { PlayMidi, PlayWav, Stop } type;
        std::uint64_t token;
        const void* source;
    };
    struct Event {
        enum Type : std::uint8_t { Ended, Released } type;
        std::uint64_t token;
    };
    template <typename T, std::size_t N>
    struct Ring {  // one producer, one consumer
        T items[N];
        std::atomic<std::size_t> head{0}, tail{0};
        bool push(const T& v) {
            const std::size_t h = head.load(std::memory_order_relaxed);
            if (h - tail.load(std::memory_order_acquire) == N) return false;
            items[h % N] = v;
            head.store(h + 1, std::memory_order_release);
            return true;
        }
        bool pop(T& v) {
            const std::size_t t = tail.load(std::memory_order_relaxed);
            if (t == head.load(std::memory_order_acquire)) return false;
            v = items[t % N];
            tail.store(t + 1, std::memory_order_release);
            return true;
        }
    };
    struct InFlight {
        std::shared_ptr<const MidiSong> song;
        std::shared_ptr<WavStream> wav;
        EndHandler onEnd;
    };
    struct MidiVoice {
        enum State { Off, Playing, Tail, Fading } state = Off;
        const MidiSong* song = nullptr;
        std::uint64_t token = 0;
        std::size_t next = 0;
        std::int64_t pos = 0;
        std::int64_t tailPos = 0;
        int fadeLeft = 0, fadeTotal = 1;
        const MidiSong* pendingSong = nullptr;
        std::uint64_t pendingToken = 0;
        bool synthDirty = false;
    };
    struct WavVoice {
        WavStream* stream = nullptr;
        std::uint64_t token = 0;
        bool fading = false;
        int fadeLeft = 0;
    };
    static constexpr int kWavVoices = 16;

    friend void sdlAudioCallback(void*, std::uint8_t*, int);
    void mixS16(std::int16_t* out, int frames);  // the audio callback's work
    bool mixBlock(float* acc, int frames);       // false: silence
    void drainCommands();
    void renderMidi(float* acc, int frames);
    void renderSynth(float* acc, int frames, float gainFrom, float gainTo);
    void dispatch(const MidiEvent& e);
    void startMidi(const MidiSong* song, std::uint64_t token);
    void finishMidi();
    void emit(Event::Type type, std::uint64_t token);
    void wakeService();
    void wakeFromCallback();

    bool sendCommand(const Command& c);
    bool playCommand(const Command& c);  // opens the output first in device mode
    void service();                      // fills streams, runs end handlers, frees what the callback let go
    void serviceLoop();
    void loadSoundFont();
    bool openOutput();  // the next four with deviceMutex_ held
    void closeOutput();
    bool soundsPending() const;  // output closed: anything left to mix
    void endEverySound();        // output closed: every source ends at once
    void watchOutput();          // service thread: closes the idle output, reopens a lost one
    // Loads a SoundFont with only what a reset selects in memory (through a view when
    // the file allows). The synth's id, or -1.
    int loadBaseFont(const std::string& path, std::shared_ptr<SoundFontIndex>& index);
    void applyVolume(float* acc, int frames);
    void lockSynth();
    void unlockSynth();
    void unpinUnused();

    Mode mode_;
    bool available_ = false;

    // Device mode: the SDL output, open only while there is something to mix.
    std::mutex deviceMutex_;
    std::uint32_t sdlDevice_ = 0;
    bool sdlStarted_ = false;
    bool outputWorks_ = false;  // the last attempt to open it succeeded
    bool outputComplained_ = false;
    bool closeWhenIdle_ = true;  // set before the callback runs
    std::atomic<bool> deviceOpen_{false};
    std::atomic<bool> idleAsked_{false};  // the callback has mixed only silence a while
    int silentFrames_ = 0;                // the callback's count towards that

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    // 0 free, 1 the audio callback, 2 a control thread. The callback never waits:
    // when a control thread holds the synth it skips the MIDI part of that block.
    std::atomic<int> synthOwner_{0};

    // SoundFont, loaded in the background.
    enum class FontState { Loading, Loaded, Missing, Failed };
    mutable std::mutex fontMutex_;
    std::condition_variable fontReady_;
    FontState fontState_ = FontState::Loading;
    std::string fontPath_;
    std::vector<std::string> fontCandidates_;
    int fontId_ = -1;
    FontLoading fontLoading_;
    // Set when the SoundFont is read through views of the presets in use: each open
    // tune then has a view of its own, and fontId_ holds only what a reset selects.
    // Shared: a tune's presets may still be being resolved through it while another
    // SoundFont replaces it.
    std::shared_ptr<SoundFontIndex> fontIndex_;
    bool fontComplained_ = false;
    std::thread fontLoader_;

    // Presets pinned for open tunes; unpinned only once the synth has let go of them.
    std::mutex presetMutex_;
    // Keyed by SoundFont id and preset.
    using PinKey = std::pair<int, PresetKey>;
    std::map<PinKey, int> pins_;
    std::vector<PinKey> unpinLater_;
    std::vector<int> unloadLater_;
    // SoundFonts replaced by another, unloaded once idle and no open tune pins them.
    std::vector<int> retiredFonts_;
    std::atomic<bool> midiIdle_{true};

    // Control side.
    std::mutex controlMutex_;  // serialises command producers and guards inFlight_
    std::unordered_map<std::uint64_t, InFlight> inFlight_;
    std::uint64_t nextToken_ = 1;
    Ring<Command, 256> commands_;

    // Audio side, touched only by the callback.
    Ring<Event, 4096> events_;
    MidiVoice midi_;
    WavVoice wavs_[kWavVoices];
    std::vector<float> acc_, synthL_, synthR_, wavBuf_;
    bool wantWake_ = false;
    float gainNow_ = -1.0f;  // the volume's gain reached; below 0 after silence

    std::atomic<int> volumePercent_{100};
    std::atomic<float> gainTarget_{1.0f};

    // Service thread (device mode); offline, render() runs service() itself.
    std::mutex serviceMutex_;
    std::atomic<std::uint32_t> serviceSeq_{0};
    std::mutex wakeMutex_;
    std::condition_variable wakeUp_;
    std::atomic<bool> quitting_{false};
    std::thread serviceThread_;
};

}  // namespace tumbly::audio
