// The mixer: what plays, and how it reaches the output.
//
// Threads, and what each owns (with the name it carries in /proc, top and gdb):
// - Control threads (the app's callers of play/stop/open/close): send commands and
//   never wait for the output. They own inFlight_ (every source not yet let go, with
//   its end handler), under controlMutex_.
// - The renderer (Synth, audio/synth.cpp; tumbly-synth): owns the playing FluidSynth
//   synth and the state of the tune; renders it up to 0.37 s ahead into the music ring.
//   It takes no lock of ours and never reads a file.
// - The callback (OutputDevice's, on SDL's SDLAudioP<n>, or its clock while there is no
//   output, or its endAll() when the output is given up on or cannot be had, or
//   render() offline; never two at once): owns music_, wavs_, the volume ramp and the
//   limiter. It takes no lock, allocates nothing, never waits and never skips a block:
//   what the renderer has not delivered is left silent and counted in missing_.
// - The service thread (tumbly-service): runs end handlers, fills WAV streams, lets go
//   of what the callback and the renderer are done with, tells the renderer to stop the
//   tunes endAll() ended, and frees SoundFonts and pins.
// - The device thread (OutputDevice; tumbly-output): opens the SDL output for what was
//   sent while it was closed (or, when it cannot, refuses all of it through endAll),
//   watches and closes it, each call under a time limit; it reads the callback's state
//   only after taking the mix over through the gate (output_device.cpp).
// - The SoundFont loader (Synth::startLoading): reads the first SoundFont.
// The loudness meter (audio/loudness.cpp) renders on the app's measuring thread through
// an Offline engine of its own, which shares no thread, lock or synth with this one.
//
// Locks, two, never both at once:
// - controlMutex_ (here): inFlight_, the token counter, and the pushing end of the
//   command rings to the callback and to the renderer (one producer each).
// - Synth::fontMutex_: the loader synth, the SoundFonts, their pins, the pushing end
//   of the renderer's SoundFont ring and its backlog. Held across file reading;
//   neither the renderer nor the callback ever takes it, and the service thread and a
//   close only try it: what they find it held for waits for its next holder.
// Everything else passes through single-producer rings (audio/rings.h) and atomics:
// control -> callback (commands_), control -> renderer (tune and SoundFont commands),
// renderer -> callback (music blocks), callback -> service (events_), renderer ->
// service (what it let go), control -> fontMutex_'s next holder (presets let go).
#include "audio/mixer.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "audio/wav_stream.h"

namespace tumbly::audio {
namespace {

constexpr int kStopFade = kSampleRate * 60 / 1000;  // long enough not to click
constexpr int kWavFade = kSampleRate * 20 / 1000;
// Peaks are held under -1 dBFS by gain that moves smoothly, never by clipping.
constexpr float kLimiterCeiling = 0.891f;
// The gain comes back up from a peak over this long.
constexpr float kLimiterReleasePerChunk = 32.0f / (kSampleRate * 0.2f);
// Silence this long closes the output, so an idle jukebox keeps no stream open.
constexpr int kIdleBeforeClose = kSampleRate;

}  // namespace

std::vector<std::string> SoundFontCandidates(const std::string& chosen) {
    std::vector<std::string> list;
    auto add = [&](const std::string& path, const char* whose) {
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (!std::filesystem::exists(status))
            std::fprintf(stderr, "tumbly: %s names the SoundFont %s, which does not exist; it is not used.\n", whose,
                         path.c_str());
        else if (std::filesystem::is_directory(status))
            std::fprintf(stderr, "tumbly: %s names %s, which is a folder, not a SoundFont; it is not used.\n", whose,
                         path.c_str());
        else if (!std::filesystem::is_regular_file(status))
            std::fprintf(stderr, "tumbly: %s names %s, which is a pipe or device, not a SoundFont; it is not used.\n",
                         whose, path.c_str());
        list.push_back(path);
    };
    if (const char* env = std::getenv("TUMBLY_SOUNDFONT"); env && *env) add(env, "TUMBLY_SOUNDFONT");
    if (!chosen.empty()) add(chosen, "The SoundFont setting");
    list.emplace_back("/usr/share/sounds/sf2/default-GM.sf2");
    list.emplace_back("/usr/share/sounds/sf3/default-GM.sf3");
    return list;
}

Engine::Engine(Mode mode) : Engine(mode, SoundFontCandidates()) {}

Engine::Engine(Mode mode, std::vector<std::string> soundFonts)
    : mode_(mode), synth_(std::move(soundFonts), [this] { wakeService(); }) {
    acc_.assign(kMaxBlock * 2, 0.0f);
    wavBuf_.assign(kMaxBlock * 2, 0.0f);
    if (!synth_.made()) return;
    synth_.startLoading();
    if (mode_ == Mode::Device) {
        output_ =
            std::make_unique<OutputDevice>([this](std::int16_t* out, int frames) { mixS16(out, frames); },
                                           [this] { return soundsPending(); }, [this](bool heard) { endAll(heard); });
        synth_.startThread();
        serviceThread_ = std::thread(&Engine::serviceLoop, this);
        output_->start();
    }
}

Engine::~Engine() {
    if (output_) output_->shutdown();  // the callback has returned for good after this
    synth_.stopThread();               // and the renderer, before the tunes it reads go
    if (serviceThread_.joinable()) {
        quitting_.store(true);
        wakeService();
        serviceThread_.join();
    }
    output_.reset();
}

bool Engine::available() {
    if (!synth_.made()) return false;
    return mode_ == Mode::Offline || output_->usable();
}

bool Engine::usableSoon() {
    if (!synth_.made()) return false;
    return mode_ == Mode::Offline || output_->usableSoon();
}

void Engine::setVolume(int percent) {
    percent = std::clamp(percent, 0, 100);
    volumePercent_.store(percent, std::memory_order_relaxed);
    gainTarget_.store(static_cast<float>(percent) / 100.0f, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- control side

std::uint64_t Engine::send(Command c, std::shared_ptr<const MidiSong> song, std::shared_ptr<WavStream> wav,
                           EndHandler onEnd) {
    // Nothing here waits for the output: the sound is sent first and the device thread
    // opens the output after; the callback then mixes it from its first frame, the
    // renderer having rendered ahead meanwhile. One that cannot be had refuses it.
    if (!usableSoon()) return 0;
    std::lock_guard lock(controlMutex_);
    c.token = nextToken_++;
    const bool midi = c.type == Command::PlayMidi;
    const MidiSong* raw = song.get();
    inFlight_[c.token] = InFlight{std::move(song), std::move(wav), std::move(onEnd), midi ? 2 : 1};
    // The callback hears of it first, so that no block of it comes before its play.
    if (!commands_.push(c) || (midi && !synth_.play(c.token, raw))) {
        inFlight_.erase(c.token);
        return 0;
    }
    if (output_) output_->wantOpen();
    return c.token;
}

std::uint64_t Engine::playMidi(std::shared_ptr<const MidiSong> song, EndHandler onEnd, float gain) {
    if (!song) return 0;
    return send({Command::PlayMidi, 0, nullptr, gain}, std::move(song), nullptr, std::move(onEnd));
}

std::uint64_t Engine::playWav(std::shared_ptr<WavStream> stream, EndHandler onEnd, float gain) {
    if (!stream) return 0;
    WavStream* raw = stream.get();
    return send({Command::PlayWav, 0, raw, gain}, nullptr, std::move(stream), std::move(onEnd));
}

void Engine::stop(std::uint64_t token) {
    std::lock_guard lock(controlMutex_);
    auto it = inFlight_.find(token);
    if (it == inFlight_.end()) return;
    it->second.onEnd = nullptr;
    commands_.push({Command::Stop, token, nullptr});
    if (it->second.song) synth_.stop(token);
}

std::int64_t Engine::heardFrames(std::uint64_t token) const {
    if (token == 0 || heardToken_.load(std::memory_order_acquire) != token) return -1;
    return heardFrames_.load(std::memory_order_relaxed);
}

void Engine::service() {
    std::vector<std::pair<EndHandler, bool>> handlers;
    std::vector<InFlight> released;
    std::vector<std::shared_ptr<WavStream>> streams;
    const std::vector<std::uint64_t> rendered = synth_.collect();
    {
        std::lock_guard lock(controlMutex_);
        auto letGo = [&](std::uint64_t token) {
            auto it = inFlight_.find(token);
            if (it == inFlight_.end() || --it->second.holders > 0) return;
            released.push_back(std::move(it->second));
            inFlight_.erase(it);
        };
        Event e;
        while (events_.pop(e)) {
            if (e.type == Event::Released) {
                letGo(e.token);
                continue;
            }
            if (e.type == Event::Abandoned) {
                synth_.stop(e.token);  // a no-op once the renderer has finished it
                continue;
            }
            auto it = inFlight_.find(e.token);
            if (it != inFlight_.end() && it->second.onEnd)
                handlers.emplace_back(std::move(it->second.onEnd), e.type == Event::Ended);
            if (it != inFlight_.end()) it->second.onEnd = nullptr;
        }
        for (std::uint64_t token : rendered) letGo(token);
        for (auto& [token, f] : inFlight_)
            if (f.wav && f.wav->wantsMore()) streams.push_back(f.wav);
    }
    for (auto& s : streams) s->fill();
    for (auto& [handler, heard] : handlers) handler(heard);
    released.clear();  // streams close here, off the audio thread
}

void Engine::serviceLoop() {
    using namespace std::chrono_literals;
    ::pthread_setname_np(::pthread_self(), "tumbly-service");  // told apart in top and /proc
    while (!quitting_.load()) {
        service();
        bool busy;
        {
            std::lock_guard lock(controlMutex_);
            busy = !inFlight_.empty();
        }
        // While something sounds, WAV streams are topped up at least this often; idle,
        // nothing wakes the thread but news.
        if (busy)
            (void)serviceWake_.try_acquire_for(50ms);
        else
            serviceWake_.acquire();
    }
}

void Engine::render(std::int16_t* out, int frames) {
    if (mode_ != Mode::Offline) return;
    while (frames > 0) {
        const int n = std::min(frames, kMaxBlock);
        service();
        synth_.renderAhead(n);
        mixS16(out, n);
        out += 2 * n;
        frames -= n;
    }
    service();
}

// ---------------------------------------------------------------- mixing side
// Everything below runs in the callback: no locks, no allocation, no I/O.

void Engine::emit(Event::Type type, std::uint64_t token) {
    events_.push(Event{type, token});
    wakeService_ = true;
}

bool Engine::soundsPending() const {
    if (!commands_.empty() || music_.current || music_.want || limiterLeft_ > 0) return true;
    for (const WavVoice& v : wavs_)
        if (v.stream) return true;
    return false;
}

void Engine::mixS16(std::int16_t* out, int frames) {
    while (frames > 0) {
        const int n = std::min(frames, kMaxBlock);
        periodLeft_ = frames;
        drainCommands();
        std::fill(acc_.begin(), acc_.begin() + 2 * n, 0.0f);
        const bool music = mixMusic(acc_.data(), n);
        const bool wav = mixWavs(acc_.data(), n);
        if (music || wav) {
            applyVolume(acc_.data(), n);
            limiterLeft_ = kLimiterDelay;
            silentFrames_ = 0;
        } else {
            gainNow_ = -1.0f;  // nothing sounds: the next sound starts at the volume set
            silentFrames_ += n;
        }
        if (limiterLeft_ > 0) {
            limit(acc_.data(), out, n);
            if (!music && !wav) limiterLeft_ = std::max(0, limiterLeft_ - n);
        } else {
            std::memset(out, 0, sizeof(std::int16_t) * 2 * n);
        }
        out += 2 * n;
        frames -= n;
    }
    if (output_ && silentFrames_ >= kIdleBeforeClose && !soundsPending()) output_->silentAWhile();
    if (wakeService_) {
        wakeService_ = false;
        wakeService();
    }
    if (wakeSynth_) {
        wakeSynth_ = false;
        synth_.wake();
    }
}

void Engine::drainCommands() {
    Command c;
    while (commands_.pop(c)) {
        switch (c.type) {
            case Command::PlayMidi:
                if (music_.want && music_.want != music_.current) {  // never started: cut before its first note
                    emit(Event::Ended, music_.want);
                    emit(Event::Released, music_.want);
                }
                if (music_.current && !music_.fading) {
                    if (!music_.endTold) emit(Event::Ended, music_.current);
                    music_.endTold = true;
                    music_.fading = true;
                    music_.fadeLeft = kStopFade;
                }
                music_.want = music_.newest = c.token;
                music_.wantGain = c.gain;
                break;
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
                *slot = WavVoice{c.wav, c.token, false, 0, kWavGain * c.gain};
                break;
            }
            case Command::Stop:
                if (music_.want == c.token && music_.current != c.token) {
                    emit(Event::Released, c.token);
                    music_.want = 0;
                } else if (music_.current == c.token) {
                    if (music_.want == c.token) music_.want = 0;
                    if (!music_.fading) {
                        music_.fading = true;
                        music_.fadeLeft = kStopFade;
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

// Every sound ends now, each told once, as if it had played out (heard) or as refused;
// blocks of the tunes left in the ring are dropped as the next tune's come.
void Engine::endAll(bool heard) {
    drainCommands();
    const Event::Type told = heard ? Event::Ended : Event::Refused;
    auto endTune = [&](std::uint64_t token, bool endTold) {
        if (!endTold) emit(told, token);  // a stopped tune's has no handler left
        emit(Event::Released, token);
        emit(Event::Abandoned, token);
    };
    if (music_.want && music_.want != music_.current) endTune(music_.want, false);
    if (music_.current) endTune(music_.current, music_.endTold);
    music_.want = music_.current = 0;
    music_.fading = false;
    music_.endTold = false;
    heardToken_.store(0, std::memory_order_release);
    for (WavVoice& v : wavs_) {
        if (!v.stream) continue;
        if (!v.fading) emit(told, v.token);  // a stopped sound has no end to tell
        emit(Event::Released, v.token);
        v = WavVoice{};
    }
    // What was in the limiter's delay line is not heard later.
    limiterLeft_ = 0;
    std::fill(std::begin(limiterIn_), std::end(limiterIn_), 0.0f);
    std::fill(std::begin(chunkGain_), std::end(chunkGain_), 1.0f);
    limiterGain_ = 1.0f;
    gainNow_ = -1.0f;
    wakeService_ = false;
    wakeService();
}

bool Engine::mixMusic(float* acc, int frames) {
    MusicRing& ring = synth_.music();
    bool any = music_.current || music_.want;
    int done = 0;
    while (done < frames) {
        MusicBlock* b = ring.front();
        if (!b) {
            // The renderer is late: a hole, left silent rather than waited for.
            if (music_.current) missing_.fetch_add(frames - done, std::memory_order_relaxed);
            break;
        }
        if (b->token != music_.current) {
            if (music_.current == 0 && b->token == music_.want) {
                // A tune starts with a whole period or not yet: begun on a renderer still
                // at its first blocks, it would have a hole a few blocks in.
                if (!wantReady(periodLeft_ - done)) break;
                music_.current = b->token;
                music_.gain = music_.wantGain;
                music_.offset = 0;
                music_.fading = false;
                music_.endTold = false;
                any = true;
            } else if (b->token > music_.newest) {
                // Its play reached the renderer after this callback looked for commands.
                drainCommands();
                if (b->token > music_.newest) break;
                continue;
            } else {
                popMusic();
                continue;
            }
        }
        const int take = std::min(b->frames - music_.offset, frames - done);
        const float* in = b->samples + 2 * music_.offset;
        float* to = acc + 2 * done;
        if (music_.fading) {
            const int n = std::min(take, music_.fadeLeft);
            for (int i = 0; i < n; ++i) {
                const float g = music_.gain * static_cast<float>(music_.fadeLeft - i) / kStopFade;
                to[2 * i] += in[2 * i] * g;
                to[2 * i + 1] += in[2 * i + 1] * g;
            }
            music_.fadeLeft -= n;
            music_.offset += n;
            synth_.consumed(n);
            done += n;
            if (music_.fadeLeft == 0) {
                emit(Event::Released, music_.current);
                heardToken_.store(0, std::memory_order_release);
                music_.current = 0;
                music_.fading = false;
                popMusic();
                continue;
            }
        } else {
            const float g = music_.gain;
            if (g == 1.0f) {
                for (int i = 0; i < 2 * take; ++i) to[i] += in[i];
            } else {
                for (int i = 0; i < 2 * take; ++i) to[i] += in[i] * g;
            }
            music_.offset += take;
            synth_.consumed(take);
            done += take;
        }
        heardFrames_.store(b->pos + music_.offset, std::memory_order_relaxed);
        heardToken_.store(music_.current, std::memory_order_release);
        if (music_.offset == b->frames) {
            const bool ended = b->ended, last = b->last;
            popMusic();
            if (ended && !music_.endTold) {
                music_.endTold = true;
                emit(Event::Ended, music_.current);
            }
            if (last) {
                emit(Event::Released, music_.current);
                heardToken_.store(0, std::memory_order_release);
                music_.current = 0;
                music_.fading = false;
            }
        }
    }
    return any;
}

bool Engine::wantReady(int frames) const {
    const MusicRing& ring = synth_.music();
    frames = std::min(frames, static_cast<int>(MusicRing::capacity()) * MusicBlock::kFrames / 2);
    const std::size_t blocks = ring.size();
    int have = 0;
    for (std::size_t i = 0; i < blocks && have < frames; ++i) {
        const MusicBlock* b = ring.peek(i);
        if (b->token != music_.want) return true;  // the tune has no more to come
        have += b->frames;
        if (b->last) return true;
    }
    return have >= frames;
}

void Engine::popMusic() {
    MusicRing& ring = synth_.music();
    synth_.consumed(ring.front()->frames - music_.offset);
    music_.offset = 0;
    ring.pop();
    wakeSynth_ = true;
}

bool Engine::mixWavs(float* acc, int frames) {
    bool any = false;
    for (WavVoice& v : wavs_) {
        if (!v.stream) continue;
        any = true;
        const int n = v.stream->read(wavBuf_.data(), frames);
        bool done = false;
        for (int i = 0; i < n; ++i) {
            float g = v.gain;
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
            wakeService_ = true;
        }
    }
    return any;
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

// A look-ahead limiter: the output runs kLimiterDelay frames late, so the gain for
// each chunk of kLimiterChunk frames is known before it plays and reached by a
// straight ramp across the chunk before: a peak is held under the ceiling without a
// corner in the waveform.
void Engine::limit(const float* acc, std::int16_t* out, int frames) {
    constexpr int kSlots = kLimiterDelay * 2;  // frames the line holds
    for (int i = 0; i < frames; ++i) {
        const std::int64_t n = limiterFrames_;
        const int slot = static_cast<int>(n % kSlots);
        limiterIn_[2 * slot] = acc[2 * i];
        limiterIn_[2 * slot + 1] = acc[2 * i + 1];
        ++limiterFrames_;
        if (limiterFrames_ % kLimiterChunk == 0) {
            // Chunk c has come in whole: the one before it can be given its gain.
            const std::int64_t c = limiterFrames_ / kLimiterChunk - 1;
            float peak = 0.0f;
            const int first = static_cast<int>((c * kLimiterChunk) % kSlots);
            for (int k = 0; k < kLimiterChunk; ++k)
                peak = std::max(
                    {peak, std::fabs(limiterIn_[2 * (first + k)]), std::fabs(limiterIn_[2 * (first + k) + 1])});
            chunkGain_[c % 4] = peak > kLimiterCeiling ? kLimiterCeiling / peak : 1.0f;
            if (c >= 1) {
                const float from = limiterGain_;
                const float to =
                    std::min({chunkGain_[(c - 1) % 4], chunkGain_[c % 4], from + kLimiterReleasePerChunk, 1.0f});
                const int start = static_cast<int>(((c - 1) * kLimiterChunk) % kSlots);
                if (from != 1.0f || to != 1.0f) {
                    for (int k = 0; k < kLimiterChunk; ++k) {
                        const float g = from + (to - from) * static_cast<float>(k + 1) / kLimiterChunk;
                        limiterIn_[2 * (start + k)] *= g;
                        limiterIn_[2 * (start + k) + 1] *= g;
                    }
                }
                limiterGain_ = to;
            }
        }
        float l = 0.0f, r = 0.0f;
        if (limiterFrames_ > kLimiterDelay) {
            const int o = static_cast<int>((limiterFrames_ - 1 - kLimiterDelay) % kSlots);
            l = limiterIn_[2 * o];
            r = limiterIn_[2 * o + 1];
        }
        out[2 * i] = static_cast<std::int16_t>(std::lrintf(std::clamp(l, -1.0f, 1.0f) * 32767.0f));
        out[2 * i + 1] = static_cast<std::int16_t>(std::lrintf(std::clamp(r, -1.0f, 1.0f) * 32767.0f));
    }
}

}  // namespace tumbly::audio
