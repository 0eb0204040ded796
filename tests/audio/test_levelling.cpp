// Every tune at one loudness: tunes 10 dB apart, measured and levelled, are heard within
// 1 LU of each other; a play at 0 dB is exactly the play without levelling.
#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/levelling.h"
#include "audio/loudness.h"
#include "audio/media_device.h"
#include "audio/mixer.h"
#include "post_queue.h"

namespace tumbly::audio {
namespace {

namespace fs = std::filesystem;
const std::string kFluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

fs::path Folder() {
    fs::path dir = fs::temp_directory_path() / ("tumbly-levelling-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// Piano and string chords twice a second for six seconds, louder than the target, the
// channels' volume (CC 7) set for a level that many dB under that: the same tune a
// quieter source would give.
fs::path MidiTune(double db) {
    const int volume = static_cast<int>(std::lround(127.0 * std::pow(10.0, db / 40.0)));  // SoundFont volume curve
    std::string track;
    auto event = [&](int delta, std::initializer_list<int> bytes) {
        if (delta >= 128) track += static_cast<char>(0x80 | (delta >> 7));
        track += static_cast<char>(delta & 0x7F);
        for (int b : bytes) track += static_cast<char>(b);
    };
    for (int ch : {0, 1}) {
        event(0, {0xC0 | ch, ch == 0 ? 0 : 48});
        event(0, {0xB0 | ch, 7, volume});
    }
    for (int beat = 0; beat < 12; ++beat) {
        const int root = 48 + (beat % 4) * 2;
        for (int ch : {0, 1})
            for (int key : {root, root + 4, root + 7, root + 12}) event(0, {0x90 | ch, key, 120});
        event(400, {0x80, root, 0});
        for (int ch : {0, 1})
            for (int key : {root, root + 4, root + 7, root + 12})
                if (ch != 0 || key != root) event(0, {0x80 | ch, key, 0});
        event(80, {0xB0, 64, 0});
    }
    event(0, {0xFF, 0x2F, 0x00});
    auto be = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
        return s;
    };
    fs::path path = Folder() / ("chords" + std::to_string(static_cast<int>(db)) + ".mid");
    std::ofstream(path, std::ios::binary) << "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(480, 2) + "MTrk" +
                                                 be(static_cast<std::uint32_t>(track.size()), 4) + track;
    return path;
}

// Five seconds of a chord of three sines swelling twice a second, 16-bit stereo, louder
// than the target at 0 dB.
fs::path WavTune(double db) {
    fs::path path = Folder() / ("swell" + std::to_string(static_cast<int>(db)) + ".wav");
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    const double amplitude = 0.5 * std::pow(10.0, db / 20.0);
    std::vector<float> frames(2 * 5 * kSampleRate);
    for (std::size_t i = 0; i < frames.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 2 * t);
        const double s =
            amplitude * swell *
            (std::sin(2 * M_PI * 220 * t) + 0.7 * std::sin(2 * M_PI * 277 * t) + 0.5 * std::sin(2 * M_PI * 330 * t)) /
            2.2;
        frames[2 * i] = frames[2 * i + 1] = static_cast<float>(s);
    }
    sf_writef_float(f, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
    sf_close(f);
    return path;
}

// The tune played through the engine at gain (what the mixer's output holds, tail and
// all), and its integrated loudness.
struct Played {
    std::vector<std::int16_t> samples;
    double lufs = 0;
};

Played Play(const fs::path& tune, std::optional<float> gain) {
    Engine engine(Engine::Mode::Offline, {kFluid});
    EXPECT_TRUE(engine.waitForSoundFont());
    PostQueue queue;
    EngineMediaDevice device(engine, queue.poster(), queue.onNotify());
    const int id = device.open(tune.string());
    EXPECT_NE(id, 0) << device.lastError();
    if (gain) device.setGain(id, *gain);
    EXPECT_TRUE(device.play(id, true));
    Played p;
    std::vector<std::int16_t> block(2 * 1024);
    for (int frames = 0; frames < 12 * kSampleRate; frames += 1024) {
        engine.render(block.data(), 1024);
        queue.drain();
        p.samples.insert(p.samples.end(), block.begin(), block.end());
    }
    EXPECT_EQ(queue.notified, 1) << "the tune ended";
    device.close(id);
    ebur128_state* r128 = ebur128_init(2, kSampleRate, EBUR128_MODE_I);
    ebur128_add_frames_short(r128, p.samples.data(), p.samples.size() / 2);
    ebur128_loudness_global(r128, &p.lufs);
    ebur128_destroy(&r128);
    return p;
}

TEST(Levelling, TwoTunesTenDecibelsApartArePlayedWithinOneLuOfEachOther) {
    struct Kind {
        const char* name;
        std::function<fs::path(double)> make;
    };
    for (const Kind& kind : {Kind{"MIDI", MidiTune}, Kind{"WAV", WavTune}}) {
        SCOPED_TRACE(kind.name);
        const fs::path loud = kind.make(0), soft = kind.make(-10);
        LoudnessMeter meter;
        std::atomic<bool> cancel{false};
        TuneLoudness loudFigure, softFigure;
        std::string why;
        ASSERT_TRUE(meter.measure(loud.string(), kFluid, cancel, loudFigure, why)) << why;
        ASSERT_TRUE(meter.measure(soft.string(), kFluid, cancel, softFigure, why)) << why;

        const Played loudAsIs = Play(loud, std::nullopt), softAsIs = Play(soft, std::nullopt);
        EXPECT_NEAR(loudAsIs.lufs - softAsIs.lufs, 10.0, 1.0) << "the fixtures are 10 dB apart as played";
        EXPECT_NEAR(loudFigure.integratedLufs, loudAsIs.lufs, 0.3) << "measured as it plays";
        EXPECT_NEAR(softFigure.integratedLufs, softAsIs.lufs, 0.3);

        const Played loudLevelled = Play(loud, GainFromDb(LevellingGainDb(loudFigure)));
        const Played softLevelled = Play(soft, GainFromDb(LevellingGainDb(softFigure)));
        EXPECT_GT(loudAsIs.lufs, kTargetLufs) << "one is turned down, the other up";
        EXPECT_LT(softAsIs.lufs, kTargetLufs);
        EXPECT_NEAR(loudLevelled.lufs, softLevelled.lufs, 1.0);
        EXPECT_NEAR(softLevelled.lufs, kTargetLufs, 1.0);

        // Levelling switched off plays at 0 dB: the very samples of a play without it.
        EXPECT_EQ(Play(soft, GainFromDb(0.0)).samples, softAsIs.samples);
    }
}

// Changed while the tune plays, the gain waits for the next play: no jump is heard.
TEST(Levelling, AGainSetWhileATunePlaysWaitsForItsNextPlay) {
    const fs::path tune = WavTune(-10);
    Engine engine(Engine::Mode::Offline, {kFluid});
    PostQueue queue;
    EngineMediaDevice device(engine, queue.poster(), queue.onNotify());
    const int id = device.open(tune.string());
    ASSERT_NE(id, 0);
    ASSERT_TRUE(device.play(id, true));
    std::vector<std::int16_t> before(2 * 8192), after(2 * 8192);
    engine.render(before.data(), 8192);
    device.setGain(id, 3.0f);
    engine.render(after.data(), 8192);
    auto peak = [](const std::vector<std::int16_t>& s) {
        int most = 0;
        for (std::int16_t v : s) most = std::max(most, std::abs(static_cast<int>(v)));
        return most;
    };
    EXPECT_NEAR(peak(after), peak(before), 0.15 * peak(before));
    device.close(id);
}

// The gain's limits: a near-silent file is not raised into hiss, a tune is not raised
// past full scale, and one that never sounds is left alone.
TEST(Levelling, TheGainIsCappedAndStopsShortOfFullScale) {
    struct Case {
        double lufs, peak, gainDb;
    };
    for (const Case& c : {Case{kTargetLufs, 0.5, 0.0}, Case{kTargetLufs + 10, 1.0, -10.0},
                          Case{kTargetLufs - 5, 0.1, 5.0}, Case{kTargetLufs - 40, 0.01, kMostBoostDb},
                          Case{kTargetLufs - 10, 0.5, 20 * std::log10(2.0)}, Case{-HUGE_VAL, 0.0, 0.0}}) {
        SCOPED_TRACE(c.lufs);
        EXPECT_NEAR(LevellingGainDb({c.lufs, c.peak}), c.gainDb, 1e-9);
    }
}

}  // namespace
}  // namespace tumbly::audio
