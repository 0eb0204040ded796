// The whole open path of a tune, through the real libraries: the input is written as
// a .mid, a .rmi and a .wav file in turn, opened by the music device on an offline
// engine, played for a bounded time and closed. The engine and its SoundFont are made
// once per process, as in the program.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/media_device.h"
#include "audio/mixer.h"
#include "fuzz_support.h"

namespace {

using namespace tumbly;
using namespace tumbly::audio;

constexpr int kBlock = 512;
constexpr int kPlayBlocks = 16;   // about a fifth of a second per type
constexpr int kSettleBlocks = 8;  // longer than every fade

struct World {
    Engine engine{Engine::Mode::Offline};
    std::vector<std::function<void()>> posted;
    int notified = 0;
    fuzz::TempDir dir;
    std::vector<std::int16_t> out = std::vector<std::int16_t>(kBlock * 2);

    World() {
        if (!engine.waitForSoundFont()) std::abort();  // MIDI paths would go untested
    }
    void render(int blocks) {
        for (int i = 0; i < blocks; ++i) {
            engine.render(out.data(), kBlock);
            auto now = std::move(posted);
            posted.clear();
            for (auto& f : now) f();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;  // lives for the whole run, like the program's engine
    World* w = &world;
    for (const char* ext : {".mid", ".rmi", ".wav"}) {
        const std::string path = w->dir.path() + "/tune" + ext;
        fuzz::WriteFile(path, data, size);
        EngineMediaDevice device(
            w->engine, [w](std::function<void()> f) { w->posted.push_back(std::move(f)); }, [w] { ++w->notified; });
        const int id = device.open(path);
        if (id == 0) {
            if (device.lastError().empty()) std::abort();
            continue;
        }
        const int before = w->notified;
        if (!device.play(id, true)) std::abort();
        w->render(kPlayBlocks);
        if (!device.close(id)) std::abort();
        w->render(kSettleBlocks);
        // Ended or cut short, a play with notify is answered exactly once.
        if (w->notified != before + 1) std::abort();
    }
    return 0;
}
