// Opening the largest MIDI file the music device accepts: the time the caller (the GUI
// thread) waits, and the memory the open takes, at its peak and while the tune is open.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/media_device.h"
#include "audio/mixer.h"
#include "audio/smf.h"

namespace {

using namespace tumbly::audio;
namespace fs = std::filesystem;

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The largest file we accept, of the most events we accept: one track of note-ons and
// note-offs a tick apart under running status, three bytes each, and a SysEx filling
// the rest.
fs::path writeLargestFile() {
    fs::path path = fs::temp_directory_path() / "tumbly-bench-largest.mid";
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0};
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    putBe32(out, static_cast<std::uint32_t>(kLargestMidiFile - out.size() - 4));
    out.insert(out.end(), {0x00, 0x90, 60, 100});
    for (std::size_t i = 1; i < kMostMidiEvents - 1; ++i)
        out.insert(out.end(), {0x01, 60, static_cast<std::uint8_t>(i % 2 ? 0 : 100)});
    // 00 F0 <four-byte length> ... F7, then 00 FF 2F 00.
    const std::size_t sysex = kLargestMidiFile - out.size() - 6 - 4;
    out.insert(out.end(), {0x00, 0xF0});
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<std::uint8_t>(((sysex >> shift) & 0x7F) | (shift ? 0x80 : 0)));
    out.resize(out.size() + sysex - 1, 0x10);
    out.push_back(0xF7);
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return path;
}

// The process's peak resident memory since the last resetPeak(), in KiB.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
// Bytes allocated, large blocks (mapped on their own) included.
std::size_t heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_OpenLargestMidiFile(benchmark::State& state) {
    Engine engine(Engine::Mode::Offline);
    if (!engine.waitForSoundFont()) {
        state.SkipWithError("no SoundFont");
        return;
    }
    EngineMediaDevice device(
        engine, [](const std::function<void()>& f) { f(); }, [] {});
    const fs::path path = writeLargestFile();
    malloc_trim(0);
    const long residentBefore = residentKiB();
    resetPeak();
    const std::size_t heapBefore = heapBytes();
    std::size_t heldWhileOpen = 0;
    for (auto _ : state) {
        const int id = device.open(path.string());
        if (!id) {
            state.SkipWithError(("refused: " + device.lastError()).c_str());
            break;
        }
        state.PauseTiming();
        heldWhileOpen = heapBytes() - heapBefore;
        device.close(id);
        state.ResumeTiming();
    }
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    fs::remove(path);
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakKiB() - residentBefore) / 1024;
    state.counters["held_while_open_MiB"] = static_cast<double>(heldWhileOpen) / (1 << 20);
}
BENCHMARK(BM_OpenLargestMidiFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
