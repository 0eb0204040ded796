// The loudness of tunes as the jukebox plays them, the gain levelling gives each, and
// the CPU one measurement takes: `loudness_of FILE...`.
#include <time.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include "audio/levelling.h"
#include "audio/loudness.h"
#include "audio/mixer.h"
#include "audio/smf.h"
#include "audio/tune_file.h"
#include "core/tune_files.h"

namespace {

// The process's resident memory now and at its peak, in MiB (/proc/self/status).
std::pair<double, double> ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    double now = 0, peak = 0;
    while (std::getline(status, line)) {
        // The prefix test picks the line, substr(6) drops the six-character label, and stod skips
        // the padding and stops before the unit: "VmRSS:   20480 kB" gives 20480 / 1024 = 20 MiB.
        if (line.rfind("VmRSS:", 0) == 0) now = std::stod(line.substr(6)) / 1024;
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024;
    }
    return {now, peak};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tumbly::audio;
    const std::string font = SoundFontCandidates().front();
    LoudnessMeter meter;
    // Nothing here sets this, so no measurement is cut short by it.
    std::atomic<bool> cancel{false};
    std::printf("%-28s %8s %8s %8s %8s %8s %8s %8s %8s\n", "tune", "LUFS", "peak dB", "gain dB", "after", "CPU s",
                "length", "RSS MiB", "peak MiB");
    for (int i = 1; i < argc; ++i) {
        // The thread clock counts this thread's CPU alone, not time spent waiting or work done on
        // other threads.
        timespec from{}, to{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
        TuneLoudness l;
        std::string why;
        const bool ok = meter.measure(argv[i], font, cancel, l, why);
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &to);
        // The nanosecond part may be negative and the sum still holds: 1.9 s to 2.1 s is 1 - 0.8 =
        // 0.2.
        const double cpu = double(to.tv_sec - from.tv_sec) + double(to.tv_nsec - from.tv_nsec) / 1e9;
        // A failed tune gets its reason as its row; the rest still run and the exit status stays
        // 0.
        if (!ok) {
            std::printf("%-28s %s\n", argv[i], why.c_str());
            continue;
        }
        const double gain = LevellingGainDb(l);
        std::string name = argv[i];
        // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
        name = name.substr(name.find_last_of('/') + 1);
        // Stays -1 for tunes that are not MIDI or fail to read or parse.
        double seconds = -1;
        std::vector<std::uint8_t> bytes;
        MidiSong song;
        if (tumbly::IsMidiKind(tumbly::TuneKindOf(argv[i])) &&
            readTuneFile(argv[i], kLargestMidiFile, "too large", bytes, why) &&
            parseSmf(unwrapRmid(bytes), kSampleRate, song, why))
            seconds = static_cast<double>(song.endFrame) / kSampleRate;
        // The peak covers the whole process, so a row can show an earlier tune's.
        const auto [resident, peak] = ResidentMiB();
        std::printf("%-28s %8.1f %8.1f %8.1f %8.1f %8.2f %8.1f %8.1f %8.1f\n", name.c_str(), l.integratedLufs,
                    20 * std::log10(l.peak), gain, l.integratedLufs + gain, cpu, seconds, resident, peak);
    }
    return 0;
}
