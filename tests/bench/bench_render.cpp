// Seconds of music rendered per CPU second, through the same engine and mixing code
// as the program, with no device: the figure to set beside `fluidsynth -F`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/media_device.h"
#include "audio/mixer.h"

namespace {

using namespace tumbly::audio;
namespace fs = std::filesystem;

std::string defaultTune() {
    if (const char* chosen = std::getenv("BENCH_TUNE")) return chosen;
    const fs::path own = fs::path(TUMBLY_MUSIC_DIR) / "rave.mid";
    if (fs::exists(own)) return own.string();
    return (fs::path(TUMBLY_CORPUS_DIR) / "midi" / "tonejs__bach_846.mid").string();
}

void BM_RenderDefaultTune(benchmark::State& state) {
    Engine engine(Engine::Mode::Offline);
    if (!engine.waitForSoundFont()) {
        state.SkipWithError("no SoundFont");
        return;
    }
    int notified = 0;
    EngineMediaDevice device(
        engine, [](const std::function<void()>& f) { f(); }, [&] { ++notified; });
    const std::string tune = defaultTune();
    const int id = device.open(tune);
    if (!id) {
        state.SkipWithError(("cannot open " + tune).c_str());
        return;
    }
    // The output asks for blocks of this many frames (BENCH_CHUNK sets another).
    const int kChunk = std::getenv("BENCH_CHUNK") ? std::atoi(std::getenv("BENCH_CHUNK")) : 1024;
    std::vector<std::int16_t> out(kChunk * 2);
    double rendered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        device.play(id, true);
        const int before = notified;
        state.ResumeTiming();
        // One pass over the whole tune, as a player would.
        while (notified == before) {
            engine.render(out.data(), kChunk);
            rendered += static_cast<double>(kChunk) / kSampleRate;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(fs::path(tune).filename().string());
    state.counters["music_s_per_cpu_s"] = benchmark::Counter(rendered, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDefaultTune)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// An idle engine: the callback's cost when nothing plays.
void BM_IdleMix(benchmark::State& state) {
    Engine engine(Engine::Mode::Offline);
    std::vector<std::int16_t> out(1024 * 2);
    for (auto _ : state) {
        engine.render(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1024 / kSampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdleMix);

}  // namespace

BENCHMARK_MAIN();
