// The SDL output, watched from a thread of its own: no SDL call is waited for without a
// time limit, a lost or stalled output is noticed by its silence and opened anew, and
// while there is none a clock keeps the sounds going so that each still ends; one that
// stays gone ends them all.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>

namespace tumbly::audio {

// Frames the output asks for at a time (93 ms), which is also what SDL asks the sound
// server to hold: a callback starved by a busy machine for less than that leaves no
// hole (at 1024 frames, 219 holes in a minute with four busy loops). A sound starts at
// most that much after it is asked for, as before the synth rendered ahead.
inline constexpr int kOutputFrames = 4096;

// Waits (two seconds at most) for SDL audio calls that another output left running.
// FluidSynth's settings look at SDL's audio drivers too, so a new synth waits as well.
void SettleSdlCalls();

class OutputDevice {
public:
    // Fills frames of interleaved stereo 16-bit: from the output's callback, or from the
    // clock while there is no output; never from both at once.
    using Mix = std::function<void(std::int16_t* out, int frames)>;
    // Whether anything is left to sound; asked only while the callback cannot run.
    using Pending = std::function<bool()>;
    // Ends every sound at once, each told as ended, or with heard false as refused for
    // want of an output; asked only while the callback cannot run.
    using EndAll = std::function<void(bool heard)>;
    OutputDevice(Mix mix, Pending pending, EndAll endAll);
    ~OutputDevice();
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;

    // Opens the output (at most a few seconds); false when there is none, said once on
    // stderr.
    bool start();
    // Closes the output for good: no mix is called after it returns.
    void shutdown();
    // Sounds can be played: the output is open, or opens at the device thread's next
    // look, or is being replaced. False when the last try to open it failed, or a lost
    // output was given up on, and a new try (waited for, within a time limit) fails too.
    // Waits: for start-up and tests, never for a player.
    bool usable();
    // usable() without waiting: the last try's answer; when that was no, a new try is
    // asked for, whose answer the next question hears.
    bool usableSoon();
    // usable() without a new try.
    bool usableNow() const { return usable_.load(); }
    // After a sound was sent: makes sure an output (or the clock) takes it. The sound
    // waits for the output to open; when a new one cannot be had, every sound waiting
    // is refused (refuseAll) and usableNow() is false.
    void wantOpen();
    bool isOpen() const { return open_.load(); }
    // The callback's word that it has mixed only silence for a while.
    void silentAWhile();
    // Frames the clock mixed for want of an output: what a listener did not hear.
    std::int64_t unheardFrames() const { return unheard_.load(); }

private:
    struct Gate;
    void loop();
    bool openNow(bool usableIfFailed = false);  // device thread
    void closeNow(bool lost);
    void takeOver();  // the callback runs no more: the mix is ours
    void clockTick();
    void tellLoss();  // once the first new try has failed
    template <typename F>
    bool callSdl(F&& f, std::chrono::milliseconds limit);

    Mix mix_;
    Pending pending_;
    EndAll endAll_;
    std::shared_ptr<Gate> gate_;
    std::uint32_t device_ = 0;  // the device thread's alone
    bool sdlStarted_ = false;
    bool closeWhenIdle_ = true;
    bool complained_ = false;
    bool lossUntold_ = false;  // lost, and not yet said on stderr

    bool lost_ = false;                                          // the clock mixes
    std::chrono::steady_clock::time_point clockFrom_, nextTry_;  // clockFrom_: when it was lost
    std::int64_t clockFrames_ = 0;
    std::atomic<bool> open_{false};
    std::atomic<bool> usable_{false};
    std::atomic<bool> wantOpen_{false};
    std::atomic<bool> idleAsked_{false};
    std::atomic<std::uint32_t> attempts_{0};
    std::atomic<std::int64_t> unheard_{0};
    std::atomic<bool> quitting_{false};
    std::counting_semaphore<> wake_{0};
    std::thread thread_;
};

}  // namespace tumbly::audio
