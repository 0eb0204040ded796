// Plays one tune through the audio engine's real output for a number of seconds and
// prints what the mixer had to leave silent: whether a hole in the sink was ours.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "audio/media_device.h"
#include "audio/mixer.h"

int main(int argc, char** argv) {
    using namespace tumbly::audio;
    if (argc < 3) {
        std::fprintf(stderr, "usage: play_through TUNE SECONDS\n");
        return 2;
    }
    Engine engine(Engine::Mode::Device);
    if (!engine.available() || !engine.waitForSoundFont()) return 1;
    EngineMediaDevice device(
        engine, [](const std::function<void()>& f) { f(); }, [] {});
    const int id = device.open(argv[1]);
    if (id == 0 || !device.play(id, false)) {
        std::fprintf(stderr, "play_through: %s\n", device.lastError().c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
    std::printf("missing_frames %lld\n", static_cast<long long>(engine.missingFrames()));
    device.close(id);
    return 0;
}
