// The SDL output and its watcher thread.
#include "audio/output_device.h"

#include <SDL.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/synth.h"

namespace tumbly::audio {
namespace {

using namespace std::chrono_literals;
constexpr const char* kOutputName = "Tumbly the Jukebox";
// A sound server that is stopped or gone may never answer: opening and closing are
// given this long, then left to finish (or not) on their own thread.
constexpr auto kSdlCallLimit = 2000ms;
// An open output whose callback has not run for this long is lost, whatever SDL says;
// a busy machine (load 13 on two cores) starves a working one for over a second.
constexpr auto kSilentOutputLimit = 2500ms;
// While the output is lost, a new one is tried this often.
constexpr auto kRetryEvery = 1000ms;
// A lost output not back after this long is given up on: what plays ends, and the next
// play is told there is no sound output, rather than tunes playing on to nowhere.
constexpr auto kGiveUpAfter = 3000ms;
// An open output is looked at this often; the loss it looks for lasts 2.5 s, and each
// look wakes a core while the music plays.
constexpr auto kWatchEvery = 500ms;
constexpr auto kClockEvery = 20ms;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The callback's side of the hand-over: it mixes only while live, and the device thread
// takes the mix over by clearing live and seeing running fall to 0 (the callback never
// waits, so that takes at most one callback's time). One gate per opened device, kept
// alive by whatever may still call through it.
struct OutputDevice::Gate {
    std::atomic<bool> live{false};
    std::atomic<int> running{0};
    std::atomic<std::int64_t> lastCall{0};
    OutputDevice* owner = nullptr;

    static void Callback(void* user, std::uint8_t* stream, int len) {
        auto* g = static_cast<Gate*>(user);
        g->running.fetch_add(1);
        if (g->live.load()) {
            g->owner->mix_(reinterpret_cast<std::int16_t*>(stream), len / 4);
            g->lastCall.store(NowNs());
        } else {
            std::memset(stream, 0, static_cast<std::size_t>(len));
        }
        g->running.fetch_sub(1);
    }
};

OutputDevice::OutputDevice(Mix mix, Pending pending, EndAll endAll)
    : mix_(std::move(mix)), pending_(std::move(pending)), endAll_(std::move(endAll)) {
    // SIGTERM and SIGINT must still reach the application.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // How the desktop's mixer shows our stream: name, icon and role, through SDL's
    // PulseAudio and PipeWire backends and through the sound servers' own variables.
    SDL_SetHint(SDL_HINT_APP_NAME, kOutputName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kOutputName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, kOutputName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "music");
    ::setenv("PULSE_PROP", "application.icon_name='tumbly' media.role='music'", 0);
    ::setenv("PIPEWIRE_PROPS", "{ application.icon-name = tumbly media.role = Music }", 0);
}

OutputDevice::~OutputDevice() {
    shutdown();
}

void OutputDevice::shutdown() {
    if (thread_.joinable()) {
        quitting_.store(true);
        wake_.release();
        thread_.join();
    }
    takeOver();
    if (device_) {
        closeNow(true);
    } else if (sdlStarted_) {
        callSdl([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); }, kSdlCallLimit);
        sdlStarted_ = false;
    }
}

// SDL's audio calls unfinished in this process: SDL's audio may not be entered while
// one hangs (its state is one per process, shared by every engine).
std::atomic<int> gSdlCallsOut{0};

void SettleSdlCalls() {
    const auto until = std::chrono::steady_clock::now() + kSdlCallLimit;
    while (gSdlCallsOut.load() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
}

template <typename F>
bool OutputDevice::callSdl(F&& f, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (gSdlCallsOut.load() > 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    gSdlCallsOut.fetch_add(1);
    auto finished = std::make_shared<std::binary_semaphore>(0);
    std::thread([finished, f = std::forward<F>(f)]() mutable {
        f();
        gSdlCallsOut.fetch_sub(1);
        finished->release();
    }).detach();
    return finished->try_acquire_for(limit);
}

bool OutputDevice::start() {
    thread_ = std::thread(&OutputDevice::loop, this);
    return usable();
}

bool OutputDevice::usable() {
    if (usable_.load()) return true;
    const std::uint32_t before = attempts_.load();
    wantOpen_.store(true);
    wake_.release();
    const auto until = std::chrono::steady_clock::now() + kSdlCallLimit + 500ms;
    while (attempts_.load() == before && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    return usable_.load();
}

bool OutputDevice::usableSoon() {
    if (usable_.load()) return true;
    wantOpen_.store(true);
    wake_.release();
    return false;
}

void OutputDevice::wantOpen() {
    if (open_.load()) return;
    wantOpen_.store(true);
    wake_.release();
}

void OutputDevice::silentAWhile() {
    if (!idleAsked_.exchange(true)) wake_.release();
}

bool OutputDevice::openNow(bool usableIfFailed) {
    struct Result {
        std::uint32_t device = 0;
        bool started = false;
        bool closeWhenIdle = true;
        std::string error;
        std::atomic<bool> claimed{false};  // by whichever of the two threads is last
    };
    auto result = std::make_shared<Result>();
    auto gate = std::make_shared<Gate>();
    gate->owner = this;
    gate->lastCall.store(NowNs());
    const bool wasStarted = sdlStarted_;
    const bool called = callSdl(
        [result, gate, wasStarted] {
            bool started = wasStarted;
            // A sound server that went away (even while we were idle) leaves SDL's
            // connection to it dead: only a fresh start of SDL's audio finds the new
            // one. So a failed open of a started SDL is tried once more from the start.
            for (int attempt = 0; attempt < 2 && !result->device; ++attempt) {
                const bool before = started;
                if (!started) started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
                if (!started) break;
                SDL_AudioSpec want{};
                SDL_AudioSpec have{};
                want.freq = kSampleRate;
                want.format = AUDIO_S16SYS;
                want.channels = 2;
                want.samples = kOutputFrames;
                want.callback = &Gate::Callback;
                want.userdata = gate.get();
                result->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
                if (!result->device) {
                    result->error = SDL_GetError();
                    SDL_QuitSubSystem(SDL_INIT_AUDIO);
                    started = false;
                    if (!before) break;
                }
            }
            if (result->device) {
                // The disk driver's file is a recording, begun afresh at each open:
                // kept open, it stays one timeline.
                const char* driver = SDL_GetCurrentAudioDriver();
                result->closeWhenIdle = !(driver && std::strcmp(driver, "disk") == 0);
            }
            result->started = started;
            if (result->claimed.exchange(true)) {
                // Given up on by the device thread while it hung: no one else closes it.
                if (result->device) SDL_CloseAudioDevice(result->device);
            } else if (result->device) {
                // Live before its first callback, which comes at once and would otherwise
                // put a period of silence ahead of the sounds waiting for it.
                gate->live.store(true);
                SDL_PauseAudioDevice(result->device, 0);
            }
        },
        kSdlCallLimit);
    if (!called && !result->claimed.exchange(true)) {
        if (!complained_) std::fprintf(stderr, "tumbly: the sound server does not answer; music and sounds wait.\n");
        complained_ = true;
        usable_.store(usableIfFailed);
        attempts_.fetch_add(1);
        return false;
    }
    sdlStarted_ = result->started;
    if (!result->device) {
        if (!complained_)
            std::fprintf(stderr, "tumbly: no audio output, music and sounds are off: %s\n", result->error.c_str());
        complained_ = true;
        usable_.store(usableIfFailed);
        attempts_.fetch_add(1);
        return false;
    }
    if (complained_ && lost_ && !lossUntold_) std::fprintf(stderr, "tumbly: the audio output is back.\n");
    complained_ = false;
    lossUntold_ = false;
    device_ = result->device;
    closeWhenIdle_ = result->closeWhenIdle;
    gate_ = gate;
    idleAsked_.store(false);
    gate_->live.store(true);
    open_.store(true);
    usable_.store(true);
    attempts_.fetch_add(1);
    return true;
}

void OutputDevice::takeOver() {
    if (!gate_) return;
    gate_->live.store(false);
    while (gate_->running.load() != 0) std::this_thread::sleep_for(1ms);
}

void OutputDevice::closeNow(bool lost) {
    const std::uint32_t device = device_;
    device_ = 0;
    open_.store(false);
    if (lost) sdlStarted_ = false;
    callSdl(
        [device, lost, gate = gate_] {
            SDL_CloseAudioDevice(device);
            if (lost) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        },
        kSdlCallLimit);
}

void OutputDevice::tellLoss() {
    if (lossUntold_) std::fprintf(stderr, "tumbly: the audio output went away; trying to open it again.\n");
    lossUntold_ = false;
}

void OutputDevice::clockTick() {
    static thread_local std::vector<std::int16_t> scratch(static_cast<std::size_t>(kOutputFrames) * 2);
    const auto elapsed = std::chrono::steady_clock::now() - clockFrom_;
    const std::int64_t due =
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * kSampleRate / 1'000'000;
    while (clockFrames_ < due) {
        const int n = static_cast<int>(std::min<std::int64_t>(kOutputFrames, due - clockFrames_));
        mix_(scratch.data(), n);
        clockFrames_ += n;
        unheard_.fetch_add(n);
    }
}

void OutputDevice::loop() {
    ::pthread_setname_np(::pthread_self(), "tumbly-output");  // told apart in top and /proc
    while (!quitting_.load()) {
        // With nothing open and nothing lost, only a request (each one wakes us) brings
        // work: an idle jukebox is not woken ten times a second.
        if (device_ || lost_)
            (void)wake_.try_acquire_for(lost_ ? kClockEvery : kWatchEvery);
        else
            wake_.acquire();
        if (quitting_.load()) break;
        const auto now = std::chrono::steady_clock::now();
        if (idleAsked_.exchange(false) && device_ && closeWhenIdle_) {
            takeOver();
            // A sound may have been sent after the callback last looked. Its sender
            // looks at open_ after sending: cleared first, one of us sees the other.
            open_.store(false);
            if (pending_()) {
                open_.store(true);
                gate_->live.store(true);
            } else {
                closeNow(false);
            }
        }
        bool lostNow = false;
        // What was sent while the output was closed waits for this open; without one
        // it is refused, and so is what comes next, until a later try succeeds.
        if (wantOpen_.exchange(false) && !device_ && !lost_ && !openNow() && pending_()) endAll_(false);
        if (wantOpen_.load() && lost_) wantOpen_.store(false);  // the clock has it
        if (device_) {
            const auto silent = std::chrono::nanoseconds(NowNs() - gate_->lastCall.load());
            if (silent > kSilentOutputLimit || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
                takeOver();
                closeNow(true);
                lostNow = pending_();
                // A server back by the first new try (restarted) is not worth a word.
                if (!complained_) lossUntold_ = true;
                complained_ = true;
                if (!lostNow) tellLoss();
                // Without anything to sound, the next play opens a new one.
                usable_.store(lostNow);
            }
        }
        if (lostNow && !lost_) {
            lost_ = true;
            usable_.store(true);
            clockFrom_ = now;
            clockFrames_ = 0;
            nextTry_ = now + kRetryEvery;
        }
        if (lost_) {
            clockTick();
            if (!pending_()) {
                lost_ = false;
                usable_.store(false);
            } else if (std::chrono::steady_clock::now() >= nextTry_) {
                // Unusable, if this last try fails, before its failure is seen and
                // before any end is told: what is played or opened next hears there is
                // no output. A later open that succeeds undoes it.
                const bool lastTry = std::chrono::steady_clock::now() - clockFrom_ >= kGiveUpAfter;
                if (openNow(!lastTry)) {
                    lost_ = false;
                    usable_.store(true);
                    continue;
                }
                tellLoss();
                if (lastTry) {
                    lost_ = false;
                    endAll_(true);
                    continue;
                }
                nextTry_ = std::chrono::steady_clock::now() + kRetryEvery;
                usable_.store(true);
            }
        }
    }
}

}  // namespace tumbly::audio
