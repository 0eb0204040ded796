// The SDL output as the program uses it: closed while nothing sounds, opened again by
// the next sound without losing its start.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "audio/media_device.h"
#include "audio/mixer.h"
#include "tone_image.h"

namespace tumbly::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(Output, ClosesWhenSilentAndTheNextSoundPlaysWhole) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine engine(Engine::Mode::Device);
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(engine.available());
    EngineSoundPlayer player(engine);
    // Idle from the start: closed within two seconds.
    EXPECT_TRUE(waitFor([&] { return !engine.outputOpen(); }, 2000ms)) << "the idle output stayed open";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The dummy driver takes the sound's time, less the output's first block which
        // it takes at once: a sound whose start went nowhere would end a block earlier.
        const auto start = std::chrono::steady_clock::now();
        player.playToEnd(ToneImage(0.5));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(took, 0.5 - static_cast<double>(kOutputFrames) / kSampleRate - 0.01);
        ASSERT_TRUE(waitFor([&] { return !engine.outputOpen(); }, 2000ms))
            << "the output stayed open after the sound ended";
    }
    EXPECT_TRUE(engine.available()) << "an output closed while idle is still there to play";
}

// SDL's disk driver writes what the output played to a file and starts the file afresh
// at each open: it stays open, so a capture is one timeline.
TEST(Output, TheDiskDriversRecordingIsOneTimeline) {
    const fs::path file = fs::temp_directory_path() / ("tumbly-output-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        Engine engine(Engine::Mode::Device);
        ASSERT_TRUE(engine.available());
        EngineSoundPlayer player(engine);
        player.playToEnd(ToneImage(0.3));
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(engine.outputOpen());
        player.playToEnd(ToneImage(0.3));
    }
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
    fs::remove(file);
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    // Both tones, with the silence between them.
    int tones = 0;
    bool loud = false;
    long quiet = 0;
    for (std::size_t f = 0; f + 1 < samples.size(); f += 2) {
        if (std::abs(samples[f]) > 300) {
            if (!loud && quiet > kSampleRate / 2) ++tones;
            if (!loud && tones == 0) tones = 1;
            loud = true;
            quiet = 0;
        } else if (++quiet > 100) {
            loud = false;
        }
    }
    EXPECT_EQ(tones, 2);
}

TEST(Output, StaysOpenWhileATuneSoundsAndClosesAfterItsTail) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine engine(Engine::Mode::Device);
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(engine.available());
    ASSERT_TRUE(waitFor([&] { return !engine.outputOpen(); }, 2000ms));
    EngineSoundPlayer player(engine);
    const std::uint64_t handle = player.startSound(ToneImage(2.5));
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(waitFor([&] { return engine.outputOpen(); }, 2000ms)) << "the device thread opens it";
    std::this_thread::sleep_for(2000ms);
    EXPECT_FALSE(player.soundFinished(handle));
    EXPECT_TRUE(engine.outputOpen()) << "closed while the sound played";
    EXPECT_TRUE(waitFor([&] { return player.soundFinished(handle); }, 2000ms));
    EXPECT_TRUE(waitFor([&] { return !engine.outputOpen(); }, 2000ms));
}

}  // namespace
}  // namespace tumbly::audio
