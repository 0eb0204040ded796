// The volume and the choice of SoundFont, rendered offline through the real engine.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/media_device.h"
#include "audio/mixer.h"
#include "post_queue.h"

namespace tumbly::audio {
namespace {

namespace fs = std::filesystem;
// Frames per render call. It also bounds how late the end of a tune is noticed, as the queue is
// drained once per block.
constexpr int kBlock = 256;
const std::string kFluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const std::string kTim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const std::string kTune = (fs::path(TUMBLY_MUSIC_DIR) / "saints.mid").string();

// An engine with its device, rendering by blocks; ends of tunes are delivered as the
// app would.
struct Rig {
    // The order of these members matters: the device is built from the engine and the queue, so
    // both are declared before it and outlive it.
    Engine engine;
    PostQueue queue;
    EngineMediaDevice device{engine, queue.poster(), queue.onNotify()};
    explicit Rig(std::vector<std::string> fonts) : engine(Engine::Mode::Offline, std::move(fonts)) {}

    // Offline the sound advances only by these calls. Samples are interleaved stereo, two per
    // frame, and the last block is shortened to fit: 1000 frames go as three blocks of 256 and one
    // of 232.
    std::vector<std::int16_t> render(double seconds) {
        const long frames = std::lround(seconds * kSampleRate);
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        for (long done = 0; done < frames; done += kBlock) {
            const int n = static_cast<int>(std::min<long>(kBlock, frames - done));
            engine.render(out.data() + 2 * done, n);
            // Ends of tunes are handled here on the test's own thread, between blocks, which keeps
            // the runs repeatable.
            queue.drain();
        }
        return out;
    }
    // Opens, plays and renders a tune from its start, then closes it and lets the
    // synth fall idle.
    std::vector<std::int16_t> playFor(const std::string& path, double seconds) {
        const int id = device.open(path);
        EXPECT_NE(id, 0) << device.lastError();
        EXPECT_TRUE(device.play(id, false));
        auto out = render(seconds);
        device.close(id);
        // Released notes and reverb need time to fade, or they would sound into the next tune.
        render(0.5);
        return out;
    }
};

// A WAV of one constant value: the output is then the gain itself, frame by frame.
fs::path ConstantWav(const fs::path& dir, double value, double seconds) {
    fs::path path = dir / "constant.wav";
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<double> frames(static_cast<std::size_t>(seconds * kSampleRate) * 2, value);
    sf_writef_double(f, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
    sf_close(f);
    return path;
}

// One directory per process: its tests share it, and each constant.wav replaces the one before,
// while test programs running side by side stay apart.
fs::path TempDir() {
    fs::path dir = fs::temp_directory_path() / ("tumbly-sound-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// What one 0.5 constant gives at full volume: our WAV level, below the limiter.
const int kFullLevel = static_cast<int>(std::lrint(0.5 * 0.7 * 32767));

// With a constant input each output sample can be predicted, so the gain is checked directly, with
// no need for a SoundFont.
TEST(Volume, ScalesWhatIsMixed) {
    const fs::path wav = ConstantWav(TempDir(), 0.5, 1.0);
    for (int percent : {100, 70, 50, 5, 0}) {
        SCOPED_TRACE(percent);
        Rig rig({});
        // Set before anything plays, so the samples measured show the steady gain.
        rig.engine.setVolume(percent);
        EXPECT_EQ(rig.engine.volume(), percent);
        const int id = rig.device.open(wav.string());
        ASSERT_NE(id, 0);
        ASSERT_TRUE(rig.device.play(id, false));
        const auto out = rig.render(0.5);
        // kFullLevel is 11468, so 50 percent gives 5734 and 5 percent 573.
        const int expected = static_cast<int>(std::lrint(kFullLevel * percent / 100.0));
        // Past the resampler's first frames every sample is the level times the gain.
        for (std::size_t i = 200; i < out.size(); ++i) ASSERT_NEAR(out[i], expected, 1) << "sample " << i;
    }
}

TEST(Volume, OutOfRangeIsClamped) {
    Rig rig({});
    rig.engine.setVolume(140);
    EXPECT_EQ(rig.engine.volume(), 100);
    rig.engine.setVolume(-3);
    EXPECT_EQ(rig.engine.volume(), 0);
}

TEST(Volume, AChangeIsRampedWithoutSteps) {
    // Two seconds outlast the 0.4 rendered below; the end of the sound would otherwise look like a
    // step.
    const fs::path wav = ConstantWav(TempDir(), 0.5, 2.0);
    Rig rig({});
    const int id = rig.device.open(wav.string());
    ASSERT_NE(id, 0);
    ASSERT_TRUE(rig.device.play(id, false));
    std::vector<std::int16_t> out = rig.render(0.1);
    // Full to silent, back to half, and a small wheel step: each while sounding.
    for (int percent : {0, 50, 45}) {
        rig.engine.setVolume(percent);
        const auto more = rig.render(0.1);
        // The pieces are joined so that the step check further down also covers the seams between
        // renders, which is where the volume was changed.
        out.insert(out.end(), more.begin(), more.end());
        const int target = static_cast<int>(std::lrint(kFullLevel * percent / 100.0));
        // Settled within the ramp (plus the block that was mixing when it changed).
        for (std::size_t i = 2 * (kVolumeRampFrames + kBlock); i < more.size(); ++i)
            ASSERT_NEAR(more[i], target, 1) << percent << "% sample " << i;
    }
    // No frame moves more than the ramp allows (the ramp's rounding aside).
    const int maxStep = kFullLevel / kVolumeRampFrames + 2;
    // Steps of two samples stay on the left channel. The start is skipped because the onset of the
    // sound is itself a jump.
    for (std::size_t i = 200; i + 2 < out.size(); i += 2)
        ASSERT_LE(std::abs(out[i + 2] - out[i]), maxStep) << "frame " << i / 2;
}

// Each engine renders the same stretch from the same state, so the outputs can be compared sample
// by sample.
TEST(Volume, AppliesToTunesToo) {
    Rig full({kFluid}), half({kFluid}), none({kFluid});
    half.engine.setVolume(50);
    none.engine.setVolume(0);
    const auto a = full.playFor(kTune, 3.0);
    const auto b = half.playFor(kTune, 3.0);
    const auto c = none.playFor(kTune, 3.0);
    int compared = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Above three quarters of full scale the full-volume output is no longer proportional, and
        // half of it is not what the quieter engine gives.
        if (std::abs(a[i]) > 0.75 * 32767) continue;  // the limiter bends those
        ASSERT_NEAR(b[i], a[i] / 2.0, 1.0) << "sample " << i;
        ++compared;
    }
    EXPECT_GT(*std::max_element(a.begin(), a.end()), 3000) << "the tune sounds at full volume";
    // At least nine tenths of the samples must have been compared, so that skipping the loud ones
    // cannot hollow out the test.
    EXPECT_GT(compared, static_cast<int>(a.size() * 9 / 10));
    // At volume 0 the output is exactly zero, with no tolerance for a faint remainder.
    EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](std::int16_t s) { return s == 0; }));
}

// Root mean square, a measure of loudness over the whole stretch; s must not be empty.
double Rms(const std::vector<std::int16_t>& s) {
    double sum = 0;
    for (std::int16_t v : s) sum += double(v) * v;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

// The loudness of what is left when b is subtracted from a: 0 for equal sound. It runs over a's
// length, so b must be at least as long.
double RmsOfDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += double(a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

TEST(SoundFontChoice, AnotherSoundFontPlaysTheNextTuneAsAFreshEngineWould) {
    ASSERT_TRUE(fs::exists(kTim)) << "the tests need timgm6mb-soundfont";
    Rig rig({kFluid});
    // The SoundFont may still be loading after the engine is made; the switch below should replace
    // one that is really in place.
    ASSERT_TRUE(rig.engine.waitForSoundFont());
    const auto withFluid = rig.playFor(kTune, 3.0);
    std::string why;
    ASSERT_TRUE(rig.engine.useSoundFont(kTim, why)) << why;
    EXPECT_EQ(rig.engine.soundFontPath(), kTim);
    const auto withTim = rig.playFor(kTune, 3.0);

    EXPECT_GT(Rms(withFluid), 500);
    EXPECT_GT(Rms(withTim), 500);
    // The difference has to reach half the loudness of the quieter rendering, far beyond the 1
    // percent allowed below for the same sound. This shows that the switch changed anything at
    // all.
    EXPECT_GT(RmsOfDifference(withFluid, withTim), 0.5 * std::min(Rms(withFluid), Rms(withTim)))
        << "the two SoundFonts sound different";

    // FluidSynth's timing depends on what it rendered before, so the engine to
    // compare with has played as much.
    Rig fresh({kTim});
    // Its result is thrown away: the tune is played only to give this engine the same past as the
    // switched one.
    fresh.playFor(kTune, 3.0);
    const auto reference = fresh.playFor(kTune, 3.0);
    EXPECT_LT(RmsOfDifference(withTim, reference), 0.01 * Rms(reference))
        << "the switched engine plays as one that started with the SoundFont";
}

TEST(SoundFontChoice, WhatIsNotASoundFontIsRefusedAndTheOldOneStays) {
    const fs::path dir = TempDir();
    // Writes one bad file and returns its path, so the list below can hold written files and paths
    // that name no file side by side.
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string garbage(70000, '\0');
    // A fixed pattern instead of random bytes, the same in each run: it begins 0, 138, 25.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7919 % 251);
    // The start of a real SoundFont: its headers look right, and the fault shows only when the
    // rest is missing.
    const std::string truncated = [] {
        std::ifstream in(kTim, std::ios::binary);
        std::string head(4096, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        return head;
    }();
    // Besides bad contents the list has a path that does not exist and one that is a directory.
    const std::string files[] = {
        write("junk.sf2", garbage),  write("empty.sf2", ""),         write("notes.sf3", "not a SoundFont\n"),
        write("cut.sf2", truncated), (dir / "missing.sf2").string(), dir.string(),
    };
    Rig rig({kTim});
    ASSERT_TRUE(rig.engine.waitForSoundFont());
    // The engine has played before the refusals, so they meet a synth in use and not a fresh one.
    rig.playFor(kTune, 2.0);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string why;
        EXPECT_FALSE(rig.engine.useSoundFont(file, why));
        EXPECT_FALSE(why.empty());
        // The reported path must still name the SoundFont that plays.
        EXPECT_EQ(rig.engine.soundFontPath(), kTim);
    }
    const auto after = rig.playFor(kTune, 2.0);
    Rig untouched({kTim});
    // Plays once beforehand like rig did. Any trace the refused files left in the synth would then
    // show as a difference.
    untouched.playFor(kTune, 2.0);
    const auto reference = untouched.playFor(kTune, 2.0);
    // Two silent renderings would match as well, so the tune has to be heard first.
    EXPECT_GT(Rms(after), 500);
    EXPECT_LT(RmsOfDifference(after, reference), 0.01 * Rms(reference)) << "the tune sounds as before";
}

// Reads the thread count of this process from Linux's /proc. The 8 is the length of "Threads:",
// and stol skips the blanks after it. Without such a line it gives -1, which fails the comparison
// with 1 below.
long Threads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stol(line.substr(8));
    return -1;
}

// A replaced SoundFont goes from memory once nothing plays from it, without a thread
// left to retry: switching back and forth does not pile them up.
TEST(SoundFontChoice, ReplacedSoundFontsAreFreed) {
    Rig rig({kTim});
    ASSERT_TRUE(rig.engine.waitForSoundFont());
    // Threads still ending, such as one that loaded the SoundFont, get up to two seconds (200
    // times 10 ms) to go, so that later counts show only what the switching starts.
    for (int i = 0; i < 200 && Threads() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string why;
    std::size_t settled = 0;
    for (int round = 0; round < 4; ++round) {
        // Even rounds take kFluid and odd ones kTim, so rounds 1 and 3 end with the same SoundFont
        // loaded.
        ASSERT_TRUE(rig.engine.useSoundFont(round % 2 ? kTim : kFluid, why)) << why;
        // The tune makes the new SoundFont be used, and the idle half second at the end of playFor
        // lets go of the last notes.
        rig.playFor(kTune, 0.5);
        malloc_trim(0);
        if (round == 1) {
            // Measured after one full change there and back, when memory that is allocated once
            // and kept is already in the count.
            settled = mallinfo2().uordblks;
        } else if (round == 3) {
            // A second change there and back may add at most 64 KiB; a SoundFont kept each time
            // would add up here.
            EXPECT_LE(mallinfo2().uordblks, settled + 64 * 1024);
        }
        EXPECT_EQ(Threads(), 1) << "FluidSynth started a thread to retry freeing a SoundFont";
    }
}

// A tune playing when the SoundFont changes plays on; the next one takes the new one.
// A tune that asks for every GM program: a SoundFont chosen while it is open has all
// of them read in, which takes a while.
std::string EveryProgramTune(const fs::path& dir) {
    std::vector<std::uint8_t> track;
    for (int program = 0; program < 128; ++program) track.insert(track.end(), {0x00, 0xC0, std::uint8_t(program)});
    track.insert(track.end(), {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto size = static_cast<std::uint32_t>(track.size());
    file.insert(file.end(),
                {std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8), std::uint8_t(size)});
    file.insert(file.end(), track.begin(), track.end());
    const fs::path path = dir / "every-program.mid";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path.string();
}

// The choice is read on a worker while the jukebox goes on: a tune closed meanwhile
// (Stop, Skip) and the menu's question do not wait for the SoundFont being read, and the
// next tune plays as a fresh engine with that SoundFont would.
TEST(SoundFontChoice, ACloseDuringALoadReturnsWhileTheLoadRuns) {
    const fs::path dir = fs::temp_directory_path() / ("tumbly-load-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Rig rig({kTim}), fresh({kFluid});
    ASSERT_TRUE(rig.engine.waitForSoundFont());
    const int every = rig.device.open(EveryProgramTune(dir));
    ASSERT_NE(every, 0) << rig.device.lastError();
    const int id = rig.device.open(kTune);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(rig.device.play(id, true));
    rig.render(0.5);
    std::atomic<bool> loading{true};
    std::thread worker([&] {
        std::string why;
        EXPECT_TRUE(rig.engine.useSoundFont(kFluid, why)) << why;
        loading = false;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(loading.load()) << "the SoundFont was read before the close could come during it";
    rig.device.close(id);
    EXPECT_TRUE(loading.load()) << "the close waited for the SoundFont being read";
    // The menu asks which SoundFont is in use: not known during the load, asked without
    // waiting for it.
    EXPECT_EQ(rig.engine.soundFontPathIfFree(), "");
    EXPECT_TRUE(loading.load()) << "the question waited for the SoundFont being read";
    worker.join();
    EXPECT_EQ(rig.engine.soundFontPathIfFree(), kFluid);
    rig.device.close(every);
    rig.render(0.5);
    // The same history on an engine that had the new SoundFont from the start.
    const int before = fresh.device.open(kTune);
    ASSERT_TRUE(fresh.device.play(before, true));
    fresh.render(0.5);
    fresh.device.close(before);
    fresh.render(0.5);
    const auto next = rig.playFor(kTune, 2.0);
    EXPECT_LT(RmsOfDifference(next, fresh.playFor(kTune, 2.0)), 0.01 * Rms(next));
    fs::remove_all(dir);
}

// A tune playing when the SoundFont changes plays on; the next one takes the new one.
TEST(SoundFontChoice, ATunePlayingWhenItChangesPlaysOn) {
    // Renders one second, switches if asked, and renders another. Without the switch the steps are
    // the same, so any difference in sound comes from the switch alone.
    auto playAndSwitch = [](Rig& rig, bool switchFont) {
        const int id = rig.device.open(kTune);
        EXPECT_NE(id, 0);
        EXPECT_TRUE(rig.device.play(id, false));
        auto out = rig.render(1.0);
        std::string why;
        if (switchFont) {
            EXPECT_TRUE(rig.engine.useSoundFont(kTim, why)) << why;
        }
        const auto rest = rig.render(1.0);
        out.insert(out.end(), rest.begin(), rest.end());
        rig.device.close(id);
        rig.render(0.5);
        return out;
    };
    // rig changes its SoundFont in mid-tune, same never does, and fresh has the new one from the
    // start.
    Rig rig({kFluid}), same({kFluid}), fresh({kTim});
    ASSERT_TRUE(rig.engine.waitForSoundFont());
    const auto switched = playAndSwitch(rig, true);
    EXPECT_LT(RmsOfDifference(switched, playAndSwitch(same, false)), 0.01 * Rms(switched))
        << "the tune played on as it began";
    // Played only so that fresh has rendered as much as rig before the next tune is compared.
    playAndSwitch(fresh, false);
    // No further call to useSoundFont: the switch made during the first tune has to take effect
    // here.
    const auto next = rig.playFor(kTune, 2.0);
    EXPECT_LT(RmsOfDifference(next, fresh.playFor(kTune, 2.0)), 0.01 * Rms(next));
}

TEST(SoundFontChoice, TheEnvironmentWinsAndAMissingFileIsTold) {
    const std::string chosen = kTim;
    ::setenv("TUMBLY_SOUNDFONT", "/nowhere/typo.sf2", 1);
    ::testing::internal::CaptureStderr();
    // Built while the variable is set, with stderr captured around it; the variable is removed
    // straight afterwards so that it does not reach other tests.
    const auto list = SoundFontCandidates(chosen);
    const std::string told = ::testing::internal::GetCapturedStderr();
    ::unsetenv("TUMBLY_SOUNDFONT");
    // Further candidates may follow the two checked here; the ASSERT guards the indexing.
    ASSERT_GE(list.size(), 2u);
    // The missing file stays at the head of the list: it is reported, not dropped, and the chosen
    // one comes next.
    EXPECT_EQ(list[0], "/nowhere/typo.sf2");
    EXPECT_EQ(list[1], chosen);
    EXPECT_NE(told.find("TUMBLY_SOUNDFONT"), std::string::npos) << told;
    EXPECT_NE(told.find("/nowhere/typo.sf2"), std::string::npos) << told;

    ::setenv("TUMBLY_SOUNDFONT", kFluid.c_str(), 1);
    ::testing::internal::CaptureStderr();
    // Now the variable names a file that exists, and it must win over the chosen one.
    Rig rig(SoundFontCandidates(chosen));
    ::unsetenv("TUMBLY_SOUNDFONT");
    // A variable that names an existing file gives no cause for a message, so nothing may be
    // printed.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(rig.engine.waitForSoundFont());
    EXPECT_EQ(rig.engine.soundFontPath(), kFluid);
}

}  // namespace
}  // namespace tumbly::audio
