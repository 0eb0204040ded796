// FluidSynth and its SoundFonts: tunes rendered ahead of the output on a thread of their
// own, into a ring of blocks the mixer plays from.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// fluid_synth_t and the rest by their own declarations, without the whole API.
#include <fluidsynth/types.h>

#include "audio/rings.h"
#include "audio/smf.h"

namespace tumbly::audio {

inline constexpr int kSampleRate = 44100;
// FluidSynth's own default level; we once played 0.6, 9.5 dB above every other player.
inline constexpr double kSynthGain = 0.2;
// FluidSynth's default, and the floor: a dense tune gets more when it opens.
inline constexpr int kLeastPolyphony = 256;
inline constexpr int kMostPolyphony = 2048;

// A stretch of one tune, rendered.
struct MusicBlock {
    static constexpr int kFrames = 512;
    std::uint64_t token = 0;  // the play it belongs to
    std::int64_t pos = 0;     // its first frame, counted from the tune's start
    int frames = 0;
    bool ended = false;  // the tune's End of Track is this block's last frame
    bool last = false;   // nothing of the tune follows: its tail has died away
    float samples[kFrames * 2];
};
// Sixteen thousand frames (0.37 s): what a busy machine may hold the renderer back.
using MusicRing = SlotRing<MusicBlock, 32>;

using PresetKey = std::pair<int, int>;  // bank, program

// The voices a tune needs at most: its most notes at once, each with its release, four
// zones each (stereo pairs, layered in the busiest GM presets), between the floor and
// the ceiling. Voices cost memory only once a tune has asked for them.
int PolyphonyFor(const MidiSong& song);

class Synth {
public:
    // The SoundFonts to try in order; the first that loads is used.
    // onNews: the renderer has let something go (any thread may be told; it must not wait).
    Synth(std::vector<std::string> soundFonts, std::function<void()> onNews);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;
    bool made() const { return synth_ != nullptr; }

    // ---- SoundFonts; any thread but the renderer's and the callback.
    void startLoading();  // the first SoundFont, in the background
    bool waitForSoundFont();
    std::string soundFontPath() const;
    // soundFontPath() without waiting: empty while a SoundFont is being read.
    std::string soundFontPathIfFree() const;
    std::string soundFontError() const;
    bool useSoundFont(const std::string& path, std::string& why);
    // The samples of a tune's presets stay in memory from open to close, so that the
    // renderer never reads the SoundFont file.
    int holdPresets(const MidiSong& song);  // a handle for releasePresets
    // Never waits for a SoundFont being read: the release is then left to the lock's
    // next holder. Callers serialise these (the media device's lock).
    void releasePresets(int handle);

    // ---- Tunes; the caller serialises these (the mixer's control lock).
    bool play(std::uint64_t token, const MidiSong* song);
    bool stop(std::uint64_t token);

    // ---- Renderer.
    void startThread();            // device mode: renders ahead on its own thread
    void stopThread();             // before what it renders from goes
    void renderAhead(int frames);  // offline: renders on the caller's thread
    void wake();                   // any thread, the callback included: the ring has room
    MusicRing& music() { return music_; }
    const MusicRing& music() const { return music_; }
    void consumed(int frames) { consumedFrames_.fetch_add(frames, std::memory_order_release); }

    // ---- The service thread: what the renderer let go. Returns the plays it is done with.
    std::vector<std::uint64_t> collect();

private:
    struct TuneCommand {
        enum Type : std::uint8_t { Play, Stop } type;
        std::uint64_t token;
        const MidiSong* song;
    };
    struct FontCommand {
        enum Type : std::uint8_t { Add, Remove } type;
        fluid_sfont_t* font;
    };
    struct RendererNews {
        enum Type : std::uint8_t { Released, FontRemoved } type;
        std::uint64_t token;
        fluid_sfont_t* font;
    };
    struct Font {
        int id = -1;  // in the loader synth, and the same in the playing one
        fluid_sfont_t* sfont = nullptr;
        std::string path;
        std::map<PresetKey, int> pins;  // held presets and how many hold each
        bool retired = false;           // replaced; leaves once the playing synth let go
    };
    struct Held {
        std::set<PresetKey> keys;       // as asked, before the SoundFont's fallbacks
        std::vector<PresetKey> pinned;  // in the current font
        int fontId = -1;
    };
    struct PendingUnpin {
        int fontId;
        PresetKey key;
        std::uint64_t afterCommand;  // once the renderer has done this many tune commands
    };

    // fontMutex_ held.
    int loadFont(const std::string& path);  // loader id or -1
    void pin(Font& f, const PresetKey& key);
    std::vector<PresetKey> resolve(const Font& f, const std::set<PresetKey>& asked) const;
    void unpinDue();
    void takeReleases();
    void sendFont(const FontCommand& c);
    void flushFonts();

    // Renderer thread (or the offline caller).
    void rendererLoop();
    void step(int wantFrames, bool batch);
    void applyTuneCommand(const TuneCommand& c);
    void applyFontCommands();
    void renderBlock();
    void renderInto(float* out, int frames);
    void dispatch(const MidiEvent& e);
    void finishTune();
    std::int64_t buffered() const;

    // --- SoundFont side, guarded by fontMutex_ (never taken by the renderer).
    fluid_settings_t* loaderSettings_ = nullptr;
    fluid_synth_t* loader_ = nullptr;  // loads and pins; never plays
    mutable std::mutex fontMutex_;
    std::condition_variable fontReady_;
    enum class FontState { Loading, Loaded, Missing, Failed } fontState_ = FontState::Loading;
    std::vector<std::string> candidates_;
    std::string fontPath_;
    std::vector<Font> fonts_;  // back: the one in use
    std::map<int, Held> held_;
    int nextHeld_ = 1;
    std::vector<PendingUnpin> unpins_;
    std::atomic<bool> unpinsWaiting_{false};  // read without the lock
    // SoundFont commands the ring had no room for, oldest first: sent by the next
    // sender or the service thread, so that nobody waits for the renderer.
    std::vector<FontCommand> fontBacklog_;
    std::atomic<bool> backlogWaiting_{false};   // read without the lock
    Ring<int, 256> releases_;                   // handles let go while the lock was busy
    std::vector<fluid_sfont_t*> removedFonts_;  // the service thread's: let go, not yet freed
    bool complained_ = false;
    std::thread fontLoader_;
    std::atomic<std::uint64_t> tuneCommandsSent_{0};  // written under the mixer's control lock

    // --- Renderer side.
    std::function<void()> onNews_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;  // plays; touched by the renderer alone
    Ring<TuneCommand, 256> tuneCommands_;
    Ring<FontCommand, 256> fontCommands_;
    Ring<RendererNews, 1024> news_;
    MusicRing music_;
    std::vector<FontCommand> fontsWaiting_;  // applied between tunes
    enum class State { Idle, Playing, Tail } state_ = State::Idle;
    const MidiSong* song_ = nullptr;
    std::uint64_t token_ = 0;
    std::size_t next_ = 0;
    std::int64_t pos_ = 0, tailPos_ = 0;
    std::vector<float> left_, right_;
    std::int64_t producedFrames_ = 0;
    std::atomic<std::int64_t> consumedFrames_{0};
    std::atomic<std::uint64_t> tuneCommandsDone_{0};
    std::atomic<std::uint32_t> wakeSeq_{0};
    std::atomic<bool> quitting_{false};
    std::thread renderer_;
};

}  // namespace tumbly::audio
