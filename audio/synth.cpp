// FluidSynth and its SoundFonts: the renderer thread and the loader synth beside it.
//
// Two synths share every SoundFont object: the loader synth reads files (loading a
// SoundFont, pinning a preset's samples), the playing synth only renders. FluidSynth
// reads a file under the lock of the synth that asked, so the renderer never waits for
// a disk or a large SoundFont. A SoundFont joins the playing synth's stack between
// tunes, where its reset cannot change a playing tune's programs.
#include "audio/synth.h"

#include "audio/output_device.h"

#include <fluidsynth.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tumbly::audio {
namespace {

// What a reset selects: the grand piano, and the standard kit on channel 10.
constexpr std::array<PresetKey, 2> kResetPresets = {PresetKey{0, 0}, PresetKey{128, 0}};
// Events sent to the synth in one block at most; a file that piles more on one instant
// is played a little late rather than stalling the renderer.
constexpr int kMostEventsPerBlock = 1024;
// A tail ends when no voice is left and the reverb has fallen below this...
constexpr float kTailSilence = 1.0f / 16384;
// ...or, for a file that leaves a drone, after this long, the last second faded.
constexpr std::int64_t kTailMost = kSampleRate * 4;
constexpr std::int64_t kTailFade = kSampleRate;
// Rendered at a time while the ring has room: a core's cache stays warm over a long run.
constexpr std::size_t kBatchBlocks = 8;
// A stopped tune keeps this much of its music ahead of the mixer for its fade-out.
constexpr int kFadeMaterial = kSampleRate * 60 / 1000 + 2048;
// How long a note keeps a voice after its note-off, counting voices for polyphony.
constexpr std::int64_t kReleaseFrames = kSampleRate * 3 / 10;

fluid_settings_t* NewSettings(int polyphony) {
    fluid_settings_t* s = new_fluid_settings();
    fluid_settings_setnum(s, "synth.sample-rate", kSampleRate);
    fluid_settings_setnum(s, "synth.gain", kSynthGain);
    fluid_settings_setint(s, "synth.device-id", 16);  // obey GS and XG resets
    fluid_settings_setint(s, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(s, "synth.lock-memory", 0);
    // Each synth is used by one thread at a time (ours to see to).
    fluid_settings_setint(s, "synth.threadsafe-api", 0);
    fluid_settings_setint(s, "synth.cpu-cores", 1);
    fluid_settings_setint(s, "synth.polyphony", polyphony);
    return s;
}

std::string NotARegularFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "The file does not exist.";
    if (S_ISDIR(st.st_mode)) return "It is a folder, not a SoundFont.";
    if (S_ISFIFO(st.st_mode)) return "It is a named pipe (FIFO), not a SoundFont file.";
    if (!S_ISREG(st.st_mode)) return "It is a device or socket, not a SoundFont file.";
    return {};
}

}  // namespace

int PolyphonyFor(const MidiSong& song) {
    // Notes sounding at once, each counted until its release has died.
    std::vector<std::int64_t> offs;  // when each sounding note's voices go
    std::array<std::int64_t, 16 * 128> on{};
    on.fill(-1);
    int sounding = 0, most = 0;
    std::vector<std::int64_t> releases;
    for (const MidiEvent& e : song.events) {
        const int type = e.status & 0xF0;
        if (type != 0x80 && type != 0x90) continue;
        const int slot = (e.status & 0x0F) * 128 + (e.data1 & 0x7F);
        std::erase_if(releases, [&](std::int64_t end) { return end <= e.frame; });
        if (type == 0x90 && e.data2 > 0) {
            if (on[slot] < 0) ++sounding;
            on[slot] = e.frame;
        } else if (on[slot] >= 0) {
            on[slot] = -1;
            --sounding;
            releases.push_back(e.frame + kReleaseFrames);
        }
        most = std::max(most, sounding + static_cast<int>(releases.size()));
    }
    return std::clamp(3 * most, kLeastPolyphony, kMostPolyphony);
}

Synth::Synth(std::vector<std::string> soundFonts, std::function<void()> onNews)
    : candidates_(std::move(soundFonts)), onNews_(std::move(onNews)) {
    // FluidSynth's warnings (missing presets and the like) are not the user's business.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    SettleSdlCalls();
    loaderSettings_ = NewSettings(1);
    loader_ = new_fluid_synth(loaderSettings_);
    settings_ = NewSettings(kLeastPolyphony);
    synth_ = loader_ ? new_fluid_synth(settings_) : nullptr;
    left_.assign(MusicBlock::kFrames, 0.0f);
    right_.assign(MusicBlock::kFrames, 0.0f);
    fontsWaiting_.reserve(64);
}

Synth::~Synth() {
    stopThread();
    if (fontLoader_.joinable()) fontLoader_.join();
    if (synth_) {
        // The loader synth owns the SoundFonts; the playing one only lends them.
        while (fluid_sfont_t* f = fluid_synth_get_sfont(synth_, 0)) fluid_synth_remove_sfont(synth_, f);
        delete_fluid_synth(synth_);
    }
    if (loader_) delete_fluid_synth(loader_);
    if (settings_) delete_fluid_settings(settings_);
    if (loaderSettings_) delete_fluid_settings(loaderSettings_);
}

// ---------------------------------------------------------------- SoundFonts

int Synth::loadFont(const std::string& path) {
    const int id = fluid_synth_sfload(loader_, path.c_str(), 0);
    if (id < 0) return -1;
    Font f;
    f.id = id;
    f.sfont = fluid_synth_get_sfont_by_id(loader_, id);
    f.path = path;
    // What a reset selects stays in memory for good: a reset never loads samples.
    for (const PresetKey& key : kResetPresets) pin(f, key);
    for (auto& [handle, h] : held_) {
        h.pinned = resolve(f, h.keys);
        h.fontId = id;
        for (const PresetKey& key : h.pinned) pin(f, key);
    }
    fonts_.push_back(std::move(f));
    sendFont({FontCommand::Add, fonts_.back().sfont});
    return id;
}

void Synth::pin(Font& f, const PresetKey& key) {
    if (f.pins[key]++ == 0) fluid_synth_pin_preset(loader_, f.id, key.first, key.second);
}

void Synth::sendFont(const FontCommand& c) {
    // Only this lock's holder pushes; the renderer takes them between tunes.
    fontBacklog_.push_back(c);
    flushFonts();
}

void Synth::flushFonts() {
    std::size_t sent = 0;
    while (sent < fontBacklog_.size() && fontCommands_.push(fontBacklog_[sent])) ++sent;
    fontBacklog_.erase(fontBacklog_.begin(), fontBacklog_.begin() + static_cast<std::ptrdiff_t>(sent));
    backlogWaiting_.store(!fontBacklog_.empty());
    if (sent > 0) wake();
}

void Synth::startLoading() {
    fontLoader_ = std::thread([this] {
        // Reading a large SoundFont takes a core for a while; the program's start-up and
        // the sound itself come first.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        std::lock_guard lock(fontMutex_);
        std::string damaged;
        for (const std::string& c : candidates_) {
            if (!NotARegularFile(c).empty()) continue;
            if (loadFont(c) >= 0) {
                if (!damaged.empty())
                    std::fprintf(stderr, "tumbly: the SoundFont %s could not be loaded; %s is used instead.\n",
                                 damaged.c_str(), c.c_str());
                fontPath_ = c;
                fontState_ = FontState::Loaded;
                fontReady_.notify_all();
                return;
            }
            if (damaged.empty()) damaged = c;
            fontPath_ = c;
        }
        fontState_ = fontPath_.empty() ? FontState::Missing : FontState::Failed;
        fontReady_.notify_all();
    });
}

bool Synth::waitForSoundFont() {
    std::unique_lock lock(fontMutex_);
    fontReady_.wait(lock, [&] { return fontState_ != FontState::Loading; });
    if (fontState_ == FontState::Loaded) return true;
    if (!complained_) {
        complained_ = true;
        if (fontState_ == FontState::Missing) {
            std::string list;
            for (const std::string& c : candidates_) list += "\n  " + c;
            std::fprintf(stderr,
                         "tumbly: MIDI tunes cannot play: no SoundFont found. Looked for:%s\n"
                         "The Debian package fluid-soundfont-gm provides one; TUMBLY_SOUNDFONT "
                         "names another.\n",
                         list.c_str());
        } else {
            std::fprintf(stderr, "tumbly: MIDI tunes cannot play: the SoundFont %s could not be loaded.\n",
                         fontPath_.c_str());
        }
    }
    return false;
}

std::string Synth::soundFontError() const {
    std::lock_guard lock(fontMutex_);
    if (fontState_ == FontState::Missing) return "No SoundFont was found for MIDI tunes.";
    if (fontState_ == FontState::Failed && !fontPath_.empty())
        return "The SoundFont " + fontPath_ + " could not be loaded.";
    return "There is no SoundFont for MIDI tunes.";
}

std::string Synth::soundFontPathIfFree() const {
    std::unique_lock lock(fontMutex_, std::try_to_lock);
    return lock.owns_lock() && fontState_ == FontState::Loaded ? fontPath_ : std::string();
}

std::string Synth::soundFontPath() const {
    std::lock_guard lock(fontMutex_);
    return fontState_ == FontState::Loaded ? fontPath_ : std::string();
}

bool Synth::useSoundFont(const std::string& path, std::string& why) {
    if (!synth_) {
        why = "There is no sound output.";
        return false;
    }
    waitForSoundFont();
    if (why = NotARegularFile(path); !why.empty()) return false;
    std::lock_guard lock(fontMutex_);
    const std::size_t before = fonts_.size();
    if (loadFont(path) < 0) {
        why = "It is not a SoundFont that can be played.";
        return false;
    }
    // Every older one leaves the playing synth at the next pause between tunes; the
    // service thread then frees it.
    for (std::size_t i = 0; i < before; ++i) {
        if (fonts_[i].retired) continue;
        fonts_[i].retired = true;
        sendFont({FontCommand::Remove, fonts_[i].sfont});
    }
    fontPath_ = path;
    fontState_ = FontState::Loaded;
    complained_ = false;
    takeReleases();  // what was closed during the load
    return true;
}

std::vector<PresetKey> Synth::resolve(const Font& f, const std::set<PresetKey>& asked) const {
    auto exists = [&](int bank, int prog) { return fluid_sfont_get_preset(f.sfont, bank, prog) != nullptr; };
    // The same fallbacks as the synth's program change: the bank's preset, else the
    // GM one, else the first of the bank (drums: the standard kit).
    std::set<PresetKey> keys;
    for (const auto& [bank, program] : asked) {
        if (bank >= 128)
            keys.insert(exists(bank, program) ? PresetKey{bank, program} : PresetKey{128, 0});
        else if (exists(bank, program))
            keys.insert({bank, program});
        else if (exists(0, program))
            keys.insert({0, program});
        else
            keys.insert({0, 0});
    }
    return {keys.begin(), keys.end()};
}

int Synth::holdPresets(const MidiSong& song) {
    std::lock_guard lock(fontMutex_);
    takeReleases();
    if (fonts_.empty()) return 0;
    Held h;
    for (const PresetRequest& r : song.presets) h.keys.insert({r.drum ? std::max(r.bank, 128) : r.bank, r.program});
    Font& f = fonts_.back();
    h.fontId = f.id;
    h.pinned = resolve(f, h.keys);
    for (const PresetKey& key : h.pinned) pin(f, key);
    const int handle = nextHeld_++;
    held_.emplace(handle, std::move(h));
    return handle;
}

void Synth::releasePresets(int handle) {
    std::unique_lock lock(fontMutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (releases_.push(handle)) {
            unpinsWaiting_.store(true);
            return;
        }
        lock.lock();  // a thousand closes during one load: the rest wait for it
    }
    takeReleases();
    auto it = held_.find(handle);
    if (it == held_.end()) return;
    // Unpinned once the renderer has done every command sent so far: the tune has
    // been stopped and reset by then, and no voice uses the samples.
    for (const PresetKey& key : it->second.pinned)
        unpins_.push_back({it->second.fontId, key, tuneCommandsSent_.load()});
    unpinsWaiting_.store(!unpins_.empty() || !releases_.empty());
    held_.erase(it);
}

void Synth::takeReleases() {
    int handle = 0;
    while (releases_.pop(handle)) {
        auto it = held_.find(handle);
        if (it == held_.end()) continue;
        for (const PresetKey& key : it->second.pinned)
            unpins_.push_back({it->second.fontId, key, tuneCommandsSent_.load()});
        held_.erase(it);
    }
    unpinsWaiting_.store(!unpins_.empty() || !releases_.empty());
}

void Synth::unpinDue() {
    const std::uint64_t done = tuneCommandsDone_.load(std::memory_order_acquire);
    std::erase_if(unpins_, [&](const PendingUnpin& u) {
        if (u.afterCommand > done) return false;
        auto f = std::find_if(fonts_.begin(), fonts_.end(), [&](const Font& x) { return x.id == u.fontId; });
        if (f == fonts_.end()) return true;  // its SoundFont has gone, and the pins with it
        auto pinIt = f->pins.find(u.key);
        if (pinIt != f->pins.end() && --pinIt->second == 0) {
            fluid_synth_unpin_preset(loader_, f->id, u.key.first, u.key.second);
            f->pins.erase(pinIt);
        }
        return true;
    });
}

std::vector<std::uint64_t> Synth::collect() {
    std::vector<std::uint64_t> released;
    std::vector<fluid_sfont_t*> removed;
    RendererNews n;
    while (news_.pop(n)) {
        if (n.type == RendererNews::Released)
            released.push_back(n.token);
        else
            removed.push_back(n.font);
    }
    removedFonts_.insert(removedFonts_.end(), removed.begin(), removed.end());
    // Tried only when there is work, and never waited for: a SoundFont may be loading
    // under it, and the service thread has streams to fill. The work stays for later.
    std::unique_lock lock(fontMutex_, std::defer_lock);
    if ((!removedFonts_.empty() || unpinsWaiting_.load() || backlogWaiting_.load()) && lock.try_lock()) {
        flushFonts();
        takeReleases();
        unpinDue();
        unpinsWaiting_.store(!unpins_.empty() || !releases_.empty());
        bool freed = false;
        for (fluid_sfont_t* font : std::exchange(removedFonts_, {})) {
            auto f = std::find_if(fonts_.begin(), fonts_.end(), [&](const Font& x) { return x.sfont == font; });
            if (f == fonts_.end()) continue;
            fluid_synth_sfunload(loader_, f->id, 0);
            fonts_.erase(f);
            freed = true;
        }
        lock.unlock();
        // Samples are many small blocks; hand the freed ones back to the system.
        if (freed) malloc_trim(0);
    }
    return released;
}

// ---------------------------------------------------------------- tunes

bool Synth::play(std::uint64_t token, const MidiSong* song) {
    if (!tuneCommands_.push({TuneCommand::Play, token, song})) return false;
    tuneCommandsSent_.fetch_add(1);
    wake();
    return true;
}

bool Synth::stop(std::uint64_t token) {
    if (!tuneCommands_.push({TuneCommand::Stop, token, nullptr})) return false;
    tuneCommandsSent_.fetch_add(1);
    wake();
    return true;
}

// ---------------------------------------------------------------- renderer

void Synth::wake() {
    wakeSeq_.fetch_add(1, std::memory_order_release);
    wakeSeq_.notify_one();
}

void Synth::startThread() {
    renderer_ = std::thread(&Synth::rendererLoop, this);
}

void Synth::stopThread() {
    if (!renderer_.joinable()) return;
    quitting_.store(true);
    wake();
    renderer_.join();
}

void Synth::rendererLoop() {
    ::pthread_setname_np(::pthread_self(), "tumbly-synth");  // told apart in top and /proc
    for (;;) {
        const std::uint32_t seen = wakeSeq_.load(std::memory_order_acquire);
        if (quitting_.load()) return;
        step(static_cast<int>(MusicRing::capacity()) * MusicBlock::kFrames, true);
        wakeSeq_.wait(seen, std::memory_order_acquire);
    }
}

void Synth::renderAhead(int frames) {
    step(frames, false);
}

std::int64_t Synth::buffered() const {
    return producedFrames_ - consumedFrames_.load(std::memory_order_acquire);
}

void Synth::step(int wantFrames, bool batch) {
    TuneCommand c;
    while (tuneCommands_.pop(c)) {
        applyTuneCommand(c);
        tuneCommandsDone_.fetch_add(1, std::memory_order_release);
    }
    if (state_ == State::Idle) applyFontCommands();
    // Whole batches while the ring has room, or whatever it lacks when it runs low.
    if (batch && state_ != State::Idle && MusicRing::capacity() - music_.size() < kBatchBlocks &&
        music_.size() > kBatchBlocks)
        return;
    while (state_ != State::Idle && buffered() < wantFrames && music_.writeSlot()) renderBlock();
}

void Synth::applyFontCommands() {
    FontCommand f;
    while (fontCommands_.pop(f)) fontsWaiting_.push_back(f);
    for (const FontCommand& w : fontsWaiting_) {
        if (w.type == FontCommand::Add) {
            fluid_synth_add_sfont(synth_, w.font);
        } else {
            fluid_synth_remove_sfont(synth_, w.font);
            news_.push({RendererNews::FontRemoved, 0, w.font});
        }
    }
    if (!fontsWaiting_.empty()) onNews_();
    fontsWaiting_.clear();
}

void Synth::applyTuneCommand(const TuneCommand& c) {
    const bool current = state_ != State::Idle && (c.type == TuneCommand::Play || c.token == token_);
    if (current) {
        // The mixer fades what it has; it must have enough of it.
        while (buffered() < kFadeMaterial && music_.writeSlot() && state_ != State::Idle) renderBlock();
        if (state_ != State::Idle) finishTune();
    }
    // A stop of any other play finds it already finished: a play always starts here
    // before its stop arrives, and a later play finishes it.
    if (c.type != TuneCommand::Play) return;
    applyFontCommands();
    song_ = c.song;
    token_ = c.token;
    next_ = 0;
    pos_ = 0;
    tailPos_ = 0;
    state_ = State::Playing;
    fluid_synth_set_polyphony(synth_, PolyphonyFor(*song_));
}

void Synth::finishTune() {
    // Between tunes the synth goes back to its GM power-on state.
    fluid_synth_all_sounds_off(synth_, -1);
    // A stopped voice lets go of its samples only once a render has finished it.
    fluid_synth_write_float(synth_, 64, left_.data(), 0, 1, right_.data(), 0, 1);
    fluid_synth_system_reset(synth_);
    news_.push({RendererNews::Released, token_, nullptr});
    onNews_();
    state_ = State::Idle;
    song_ = nullptr;
    token_ = 0;
}

void Synth::dispatch(const MidiEvent& e) {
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
        case 0xF0: {
            const auto body = song_->sysex(e);
            if (!body.empty())
                fluid_synth_sysex(synth_, reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()),
                                  nullptr, nullptr, nullptr, 0);
            break;
        }
    }
}

void Synth::renderInto(float* out, int frames) {
    fluid_synth_write_float(synth_, frames, left_.data(), 0, 1, right_.data(), 0, 1);
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = left_[i];
        out[2 * i + 1] = right_[i];
    }
}

void Synth::renderBlock() {
    MusicBlock& b = *music_.writeSlot();
    b.token = token_;
    b.frames = 0;
    b.ended = b.last = false;
    if (state_ == State::Playing) {
        b.pos = pos_;
        const MidiSong& song = *song_;
        int dispatched = 0;
        while (b.frames < MusicBlock::kFrames) {
            while (next_ < song.events.size() && song.events[next_].frame <= pos_ && dispatched < kMostEventsPerBlock) {
                dispatch(song.events[next_++]);
                ++dispatched;
            }
            if (pos_ >= song.endFrame) break;
            std::int64_t until = song.endFrame;
            // Past the budget, the rest of the block sounds before more events go in.
            if (dispatched == kMostEventsPerBlock)
                until = std::min<std::int64_t>(until, pos_ + MusicBlock::kFrames - b.frames);
            else if (next_ < song.events.size())
                until = std::min<std::int64_t>(until, song.events[next_].frame);
            const int n = static_cast<int>(std::min<std::int64_t>(MusicBlock::kFrames - b.frames, until - pos_));
            renderInto(b.samples + 2 * b.frames, n);
            pos_ += n;
            b.frames += n;
        }
        if (pos_ >= song.endFrame) {
            // The tune's own end: what still sounds rings out. A note left without its
            // note-off is released here rather than held.
            b.ended = true;
            for (int ch = 0; ch < 16; ++ch) {
                fluid_synth_cc(synth_, ch, 64, 0);
                fluid_synth_all_notes_off(synth_, ch);
            }
            state_ = State::Tail;
            tailPos_ = 0;
        }
    } else {
        b.pos = pos_ + tailPos_;
        const int n = MusicBlock::kFrames;
        renderInto(b.samples, n);
        float peak = 0.0f;
        for (int i = 0; i < 2 * n; ++i) peak = std::max(peak, std::fabs(b.samples[i]));
        if (tailPos_ + n > kTailMost - kTailFade) {
            for (int i = 0; i < n; ++i) {
                const float g = std::max(0.0f, static_cast<float>(kTailMost - tailPos_ - i) / kTailFade);
                b.samples[2 * i] *= g;
                b.samples[2 * i + 1] *= g;
            }
        }
        b.frames = n;
        tailPos_ += n;
        if ((peak < kTailSilence && fluid_synth_get_active_voice_count(synth_) == 0) || tailPos_ >= kTailMost)
            b.last = true;
    }
    producedFrames_ += b.frames;
    music_.commit();
    if (b.last) finishTune();
}

}  // namespace tumbly::audio
