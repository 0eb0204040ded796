// Sound that holds: tails that ring out, every voice of a dense tune, a limiter that
// does not square off, no missing block while the SoundFont changes, and no freeze when
// the sound server stops or goes.
#include <fcntl.h>
#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/media_device.h"
#include "audio/mixer.h"
#include "post_queue.h"
#include "sound_server.h"
#include "tone_image.h"

namespace tumbly::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr int kBlock = 256;
const std::string kFluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const std::string kTim = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Polls on the calling thread. The condition is tested before the clock, so one that already holds
// succeeds even with a limit of zero. The wait can overrun the limit by one sleep and one call of
// done.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// ---------------------------------------------------------------- test tunes

// A format 0 file at 480 ticks a beat and 120 beats a minute: a tick is 1/960 s.
struct SmfWriter {
    std::string track;
    // Writes a variable-length quantity: seven bits a byte, highest group first, bit 7 set on
    // every byte but the last. The groups are gathered lowest first and then copied out backwards.
    // 230 ticks become 81 66 in hex and 960 become 87 40. A 32-bit value needs at most five
    // groups, hence the buffer size.
    void delta(std::uint32_t ticks) {
        char buf[5];
        int n = 0;
        buf[n++] = static_cast<char>(ticks & 0x7F);
        while (ticks >>= 7) buf[n++] = static_cast<char>(0x80 | (ticks & 0x7F));
        while (n) track += buf[--n];
    }
    // Ticks count from the event before, not from the start of the track. The status byte is
    // written out in full for each event, so there is no running status to keep track of.
    void event(std::uint32_t ticks, std::initializer_list<int> bytes) {
        delta(ticks);
        for (int b : bytes) track += static_cast<char>(b);
    }
    // Call this once, after the last event: it appends End of Track to the track itself, and a
    // second call would append another. The delta of 0 puts the end on the same tick as the last
    // event, so a tune that should last longer needs a later event. No tempo is written, which
    // leaves the format's default of 120 beats a minute.
    std::string file() {
        event(0, {0xFF, 0x2F, 0x00});
        // Big-endian, as the format demands, whatever the host's byte order: be(480, 2) gives 01
        // E0.
        auto be = [](std::uint32_t v, int bytes) {
            std::string s;
            for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
            return s;
        };
        return "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(480, 2) + "MTrk" + be(track.size(), 4) + track;
    }
};

// The process id in the directory name keeps test processes running side by side apart. Within one
// process the same name is overwritten.
fs::path WriteTune(const std::string& name, const std::string& bytes) {
    const fs::path dir = fs::temp_directory_path() / ("tumbly-holds-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before its path is handed out.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
}

// A string-ensemble chord held one second and let go at the End of Track: all that
// follows is release and reverb.
fs::path ReleaseHeavyTune() {
    SmfWriter w;
    w.event(0, {0xC0, 48});
    w.event(0, {0xB0, 91, 127});  // reverb send
    for (int key : {48, 55, 60, 64, 67}) w.event(0, {0x90, key, 100});
    // Only the first note-off carries the wait, 960 ticks or one second; the others follow at
    // delta 0, so the whole chord is let go on one tick and End of Track lands there too.
    w.event(960, {0x80, 48, 0});
    for (int key : {55, 60, 64, 67}) w.event(0, {0x80, key, 0});
    return WriteTune("release.mid", w.file());
}

// Sixteen channels (ten on pianos and strings, the drums, five on organs) each
// striking ten-note chords four times a second for four seconds.
fs::path DenseTune(int velocity, const std::string& name) {
    SmfWriter w;
    // The entry for channel 9 is a placeholder: the loop below skips that channel, which General
    // MIDI keeps for drums.
    const int programs[16] = {0, 48, 0, 48, 19, 0, 48, 19, 0, 48, 0, 19, 48, 0, 19, 48};
    for (int ch = 0; ch < 16; ++ch)
        if (ch != 9) w.event(0, {0xC0 | ch, programs[ch]});
    for (int beat = 0; beat < 16; ++beat) {
        // 160 notes start on one tick. The term beat % 3 moves the chord up a semitone or two from
        // beat to beat, so a new chord does not strike the keys just released. The highest key is
        // 36 + 30 + 45 + 2 = 113, inside MIDI's limit of 127.
        for (int ch = 0; ch < 16; ++ch)
            for (int k = 0; k < 10; ++k)
                w.event(0, {0x90 | ch, ch == 9 ? 35 + k * 2 : 36 + ch * 2 + k * 5 + beat % 3, velocity});
        // The note-offs must work out the same keys as the note-ons above, or notes would hang.
        // The first waits 230 ticks, about 0.24 s, and the rest come with it. The next chord has
        // delta 0, so it starts while this one is still releasing and the voices pile up.
        for (int ch = 0; ch < 16; ++ch)
            for (int k = 0; k < 10; ++k)
                w.event(ch == 0 && k == 0 ? 230 : 0,
                        {0x80 | ch, ch == 9 ? 35 + k * 2 : 36 + ch * 2 + k * 5 + beat % 3, 0});
    }
    // An event without effect on the notes that pushes End of Track back: 16 chords of 230 ticks
    // plus 480 make 4160 ticks, about 4.33 s, past the 4 s that the tests render.
    w.event(480, {0xB0, 0, 0});
    return WriteTune(name, w.file());
}

// An engine with no audio device: time passes only as render() pulls frames, so results do not
// hang on the machine's speed. The member order matters. The device is built from the engine and
// the queue, and being last it is destroyed first, while both still exist.
struct Offline {
    Engine engine{Engine::Mode::Offline, {kFluid}};
    PostQueue queue;
    EngineMediaDevice device{engine, queue.poster(), queue.onNotify()};
    // Returns interleaved stereo, two samples a frame. The last block is cut to what is left: 0.5
    // s is 22050 frames, 86 full blocks and one of 34. Draining after each block runs what was
    // posted on the test's own thread, at most a block late.
    std::vector<std::int16_t> render(double seconds) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(std::lround(seconds * kSampleRate)) * 2);
        for (std::size_t f = 0; f < out.size() / 2; f += kBlock) {
            engine.render(out.data() + 2 * f, static_cast<int>(std::min<std::size_t>(kBlock, out.size() / 2 - f)));
            queue.drain();
        }
        return out;
    }
};

// The bounds are sample indices into interleaved stereo, so callers double their frame counts. The
// range must not be empty, since the sum is divided by its length.
double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// ---------------------------------------------------------------- tails

TEST(Tails, RingOutAfterTheEndWhileTheEndIsToldOnTime) {
    Offline rig;
    ASSERT_TRUE(rig.engine.waitForSoundFont());
    const int id = rig.device.open(ReleaseHeavyTune().string());
    ASSERT_NE(id, 0) << rig.device.lastError();
    ASSERT_TRUE(rig.device.play(id, true));
    std::vector<std::int16_t> out;
    long frames = 0;
    // One block at a time, so the moment of the notification is known to within 256 frames, well
    // inside the 0.02 s allowed below. The cap of three seconds turns a notification that never
    // comes into a failed check instead of an endless loop.
    while (rig.queue.notified == 0 && frames < 3 * kSampleRate) {
        const auto more = rig.render(static_cast<double>(kBlock) / kSampleRate);
        out.insert(out.end(), more.begin(), more.end());
        frames += kBlock;
    }
    EXPECT_NEAR(static_cast<double>(frames) / kSampleRate, 1.0, 0.02) << "the end is told at End of Track";
    // The level of the chord in its last 0.1 s, 4410 frames, is the yardstick for the tail, so the
    // check does not depend on how loud the SoundFont is.
    const double held = Rms(out, out.size() - 2 * 4410, out.size());
    const auto after = rig.render(0.5);
    // From 0.3 s to 0.4 s after the end the release is still there (it was cut at 0.1 s).
    const double tail = Rms(after, 2 * 13230, 2 * 17640);
    // Two per cent of the held level is about 34 dB down: low enough for a natural release, yet
    // well above the silence that a cut would leave.
    EXPECT_GT(tail, 0.02 * held) << "held " << held << ", 0.3 s after the end " << tail;
    rig.device.close(id);
}

TEST(Tails, RingOutThroughTheDevice) {
    const fs::path file = fs::temp_directory_path() / ("tumbly-tail-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::atomic<int> ended{0};
    {
        Engine engine(Engine::Mode::Device, {kFluid});
        ASSERT_TRUE(engine.available());
        ASSERT_TRUE(engine.waitForSoundFont());
        EngineMediaDevice device(
            engine, [&](const std::function<void()>& f) { f(); }, [&] { ++ended; });
        const int id = device.open(ReleaseHeavyTune().string());
        ASSERT_NE(id, 0);
        ASSERT_TRUE(device.play(id, true));
        ASSERT_TRUE(WaitFor([&] { return ended.load() == 1; }, 5000ms));
        std::this_thread::sleep_for(1000ms);
        device.close(id);
    }
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
    fs::remove(file);
    std::vector<std::int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    // The chord starts where the recording first sounds; its end is one second on.
    std::size_t start = 0;
    while (start < s.size() && std::abs(s[start]) < 50) ++start;
    start &= ~std::size_t{1};
    const std::size_t end = start + 2 * kSampleRate;
    ASSERT_LT(end + 2 * 17640, s.size());
    EXPECT_GT(Rms(s, end + 2 * 13230, end + 2 * 17640), 0.02 * Rms(s, end - 2 * 4410, end));
}

// ---------------------------------------------------------------- every note

// FluidSynth alone with voices to spare, fed the same events at the same frames: the
// music with nothing taken from it.
std::vector<std::int16_t> Unlimited(const fs::path& tune, double seconds, int delay) {
    std::ifstream in(tune, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    MidiSong song;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(parseSmf(bytes, kSampleRate, song, error)) << error;
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    fluid_settings_setnum(settings, "synth.gain", kSynthGain);
    fluid_settings_setint(settings, "synth.device-id", 16);
    fluid_settings_setint(settings, "synth.polyphony", 4096);
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_synth_sfload(synth, kFluid.c_str(), 1);
    const long total = std::lround(seconds * kSampleRate);
    std::vector<float> l(static_cast<std::size_t>(total)), r(static_cast<std::size_t>(total));
    long pos = 0;
    std::size_t next = 0;
    while (pos < total) {
        // Everything due by this frame goes to the synth before more sound is rendered. Events on
        // the same frame keep their order in the song, so a program change still comes ahead of
        // its notes.
        while (next < song.events.size() && song.events[next].frame <= pos) {
            const MidiEvent& e = song.events[next++];
            const int ch = e.status & 0x0F;
            switch (e.status & 0xF0) {
                case 0x80:
                    fluid_synth_noteoff(synth, ch, e.data1);
                    break;
                case 0x90:
                    fluid_synth_noteon(synth, ch, e.data1, e.data2);
                    break;
                case 0xB0:
                    fluid_synth_cc(synth, ch, e.data1, e.data2);
                    break;
                case 0xC0:
                    fluid_synth_program_change(synth, ch, e.data1);
                    break;
            }
        }
        // Rendering stops exactly at the next event's frame, so that the event is applied there
        // and not at some block boundary. Events up to pos have been consumed above, so n is at
        // least 1 and the loop always moves on.
        long until = total;
        if (next < song.events.size()) until = std::min<long>(until, song.events[next].frame);
        const int n = static_cast<int>(std::min<long>(until - pos, 512));
        // Left and right go to separate arrays, each written from index pos with a step of 1.
        fluid_synth_write_float(synth, n, l.data(), static_cast<int>(pos), 1, r.data(), static_cast<int>(pos), 1);
        pos += n;
    }
    // The synth goes first because it uses the settings for as long as it lives.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    std::vector<std::int16_t> out(static_cast<std::size_t>(total) * 2, 0);
    // Shifts the music later by the given delay to line up with the mixer's output: the first
    // frames stay zero, and as many at the end are dropped to keep the length.
    for (long i = 0; i + delay < total; ++i) {
        // Samples beyond full scale are clamped before the conversion, as they would not fit in 16
        // bits. This reference therefore clips where the music is too loud.
        out[2 * (i + delay)] = static_cast<std::int16_t>(std::lrintf(std::clamp(l[i], -1.0f, 1.0f) * 32767.0f));
        out[2 * (i + delay) + 1] = static_cast<std::int16_t>(std::lrintf(std::clamp(r[i], -1.0f, 1.0f) * 32767.0f));
    }
    return out;
}

TEST(Polyphony, ADenseSixteenChannelTuneLosesNoVoice) {
    // Soft enough that the limiter stays out of it: only voices could differ.
    const fs::path tune = DenseTune(28, "dense-soft.mid");
    Offline rig;
    ASSERT_TRUE(rig.engine.waitForSoundFont());
    const int id = rig.device.open(tune.string());
    ASSERT_NE(id, 0) << rig.device.lastError();
    ASSERT_TRUE(rig.device.play(id, false));
    const auto ours = rig.render(4.0);
    rig.device.close(id);
    // The mixer's limiter looks ahead 64 frames: the output runs that much late.
    const auto full = Unlimited(tune, 4.0, 64);
    // Compares the energy of the difference with that of the reference, so the result is a
    // relative error. Sample by sample this works only because both runs have the same length and
    // the same delay.
    double diff = 0, level = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        diff += double(ours[i] - full[i]) * (ours[i] - full[i]);
        level += double(full[i]) * full[i];
    }
    ASSERT_GT(level, 0);
    // What is left is FluidSynth's own variation between two synths, about 1 %; a voice
    // taken from each chord makes it several times that.
    EXPECT_LT(std::sqrt(diff / level), 0.02) << "voices were taken from the tune";
}

TEST(Limiter, AFortissimoSixteenChannelTuneIsNotSquaredOff) {
    Offline rig;
    ASSERT_TRUE(rig.engine.waitForSoundFont());
    const int id = rig.device.open(DenseTune(127, "dense-loud.mid").string());
    ASSERT_NE(id, 0);
    ASSERT_TRUE(rig.device.play(id, false));
    const auto out = rig.render(4.0);
    rig.device.close(id);
    std::size_t full = 0;
    int peak = 0;
    for (std::int16_t s : out) {
        // Widening to int first matters for -32768, whose absolute value does not fit in 16 bits.
        // The comparison adds 1 for each sample at full scale.
        full += std::abs(int{s}) >= 32767;
        peak = std::max(peak, std::abs(int{s}));
    }
    // Four seconds hold 352800 samples, so at most 35 of them may touch full scale.
    EXPECT_LT(static_cast<double>(full) / static_cast<double>(out.size()), 0.0001);
    EXPECT_GT(peak, 20000) << "loud, only not clipped";
    // The gain moves smoothly: no two neighbouring samples jump more than the music does.
    std::vector<std::int16_t> unlimited = Unlimited(DenseTune(127, "dense-loud.mid"), 4.0, 64);
    int steepest = 0, steepestUnlimited = 0;
    for (std::size_t i = 2; i < out.size(); ++i) {
        // In interleaved stereo, i - 2 is the sample before on the same channel; i - 1 would
        // compare left with right.
        steepest = std::max(steepest, std::abs(out[i] - out[i - 2]));
        steepestUnlimited = std::max(steepestUnlimited, std::abs(unlimited[i] - unlimited[i - 2]));
    }
    EXPECT_LE(steepest, steepestUnlimited);
}

// ---------------------------------------------------------------- render ahead

// The renderer loads nothing itself: twenty SoundFont changes in a row, each reading
// a file while the tune plays, leave no block of it missing.
TEST(RenderAhead, SoundFontChangesDuringATuneLeaveNoMissingBlock) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine engine(Engine::Mode::Device, {kTim});
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(engine.available());
    ASSERT_TRUE(engine.waitForSoundFont());
    std::atomic<int> ended{0};
    EngineMediaDevice device(
        engine, [&](const std::function<void()>& f) { f(); }, [&] { ++ended; });
    const int id = device.open((fs::path(TUMBLY_MUSIC_DIR) / "saints.mid").string());
    ASSERT_NE(id, 0);
    ASSERT_TRUE(device.play(id, true));
    ASSERT_TRUE(WaitFor([&] { return device.positionMicros(id) > 0; }, 2000ms));
    for (int i = 0; i < 20 && ended.load() == 0; ++i) {
        std::string why;
        ASSERT_TRUE(engine.useSoundFont(i % 2 ? kTim : kFluid, why)) << why;
    }
    EXPECT_EQ(ended.load(), 0) << "the tune should still be playing";
    EXPECT_GT(device.positionMicros(id), 0);
    EXPECT_EQ(engine.missingFrames(), 0);
    device.close(id);
}

// The race the engine once had: a tune started just as the one before it finished its
// fade, then the SoundFont changed while it played. The new tune plays on as it began.
TEST(RenderAhead, ATuneStartedAsTheLastFadesKeepsItsSoundThroughASoundFontChange) {
    const fs::path tune = fs::path(TUMBLY_MUSIC_DIR) / "saints.mid";
    // Plays one tune, stops it, and starts a second one fadeFrames later. What it returns is 1.5 s
    // of sound from the start of the second tune, with the SoundFont changed after the first 0.5 s
    // if asked. With all else equal, two runs can be compared sample by sample.
    auto playAndSwitch = [&](Offline& rig, int fadeFrames, bool change) {
        const int a = rig.device.open(tune.string());
        const int b = rig.device.open(tune.string());
        EXPECT_TRUE(rig.device.play(a, false));
        rig.render(0.5);
        rig.device.stop(a);
        rig.render(static_cast<double>(fadeFrames) / kSampleRate);
        EXPECT_TRUE(rig.device.play(b, false));
        auto out = rig.render(0.5);
        std::string why;
        if (change) {
            EXPECT_TRUE(rig.engine.useSoundFont(kTim, why)) << why;
        }
        const auto more = rig.render(1.0);
        out.insert(out.end(), more.begin(), more.end());
        rig.device.close(a);
        rig.device.close(b);
        return out;
    };
    // The three values start the new tune just before, at and just after the end of the fade. 2560
    // frames are exactly ten blocks, 86 frames short of it; 2700 are 54 frames past it.
    for (int fade : {2560, 2646, 2700}) {  // the stop's fade is 2646 frames
        SCOPED_TRACE(fade);
        Offline switched, same;
        ASSERT_TRUE(switched.engine.waitForSoundFont());
        ASSERT_TRUE(same.engine.waitForSoundFont());
        const auto a = playAndSwitch(switched, fade, true);
        const auto b = playAndSwitch(same, fade, false);
        double d = 0;
        // The run without a change is the reference. The difference must stay under one per cent
        // of its level, which a tune moved to another SoundFont would exceed.
        for (std::size_t i = 0; i < a.size(); ++i) d += double(a[i] - b[i]) * (a[i] - b[i]);
        EXPECT_LT(std::sqrt(d / static_cast<double>(a.size())), 0.01 * Rms(b, 0, b.size()))
            << "the tune changed its sound mid-way";
    }
}

// ---------------------------------------------------------------- the server stops or goes

TEST(LostOutput, StoppedOrKilledServerNeverFreezesAndEveryCoinEnds) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pulseaudio";
    for (const int sig : {SIGSTOP, SIGKILL}) {
        SCOPED_TRACE(sig == SIGSTOP ? "stopped" : "killed");
        SoundServer server;
        ASSERT_TRUE(server.start());
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        const auto before = std::chrono::steady_clock::now();
        {
            Engine engine(Engine::Mode::Device, {kTim});
            ASSERT_TRUE(engine.available());
            ASSERT_TRUE(engine.waitForSoundFont());
            std::atomic<int> notified{0};
            EngineMediaDevice device(
                engine, [&](const std::function<void()>& f) { f(); }, [&] { ++notified; });
            EngineSoundPlayer player(engine);
            const int id = device.open((fs::path(TUMBLY_MUSIC_DIR) / "saints.mid").string());
            ASSERT_TRUE(device.play(id, true));
            std::this_thread::sleep_for(500ms);
            server.signal(sig);
            std::this_thread::sleep_for(100ms);
            // A coin now: its end comes, within its length and a few seconds.
            std::atomic<int> coinEnded{0};
            const auto coinAt = std::chrono::steady_clock::now();
            const std::uint64_t coin = player.startSound(ToneImage(0.3), [&] { ++coinEnded; });
            if (coin != 0) {
                EXPECT_TRUE(WaitFor([&] { return coinEnded.load() > 0; }, 6000ms)) << "the coin's end never came";
                std::this_thread::sleep_for(200ms);
                EXPECT_EQ(coinEnded.load(), 1) << "exactly once";
            }
            EXPECT_LT(std::chrono::steady_clock::now() - coinAt, 7000ms);
            // playToEnd has a time limit too.
            const auto waited = std::chrono::steady_clock::now();
            player.playToEnd(ToneImage(0.2));
            EXPECT_LT(std::chrono::steady_clock::now() - waited, 3000ms);
            // Stop and close do not wait on the output.
            const auto stopAt = std::chrono::steady_clock::now();
            device.stop(id);
            device.close(id);
            EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 500ms);
        }
        // Nor does the engine's end.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 20000ms);
        ::unsetenv("SDL_AUDIODRIVER");
    }
}

// A server killed for good while a tune and a long coin sound play: both end within a
// few seconds, each told once; the next open says there is no sound output; a server
// that comes back later plays again.
TEST(LostOutput, ServerGoneForGoodEndsWhatPlaysAndTheNextOpenSaysNoOutput) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pulseaudio";
    {
        SoundServer server;
        ASSERT_TRUE(server.start());
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        Engine engine(Engine::Mode::Device, {kTim});
        ASSERT_TRUE(engine.available());
        ASSERT_TRUE(engine.waitForSoundFont());
        std::atomic<int> notified{0};
        EngineMediaDevice device(
            engine, [&](const std::function<void()>& f) { f(); }, [&] { ++notified; });
        EngineSoundPlayer player(engine);
        const std::string tune = (fs::path(TUMBLY_MUSIC_DIR) / "saints.mid").string();
        ASSERT_GT(device.fileLengthMicros(tune), 30'000'000);
        const int id = device.open(tune);
        ASSERT_TRUE(device.play(id, true));
        std::atomic<int> coinEnded{0};
        ASSERT_NE(player.startSound(ToneImage(30), [&] { ++coinEnded; }), 0u);
        std::this_thread::sleep_for(500ms);
        server.stop();
        EXPECT_TRUE(WaitFor([&] { return notified.load() > 0 && coinEnded.load() > 0; }, 12000ms))
            << "what played went on to nowhere";
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(notified.load(), 1);
        EXPECT_EQ(coinEnded.load(), 1);
        EXPECT_FALSE(device.hasOutput());
        EXPECT_EQ(device.open(tune), 0);
        EXPECT_EQ(device.lastError(), "There is no sound output.");
        EXPECT_EQ(player.startSound(ToneImage(0.2)), 0u);

        ASSERT_TRUE(server.start());
        // Asked without waiting, the output is tried again in the background.
        EXPECT_TRUE(WaitFor([&] { return device.hasOutput(); }, 5000ms)) << "the server came back";
        const int again = device.open(tune);
        ASSERT_NE(again, 0) << device.lastError();
        EXPECT_TRUE(device.play(again, false));
        EXPECT_TRUE(WaitFor([&] { return device.positionMicros(again) > 200'000; }, 5000ms))
            << "the tune does not play through the new server";
        device.close(again);
        device.close(id);
    }
    ::unsetenv("SDL_AUDIODRIVER");
}

// The GUI thread plays a tune while the server hangs: the play returns at once, its
// music waits in the ring, and it is heard from its start once the server answers.
TEST(LostOutput, APlayReturnsWhileTheServerIsStoppedAndSoundsWhenItAnswers) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pulseaudio";
    {
        SoundServer server;
        ASSERT_TRUE(server.start());
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        Engine engine(Engine::Mode::Device, {kTim});
        ASSERT_TRUE(engine.available());
        ASSERT_TRUE(engine.waitForSoundFont());
        // Idle, the output closes: the next play has to open a new stream.
        ASSERT_TRUE(WaitFor([&] { return !engine.outputOpen(); }, 5000ms));
        std::atomic<int> notified{0};
        EngineMediaDevice device(
            engine, [&](const std::function<void()>& f) { f(); }, [&] { ++notified; });
        const int id = device.open((fs::path(TUMBLY_MUSIC_DIR) / "saints.mid").string());
        ASSERT_NE(id, 0) << device.lastError();
        server.signal(SIGSTOP);
        std::atomic<bool> returned{false};
        bool played = false;
        std::thread gui([&] {
            played = device.play(id, true);
            returned = true;
        });
        // A second is far longer than a play takes, and far shorter than the server is
        // given before it counts as gone.
        EXPECT_TRUE(WaitFor([&] { return returned.load(); }, 1000ms)) << "the play waited for the stopped server";
        server.signal(SIGCONT);
        gui.join();
        EXPECT_TRUE(played) << device.lastError();
        EXPECT_TRUE(WaitFor([&] { return device.positionMicros(id) > 500'000; }, 5000ms))
            << "the tune does not sound once the server answers";
        EXPECT_EQ(notified.load(), 0) << "the tune was told as ended";
        device.close(id);
    }
    ::unsetenv("SDL_AUDIODRIVER");
}

// A server that does not answer before the open is given up: each play still waiting is
// told once, as no output, with its serial, on the poster; a play stopped first is old
// news and told nothing; the next open hears there is no output until the server is back.
TEST(LostOutput, PlaysTheServerNeverAnsweredAreToldAsNoOutputWithTheirSerial) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pulseaudio";
    {
        SoundServer server;
        ASSERT_TRUE(server.start());
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        Engine engine(Engine::Mode::Device, {kTim});
        ASSERT_TRUE(engine.available());
        ASSERT_TRUE(engine.waitForSoundFont());
        ASSERT_TRUE(WaitFor([&] { return !engine.outputOpen(); }, 5000ms));
        std::mutex mutex;
        std::vector<PlayNews> news;
        EngineMediaDevice device(
            engine, [&](const std::function<void()>& f) { f(); },
            [&](const PlayNews& n) {
                std::lock_guard lock(mutex);
                news.push_back(n);
            });
        const auto told = [&] {
            std::lock_guard lock(mutex);
            return news;
        };
        const std::string tune = (fs::path(TUMBLY_MUSIC_DIR) / "saints.mid").string();
        const std::string wav = (fs::path(TUMBLY_CORPUS_DIR) / "wav" / "rbwavefile__stereo_pcm_16_44100.wav").string();
        const int a = device.open(tune), b = device.open(wav), c = device.open(wav);
        ASSERT_TRUE(a && b && c) << device.lastError();
        server.signal(SIGSTOP);
        EXPECT_TRUE(device.play(a, true, 7));
        EXPECT_TRUE(device.play(b, false, 8));
        EXPECT_TRUE(device.play(c, false, 9));
        EXPECT_TRUE(device.stop(c));
        EXPECT_TRUE(WaitFor([&] { return told().size() >= 2; }, 10000ms)) << "no news of the plays";
        std::this_thread::sleep_for(300ms);
        const std::vector<PlayNews> got = told();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].serial, 7u);
        EXPECT_TRUE(got[0].notify);
        EXPECT_EQ(got[0].end, PlayNews::End::NoOutput);
        EXPECT_EQ(got[1].serial, 8u);
        EXPECT_FALSE(got[1].notify);
        EXPECT_EQ(got[1].end, PlayNews::End::NoOutput);
        EXPECT_EQ(device.lastError(), "There is no sound output.");
        EXPECT_FALSE(device.hasOutput());
        EXPECT_EQ(device.open(tune), 0);

        server.signal(SIGCONT);
        EXPECT_TRUE(WaitFor([&] { return device.hasOutput(); }, 8000ms)) << "the server answers again";
        ASSERT_TRUE(device.play(a, true, 10));
        EXPECT_TRUE(WaitFor([&] { return device.positionMicros(a) > 200'000; }, 5000ms))
            << "the tune does not play once the server answers";
        device.close(a);
        device.close(b);
        device.close(c);
    }
    ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace tumbly::audio
