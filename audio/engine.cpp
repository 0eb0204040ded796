#include "audio/engine.h"

#include <SDL.h>
#include <fluidsynth.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "audio/wav_stream.h"

namespace tumbly::audio {
namespace {

constexpr int kStopFade = kSampleRate * 60 / 1000;  // long enough not to click
constexpr int kVoicesGoneFade = kSampleRate * 10 / 1000;
constexpr int kWavFade = kSampleRate * 20 / 1000;
constexpr std::int64_t kTailHold = kSampleRate / 4;    // the release after a tune's end...
constexpr std::int64_t kTailLength = kSampleRate / 2;  // ...is faded out by here
// Measured so that tunes, previews and coin sounds sit at a similar level.
constexpr double kSynthGain = 0.6;
constexpr int kPolyphony = 128;
// Events sent to the synth in one block at most; a file that piles more on one instant
// is played a little late rather than stalling the output.
constexpr int kMostEventsPerBlock = 1024;
constexpr float kWavGain = 0.7f;
constexpr float kLimiterKnee = 0.8f;
// Silence this long closes the output, so an idle jukebox keeps no stream open.
constexpr int kIdleBeforeClose = kSampleRate;
// While open, the service thread looks this often whether the output was lost...
constexpr auto kOutputWatch = std::chrono::milliseconds(250);
// ...and then tries to open a new one for a while before the sounds end.
constexpr int kReopenTries = 12;
constexpr auto kReopenPause = std::chrono::milliseconds(250);
constexpr const char* kOutputName = "Tumbly the Jukebox";
// What a synth reset selects: the grand piano, and the standard kit on channel 10.
constexpr std::array<PresetKey, 2> kResetPresets = {PresetKey{0, 0}, PresetKey{128, 0}};

std::int16_t toS16(float x) {
    float a = std::fabs(x);
    if (a > kLimiterKnee) {
        // Soft knee instead of hard clipping: loud peaks bend towards full scale.
        a = kLimiterKnee + (1.0f - kLimiterKnee) * std::tanh((a - kLimiterKnee) / (1.0f - kLimiterKnee));
        x = std::copysign(a, x);
    }
    return static_cast<std::int16_t>(std::lrintf(x * 32767.0f));
}

}  // namespace

std::vector<std::string> SoundFontCandidates(const std::string& chosen) {
    std::vector<std::string> list;
    auto add = [&](const std::string& path, const char* whose) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            std::fprintf(stderr, "tumbly: %s names the SoundFont %s, which does not exist; it is not used.\n", whose,
                         path.c_str());
        list.push_back(path);
    };
    if (const char* env = std::getenv("TUMBLY_SOUNDFONT"); env && *env) add(env, "TUMBLY_SOUNDFONT");
    if (!chosen.empty()) add(chosen, "The SoundFont setting");
    list.emplace_back("/usr/share/sounds/sf2/default-GM.sf2");
    list.emplace_back("/usr/share/sounds/sf3/default-GM.sf3");
    return list;
}

void sdlAudioCallback(void* user, std::uint8_t* stream, int len) {
    static_cast<Engine*>(user)->mixS16(reinterpret_cast<std::int16_t*>(stream), len / 4);
}

Engine::Engine(Mode mode) : Engine(mode, SoundFontCandidates()) {}

Engine::Engine(Mode mode, std::vector<std::string> soundFonts, FontLoading loading)
    : mode_(mode), fontCandidates_(std::move(soundFonts)), fontLoading_(loading) {
    acc_.assign(kMaxBlock * 2, 0.0f);
    synthL_.assign(kMaxBlock, 0.0f);
    synthR_.assign(kMaxBlock, 0.0f);
    wavBuf_.assign(kMaxBlock * 2, 0.0f);

    // FluidSynth's warnings (missing presets and the like) are not the user's business.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
    fluid_settings_setnum(settings_, "synth.gain", kSynthGain);
    fluid_settings_setint(settings_, "synth.device-id", 16);  // obey GS and XG resets
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings_, "synth.lock-memory", 0);
    // We keep the synth to one thread at a time ourselves (synthOwner_), so its own
    // mutex would only cost the callback.
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    // Every voice costs about 10 KB whether it sounds or not. Our busiest tunes peak at
    // 165 voices with this SoundFont; at 128 the voices taken from them are fading
    // releases, at least 45 dB below the music in the worst tenth of a second.
    fluid_settings_setint(settings_, "synth.polyphony", kPolyphony);
    synth_ = new_fluid_synth(settings_);
    if (synth_) {
        // Tried before FluidSynth's own loader; reads plain files the same way.
        fluid_sfloader_t* loader = new_fluid_defsfloader(settings_);
        fluid_sfloader_set_callbacks(loader, SoundFontOpen, SoundFontRead, SoundFontSeek, SoundFontTell,
                                     SoundFontClose);
        fluid_synth_add_sfloader(synth_, loader);
    }

    if (mode_ == Mode::Offline) {
        available_ = true;
    } else {
        // SIGTERM and SIGINT must still reach the application.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The name the desktop's mixer shows for our stream.
        SDL_SetHint(SDL_HINT_APP_NAME, kOutputName);
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kOutputName);
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, kOutputName);
        // Opened once to know there is an output; closed again after a moment of silence.
        std::lock_guard lock(deviceMutex_);
        available_ = openOutput();
    }
    if (!synth_) available_ = false;
    if (available_ || (synth_ && mode_ == Mode::Device)) {
        // Without an output now, one may come later (a sound server started after us).
        fontLoader_ = std::thread(&Engine::loadSoundFont, this);
        if (mode_ == Mode::Device) serviceThread_ = std::thread(&Engine::serviceLoop, this);
    } else {
        std::lock_guard lock(fontMutex_);
        fontState_ = FontState::Failed;
        fontComplained_ = true;
    }
}

Engine::~Engine() {
    if (serviceThread_.joinable()) {
        quitting_.store(true);
        wakeService();
        serviceThread_.join();
    }
    {
        std::lock_guard lock(deviceMutex_);
        closeOutput();  // the callback has returned for good after this
        if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlStarted_ = false;
    }
    if (fontLoader_.joinable()) fontLoader_.join();
    inFlight_.clear();
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

// ---------------------------------------------------------------- output

bool Engine::openOutput() {
    if (sdlDevice_) return true;
    // A sound server that went away (even while we were idle) leaves SDL's connection
    // to it dead: only a fresh start of SDL's audio finds the new one. So a failed
    // open of a started SDL is tried once more from the start.
    for (int attempt = 0; attempt < 2 && !sdlDevice_; ++attempt) {
        const bool wasStarted = sdlStarted_;
        if (!sdlStarted_) sdlStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!sdlStarted_) break;
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kOutputFrames;
        want.callback = sdlAudioCallback;
        want.userdata = this;
        sdlDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!sdlDevice_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            sdlStarted_ = false;
            if (!wasStarted) break;
        }
    }
    if (sdlDevice_) {
        // The disk driver's file is a recording, begun afresh at each open: kept open,
        // it stays one timeline.
        const char* driver = SDL_GetCurrentAudioDriver();
        closeWhenIdle_ = !(driver && std::strcmp(driver, "disk") == 0);
    }
    if (!sdlDevice_) {
        if (!outputComplained_) {
            outputComplained_ = true;
            std::fprintf(stderr, "tumbly: no audio output, music and sounds are off: %s\n", SDL_GetError());
        }
        outputWorks_ = false;
        return false;
    }
    outputComplained_ = false;
    outputWorks_ = true;
    silentFrames_ = 0;  // the callback is not running yet
    idleAsked_.store(false);
    deviceOpen_.store(true);
    SDL_PauseAudioDevice(sdlDevice_, 0);
    return true;
}

void Engine::closeOutput() {
    if (!sdlDevice_) return;
    SDL_CloseAudioDevice(sdlDevice_);
    sdlDevice_ = 0;
    deviceOpen_.store(false);
}

bool Engine::available() {
    if (!synth_) return false;
    if (mode_ == Mode::Offline) return available_;
    std::lock_guard lock(deviceMutex_);
    // Closed while idle, it opens again when a sound starts; lost, it is tried now.
    if (sdlDevice_ || outputWorks_) return true;
    const bool open = openOutput();
    if (open) wakeService();
    return open;
}

bool Engine::soundsPending() const {
    if (commands_.head.load() != commands_.tail.load()) return true;
    if (midi_.state != MidiVoice::Off || midi_.pendingSong) return true;
    for (const WavVoice& v : wavs_)
        if (v.stream) return true;
    return false;
}

void Engine::endEverySound() {
    drainCommands();
    lockSynth();
    if (midi_.pendingSong) {
        emit(Event::Ended, midi_.pendingToken);
        emit(Event::Released, midi_.pendingToken);
        midi_.pendingSong = nullptr;
    }
    if (midi_.state != MidiVoice::Off) {
        if (midi_.state == MidiVoice::Playing) emit(Event::Ended, midi_.token);
        finishMidi();
    }
    unlockSynth();
    midiIdle_.store(true, std::memory_order_release);
    for (WavVoice& v : wavs_) {
        if (!v.stream) continue;
        if (!v.fading) emit(Event::Ended, v.token);
        emit(Event::Released, v.token);
        v = WavVoice{};
    }
}

void Engine::watchOutput() {
    std::unique_lock lock(deviceMutex_);
    if (!sdlDevice_) return;
    if (idleAsked_.load()) {
        closeOutput();
        // A sound may have been sent after the callback last looked.
        if (soundsPending()) openOutput();
        return;
    }
    if (SDL_GetAudioDeviceStatus(sdlDevice_) != SDL_AUDIO_STOPPED) return;
    // We never pause the device: stopped means it is gone (the sound server went
    // away). What plays carries on where it was if a new output opens soon.
    closeOutput();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlStarted_ = false;
    outputComplained_ = true;  // said below, once, if it does not come back
    for (int tries = 0; tries < kReopenTries && !quitting_.load(); ++tries) {
        if (openOutput()) return;
        lock.unlock();
        std::this_thread::sleep_for(kReopenPause);
        lock.lock();
        if (sdlDevice_) return;  // a play opened it meanwhile
    }
    std::fprintf(stderr,
                 "tumbly: the audio output went away; music and sounds are off until it "
                 "returns: %s\n",
                 SDL_GetError());
    outputWorks_ = false;
    endEverySound();
}

// ---------------------------------------------------------------- SoundFont

int Engine::loadBaseFont(const std::string& path, std::shared_ptr<SoundFontIndex>& index) {
    // A SoundFont we can take apart is loaded with only what a reset selects; each
    // tune brings its own presets. Any other loads whole, as FluidSynth would.
    std::string tail;
    index.reset();
    if (fontLoading_ == FontLoading::PresetsInUse) {
        index = std::make_shared<SoundFontIndex>();
        std::string why;
        if (index->read(path, why)) tail = index->subsetTail({kResetPresets.begin(), kResetPresets.end()});
        if (tail.empty()) index.reset();
    }
    lockSynth();
    int id;
    {
        std::optional<SubsetLoad> view;
        if (index) view.emplace(*index, std::move(tail));
        // Channels take their programs from it at once, unless a tune is playing:
        // that one keeps its sound to the end.
        id = fluid_synth_sfload(synth_, path.c_str(), midiIdle_.load(std::memory_order_acquire) ? 1 : 0);
    }
    if (id >= 0) {
        // The presets every reset selects stay in memory for good, so that a reset
        // in the callback never loads or frees samples.
        for (const auto& [bank, program] : kResetPresets) fluid_synth_pin_preset(synth_, id, bank, program);
    }
    unlockSynth();
    if (id >= 0) {
        std::lock_guard lock(presetMutex_);
        for (const auto& key : kResetPresets) pins_[{id, key}] = 1;
    } else {
        index.reset();
    }
    return id;
}

void Engine::loadSoundFont() {
    // Reading a large SoundFont takes a core for a while; the program's start-up and the
    // sound itself come first. Only this thread is lowered, and it starts no others.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::string found;
    for (const std::string& c : fontCandidates_) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(c, ec)) {
            found = c;
            break;
        }
    }
    FontState state = FontState::Missing;
    int id = -1;
    std::shared_ptr<SoundFontIndex> index;
    if (!found.empty()) {
        id = loadBaseFont(found, index);
        state = id >= 0 ? FontState::Loaded : FontState::Failed;
    }
    std::lock_guard lock(fontMutex_);
    fontPath_ = found;
    fontId_ = id;
    fontIndex_ = std::move(index);
    fontState_ = state;
    fontReady_.notify_all();
}

bool Engine::useSoundFont(const std::string& path, std::string& why) {
    if (!available_ || !synth_) {
        why = "There is no sound output.";
        return false;
    }
    {
        std::unique_lock lock(fontMutex_);
        fontReady_.wait(lock, [&] { return fontState_ != FontState::Loading; });
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        why = "The file does not exist.";
        return false;
    }
    std::shared_ptr<SoundFontIndex> index;
    const int id = loadBaseFont(path, index);
    if (id < 0) {
        why = "It is not a SoundFont that can be played.";
        return false;
    }
    int old;
    {
        std::lock_guard lock(fontMutex_);
        old = fontId_;
        fontPath_ = path;
        fontId_ = id;
        fontIndex_ = std::move(index);
        fontState_ = FontState::Loaded;
        fontComplained_ = false;
    }
    if (old >= 0) {
        // What a reset selects moves to the new SoundFont at the next reset; the old
        // one goes once nothing holds it.
        std::lock_guard lock(presetMutex_);
        for (const auto& key : kResetPresets) {
            auto it = pins_.find({old, key});
            if (it != pins_.end() && it->second > 0 && --it->second == 0) unpinLater_.push_back(it->first);
        }
        retiredFonts_.push_back(old);
    }
    wakeService();
    return true;
}

void Engine::setVolume(int percent) {
    percent = std::clamp(percent, 0, 100);
    volumePercent_.store(percent, std::memory_order_relaxed);
    gainTarget_.store(static_cast<float>(percent) / 100.0f, std::memory_order_relaxed);
}

bool Engine::waitForSoundFont() {
    std::unique_lock lock(fontMutex_);
    fontReady_.wait(lock, [&] { return fontState_ != FontState::Loading; });
    if (fontState_ == FontState::Loaded) return true;
    if (!fontComplained_) {
        fontComplained_ = true;
        if (fontState_ == FontState::Missing) {
            std::string list;
            for (const std::string& c : fontCandidates_) list += "\n  " + c;
            std::fprintf(stderr,
                         "tumbly: MIDI tunes cannot play: no SoundFont found. Looked for:%s\n"
                         "The Debian package fluid-soundfont-gm provides one; TUMBLY_SOUNDFONT "
                         "names another.\n",
                         list.c_str());
        } else {
            std::fprintf(stderr,
                         "tumbly: MIDI tunes cannot play: the SoundFont %s could not be "
                         "loaded.\n",
                         fontPath_.c_str());
        }
    }
    return false;
}

std::string Engine::soundFontError() const {
    std::lock_guard lock(fontMutex_);
    if (fontState_ == FontState::Missing) return "No SoundFont was found for MIDI tunes.";
    if (fontState_ == FontState::Failed && !fontPath_.empty())
        return "The SoundFont " + fontPath_ + " could not be loaded.";
    return "There is no SoundFont for MIDI tunes.";
}

std::string Engine::soundFontPath() const {
    std::lock_guard lock(fontMutex_);
    return fontPath_;
}

void Engine::lockSynth() {
    int expected = 0;
    while (!synthOwner_.compare_exchange_weak(expected, 2, std::memory_order_acquire)) {
        expected = 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Engine::unlockSynth() {
    synthOwner_.store(0, std::memory_order_release);
}

Engine::HeldPresets Engine::holdPresets(const MidiSong& song) {
    HeldPresets held;
    int id;
    std::shared_ptr<const SoundFontIndex> index;
    {
        std::lock_guard lock(fontMutex_);
        id = fontId_;
        index = fontIndex_;
    }
    if (id < 0) return held;
    held.base = id;
    std::lock_guard lock(presetMutex_);
    // Through views the index answers; only the whole SoundFont needs the synth (and
    // every block the synth is held, the callback's music waits).
    fluid_sfont_t* font = nullptr;
    if (!index) {
        lockSynth();
        font = fluid_synth_get_sfont_by_id(synth_, id);
    }
    auto exists = [&](int bank, int prog) {
        if (index) return index->has(bank, prog);
        return font && fluid_sfont_get_preset(font, bank, prog) != nullptr;
    };
    // The same fallbacks as the synth's program change: the bank's preset, else the
    // GM one, else the first of the bank (drums: the standard kit).
    std::set<PresetKey> keys;
    for (const PresetRequest& r : song.presets) {
        if (r.drum)
            keys.insert(exists(r.bank, r.program) ? PresetKey{r.bank, r.program} : PresetKey{128, 0});
        else if (exists(r.bank, r.program))
            keys.insert({r.bank, r.program});
        else if (exists(0, r.program))
            keys.insert({0, r.program});
        else
            keys.insert({0, 0});
    }
    if (!index) {
        for (const PresetKey& key : keys) {
            held.pins.push_back(key);
            if (pins_[{id, key}]++ == 0) fluid_synth_pin_preset(synth_, id, key.first, key.second);
        }
        unlockSynth();
        return held;
    }
    for (const auto& key : kResetPresets) keys.erase(key);
    if (keys.empty()) return held;
    // The view is read from the file before the synth is taken.
    std::string tail = index->subsetTail(keys);
    if (tail.empty()) return held;  // the file changed since: what is loaded must do
    lockSynth();
    {
        SubsetLoad view(*index, std::move(tail));
        held.font = fluid_synth_sfload(synth_, index->path().c_str(), 0);
    }
    if (held.font >= 0)
        for (const PresetKey& key : keys) fluid_synth_pin_preset(synth_, held.font, key.first, key.second);
    unlockSynth();
    return held;
}

void Engine::releasePresets(const HeldPresets& held) {
    {
        std::lock_guard lock(presetMutex_);
        for (const auto& key : held.pins) {
            auto it = pins_.find({held.base, key});
            if (it != pins_.end() && it->second > 0 && --it->second == 0) unpinLater_.push_back(it->first);
        }
        if (held.font >= 0) unloadLater_.push_back(held.font);
    }
    wakeService();
}

void Engine::unpinUnused() {
    if (!midiIdle_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(presetMutex_);
    if (unpinLater_.empty() && unloadLater_.empty() && retiredFonts_.empty()) return;
    lockSynth();
    // Once the synth is idle it has been reset: no channel or voice uses these any more.
    if (midiIdle_.load(std::memory_order_acquire)) {
        for (const PinKey& key : unpinLater_) {
            auto it = pins_.find(key);
            if (it == pins_.end() || it->second != 0) continue;
            fluid_synth_unpin_preset(synth_, key.first, key.second.first, key.second.second);
            pins_.erase(it);
        }
        unpinLater_.clear();
        // A tune's view: after the reset no channel holds its presets.
        for (int font : unloadLater_) fluid_synth_sfunload(synth_, font, 0);
        unloadLater_.clear();
        // A replaced SoundFont may still be what the last reset selected: unloading
        // it resets the programs, which picks them from the SoundFont now in use.
        std::erase_if(retiredFonts_, [&](int font) {
            for (const auto& [key, count] : pins_)
                if (key.first == font) return false;  // an open tune still holds it
            fluid_synth_sfunload(synth_, font, 1);
            return true;
        });
    }
    unlockSynth();
    // Samples are many small blocks; hand the freed ones back to the system.
    malloc_trim(0);
}

// ---------------------------------------------------------------- control side

bool Engine::sendCommand(const Command& c) {
    return commands_.push(c);
}

bool Engine::playCommand(const Command& c) {
    if (mode_ == Mode::Offline) return sendCommand(c);
    // Sent with the output held, so the idle close sees it or the callback takes it.
    std::lock_guard lock(deviceMutex_);
    const bool wasOpen = sdlDevice_ != 0;
    if (!openOutput() || !sendCommand(c)) return false;
    if (!wasOpen) wakeService();  // the service thread watches an open output
    return true;
}

std::uint64_t Engine::playMidi(std::shared_ptr<const MidiSong> song, EndHandler onEnd) {
    if (!synth_ || !song || (mode_ == Mode::Offline && !available_)) return 0;
    std::lock_guard lock(controlMutex_);
    const std::uint64_t token = nextToken_++;
    const MidiSong* raw = song.get();
    inFlight_[token] = InFlight{std::move(song), nullptr, std::move(onEnd)};
    midiIdle_.store(false, std::memory_order_release);  // before the callback can see it
    if (!playCommand({Command::PlayMidi, token, raw})) {
        inFlight_.erase(token);
        return 0;
    }
    return token;
}

std::uint64_t Engine::playWav(std::shared_ptr<WavStream> stream, EndHandler onEnd) {
    if (!synth_ || !stream || (mode_ == Mode::Offline && !available_)) return 0;
    std::lock_guard lock(controlMutex_);
    const std::uint64_t token = nextToken_++;
    WavStream* raw = stream.get();
    inFlight_[token] = InFlight{nullptr, std::move(stream), std::move(onEnd)};
    if (!playCommand({Command::PlayWav, token, raw})) {
        inFlight_.erase(token);
        return 0;
    }
    return token;
}

void Engine::stop(std::uint64_t token) {
    std::lock_guard lock(controlMutex_);
    auto it = inFlight_.find(token);
    if (it == inFlight_.end()) return;
    it->second.onEnd = nullptr;
    sendCommand({Command::Stop, token, nullptr});
}

void Engine::wakeService() {
    std::lock_guard lock(wakeMutex_);
    serviceSeq_.fetch_add(1, std::memory_order_release);
    wakeUp_.notify_one();
}

// The callback takes no lock: a wake that slips in before the service thread sleeps is
// caught by its next look, a fraction of a second later (it looks while the output is open).
void Engine::wakeFromCallback() {
    serviceSeq_.fetch_add(1, std::memory_order_release);
    wakeUp_.notify_one();
}

void Engine::service() {
    std::lock_guard serviceLock(serviceMutex_);
    std::vector<EndHandler> handlers;
    std::vector<InFlight> released;
    std::vector<std::shared_ptr<WavStream>> streams;
    {
        std::lock_guard lock(controlMutex_);
        Event e;
        while (events_.pop(e)) {
            auto it = inFlight_.find(e.token);
            if (it == inFlight_.end()) continue;
            if (e.type == Event::Ended) {
                if (it->second.onEnd) handlers.push_back(std::move(it->second.onEnd));
                it->second.onEnd = nullptr;
            } else {
                released.push_back(std::move(it->second));
                inFlight_.erase(it);
            }
        }
        for (auto& [token, f] : inFlight_)
            if (f.wav && f.wav->wantsMore()) streams.push_back(f.wav);
    }
    for (auto& s : streams) s->fill();
    for (auto& h : handlers) h();
    released.clear();  // streams close here, off the audio thread
    unpinUnused();
}

void Engine::serviceLoop() {
    for (;;) {
        const std::uint32_t seen = serviceSeq_.load(std::memory_order_acquire);
        if (quitting_.load()) break;
        service();
        watchOutput();
        service();  // what the output's end or close let go
        std::unique_lock lock(wakeMutex_);
        auto woken = [&] { return serviceSeq_.load(std::memory_order_acquire) != seen; };
        if (deviceOpen_.load())
            wakeUp_.wait_for(lock, kOutputWatch, woken);
        else
            wakeUp_.wait(lock, woken);  // nothing sounds: no wake-ups at all
    }
}

void Engine::render(std::int16_t* out, int frames) {
    if (mode_ != Mode::Offline) return;
    while (frames > 0) {
        const int n = std::min(frames, kMaxBlock);
        service();
        mixS16(out, n);
        out += 2 * n;
        frames -= n;
    }
    service();
}

// ---------------------------------------------------------------- audio side
// Everything below runs in the audio callback: no locks, no allocation, no I/O.

void Engine::emit(Event::Type type, std::uint64_t token) {
    events_.push(Event{type, token});
    wantWake_ = true;
}

void Engine::mixS16(std::int16_t* out, int frames) {
    while (frames > 0) {
        const int n = std::min(frames, kMaxBlock);
        if (mixBlock(acc_.data(), n)) {
            applyVolume(acc_.data(), n);
            for (int i = 0; i < 2 * n; ++i) out[i] = toS16(acc_[i]);
            silentFrames_ = 0;
        } else {
            gainNow_ = -1.0f;  // nothing sounds: the next sound starts at the volume set
            std::memset(out, 0, sizeof(std::int16_t) * 2 * n);
            silentFrames_ += n;
        }
        out += 2 * n;
        frames -= n;
    }
    if (mode_ == Mode::Device && closeWhenIdle_ && silentFrames_ >= kIdleBeforeClose && !idleAsked_.load()) {
        idleAsked_.store(true);
        wantWake_ = true;
    }
    if (wantWake_) {
        wantWake_ = false;
        if (mode_ == Mode::Device) wakeFromCallback();
    }
}

void Engine::applyVolume(float* acc, int frames) {
    const float target = gainTarget_.load(std::memory_order_relaxed);
    if (gainNow_ < 0.0f) gainNow_ = target;
    if (gainNow_ == target && target == 1.0f) return;
    constexpr float kStep = 1.0f / kVolumeRampFrames;
    int i = 0;
    for (; i < frames && gainNow_ != target; ++i) {
        gainNow_ = gainNow_ < target ? std::min(target, gainNow_ + kStep) : std::max(target, gainNow_ - kStep);
        acc[2 * i] *= gainNow_;
        acc[2 * i + 1] *= gainNow_;
    }
    for (; i < frames; ++i) {
        acc[2 * i] *= target;
        acc[2 * i + 1] *= target;
    }
}

void Engine::drainCommands() {
    Command c;
    while (commands_.pop(c)) {
        switch (c.type) {
            case Command::PlayMidi: {
                const auto* song = static_cast<const MidiSong*>(c.source);
                if (midi_.pendingSong) {  // never started: cut before its first note
                    emit(Event::Ended, midi_.pendingToken);
                    emit(Event::Released, midi_.pendingToken);
                }
                midi_.pendingSong = song;
                midi_.pendingToken = c.token;
                if (midi_.state == MidiVoice::Playing) emit(Event::Ended, midi_.token);
                if (midi_.state == MidiVoice::Playing || midi_.state == MidiVoice::Tail) {
                    midi_.state = MidiVoice::Fading;
                    midi_.fadeLeft = midi_.fadeTotal = kStopFade;
                }
                break;
            }
            case Command::PlayWav: {
                WavVoice* slot = nullptr;
                for (WavVoice& v : wavs_)
                    if (!v.stream) {
                        slot = &v;
                        break;
                    }
                if (!slot) {  // more sounds at once than we mix: this one is skipped
                    emit(Event::Ended, c.token);
                    emit(Event::Released, c.token);
                    break;
                }
                *slot = WavVoice{static_cast<WavStream*>(const_cast<void*>(c.source)), c.token, false, 0};
                break;
            }
            case Command::Stop:
                if (midi_.pendingSong && midi_.pendingToken == c.token) {
                    midi_.pendingSong = nullptr;
                    emit(Event::Released, c.token);
                } else if (midi_.state != MidiVoice::Off && midi_.token == c.token) {
                    if (midi_.state != MidiVoice::Fading) {
                        midi_.state = MidiVoice::Fading;
                        midi_.fadeLeft = midi_.fadeTotal = kStopFade;
                    }
                } else {
                    for (WavVoice& v : wavs_)
                        if (v.stream && v.token == c.token && !v.fading) {
                            v.fading = true;
                            v.fadeLeft = kWavFade;
                        }
                }
                break;
        }
    }
}

bool Engine::mixBlock(float* acc, int frames) {
    drainCommands();
    bool midiActive = midi_.state != MidiVoice::Off || midi_.pendingSong;
    bool any = midiActive;
    for (const WavVoice& v : wavs_) any = any || v.stream;
    if (!any) return false;  // idle: silence, and the synth is not run

    std::fill(acc, acc + 2 * frames, 0.0f);
    if (midiActive) renderMidi(acc, frames);

    for (WavVoice& v : wavs_) {
        if (!v.stream) continue;
        const int n = v.stream->read(wavBuf_.data(), frames);
        bool done = false;
        for (int i = 0; i < n; ++i) {
            float g = kWavGain;
            if (v.fading) {
                if (v.fadeLeft == 0) {
                    done = true;
                    break;
                }
                g *= static_cast<float>(v.fadeLeft--) / kWavFade;
            }
            acc[2 * i] += wavBuf_[2 * i] * g;
            acc[2 * i + 1] += wavBuf_[2 * i + 1] * g;
        }
        if (v.fading && v.fadeLeft == 0) done = true;
        if (!done && n < frames && v.stream->finished()) {
            if (!v.fading) emit(Event::Ended, v.token);  // a stopped sound has no end to tell
            done = true;
        }
        if (done) {
            emit(Event::Released, v.token);
            v = WavVoice{};
        } else if (v.stream->wantsMore()) {
            wantWake_ = true;
        }
    }
    return true;
}

void Engine::startMidi(const MidiSong* song, std::uint64_t token) {
    midi_.song = song;
    midi_.token = token;
    midi_.next = 0;
    midi_.pos = 0;
    midi_.tailPos = 0;
    midi_.state = MidiVoice::Playing;
    midi_.pendingSong = nullptr;
    midi_.pendingToken = 0;
}

void Engine::finishMidi() {
    // Between tunes the synth goes back to its GM power-on state.
    fluid_synth_all_sounds_off(synth_, -1);
    // A stopped voice lets go of its samples only once a render has finished it; a
    // reset before that leaves it holding them until the voice is reused, so neither
    // those samples nor a tune's SoundFont view could be freed in between (FluidSynth
    // would start a thread to retry). One silent block settles it.
    fluid_synth_write_float(synth_, 64, synthL_.data(), 0, 1, synthR_.data(), 0, 1);
    fluid_synth_system_reset(synth_);
    emit(Event::Released, midi_.token);
    midi_.state = MidiVoice::Off;
    midi_.song = nullptr;
    midi_.token = 0;
}

void Engine::dispatch(const MidiEvent& e) {
    const int ch = e.status & 0x0F;
    switch (e.status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, ch, e.data1);
            break;
        case 0x90:
            fluid_synth_noteon(synth_, ch, e.data1, e.data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, ch, e.data1, e.data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, ch, e.data1, e.data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, ch, e.data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, ch, e.data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth_, ch, e.data1 | (e.data2 << 7));
            break;
        case 0xF0:
            if (!midi_.song->sysex(e).empty())
                fluid_synth_sysex(synth_, reinterpret_cast<const char*>(midi_.song->sysex(e).data()),
                                  static_cast<int>(midi_.song->sysex(e).size()), nullptr, nullptr, nullptr, 0);
            break;
    }
}

void Engine::renderSynth(float* acc, int frames, float gainFrom, float gainTo) {
    fluid_synth_write_float(synth_, frames, synthL_.data(), 0, 1, synthR_.data(), 0, 1);
    const float step = (gainTo - gainFrom) / static_cast<float>(frames);
    for (int i = 0; i < frames; ++i) {
        const float g = gainFrom + step * static_cast<float>(i);
        acc[2 * i] += synthL_[i] * g;
        acc[2 * i + 1] += synthR_[i] * g;
    }
}

void Engine::renderMidi(float* acc, int frames) {
    int expected = 0;
    if (!synthOwner_.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return;  // a control thread is pinning samples: this block's music waits
    auto tailGain = [](std::int64_t t) {
        if (t <= kTailHold) return 1.0f;
        return std::max(0.0f, 1.0f - static_cast<float>(t - kTailHold) / static_cast<float>(kTailLength - kTailHold));
    };
    int done = 0;
    int dispatched = 0;
    while (done < frames) {
        const int left = frames - done;
        if (midi_.state == MidiVoice::Off) {
            if (!midi_.pendingSong) break;
            startMidi(midi_.pendingSong, midi_.pendingToken);
        }
        if (midi_.state == MidiVoice::Playing) {
            const MidiSong& song = *midi_.song;
            while (midi_.next < song.events.size() && song.events[midi_.next].frame <= midi_.pos &&
                   dispatched < kMostEventsPerBlock) {
                dispatch(song.events[midi_.next++]);
                ++dispatched;
            }
            if (midi_.pos >= song.endFrame) {
                // The tune's own end. A note left without its note-off is released
                // here rather than left ringing.
                emit(Event::Ended, midi_.token);
                for (int ch = 0; ch < 16; ++ch) {
                    fluid_synth_cc(synth_, ch, 64, 0);
                    fluid_synth_all_notes_off(synth_, ch);
                }
                midi_.state = MidiVoice::Tail;
                midi_.tailPos = 0;
                continue;
            }
            std::int64_t until = song.endFrame;
            // Past the budget, the rest of the block sounds before more events go in.
            if (dispatched == kMostEventsPerBlock)
                until = std::min(until, midi_.pos + left);
            else if (midi_.next < song.events.size())
                until = std::min<std::int64_t>(until, song.events[midi_.next].frame);
            const int n = static_cast<int>(std::min<std::int64_t>(left, until - midi_.pos));
            renderSynth(acc + 2 * done, n, 1.0f, 1.0f);
            midi_.pos += n;
            done += n;
        } else if (midi_.state == MidiVoice::Tail) {
            if (midi_.tailPos >= kTailLength) {
                finishMidi();
                continue;
            }
            if (fluid_synth_get_active_voice_count(synth_) == 0) {
                midi_.state = MidiVoice::Fading;
                midi_.fadeLeft = midi_.fadeTotal = kVoicesGoneFade;
                continue;
            }
            std::int64_t until = midi_.tailPos < kTailHold ? kTailHold : kTailLength;
            const int n = static_cast<int>(std::min<std::int64_t>(left, until - midi_.tailPos));
            renderSynth(acc + 2 * done, n, tailGain(midi_.tailPos), tailGain(midi_.tailPos + n));
            midi_.tailPos += n;
            done += n;
        } else {  // Fading
            const int n = std::min(left, midi_.fadeLeft);
            const float total = static_cast<float>(midi_.fadeTotal);
            renderSynth(acc + 2 * done, n, midi_.fadeLeft / total, (midi_.fadeLeft - n) / total);
            midi_.fadeLeft -= n;
            done += n;
            if (midi_.fadeLeft == 0) finishMidi();
        }
    }
    const bool idle = midi_.state == MidiVoice::Off && !midi_.pendingSong;
    synthOwner_.store(0, std::memory_order_release);
    if (idle) {
        midiIdle_.store(true, std::memory_order_release);
        wantWake_ = true;
    }
}

}  // namespace tumbly::audio
