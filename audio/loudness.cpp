// EBU R128 integrated loudness with libebur128, from what the mixer would play.
#include "audio/loudness.h"

#include <ebur128.h>
#include <malloc.h>

#include <algorithm>
#include <vector>

#include "audio/mixer.h"
#include "audio/tune_file.h"
#include "audio/wav_stream.h"
#include "core/tune_files.h"

namespace tumbly::audio {
namespace {

constexpr int kChunk = 4096;
// After the End of Track the tail rings at most four seconds; this is a safety net.
constexpr std::int64_t kMostTailFrames = 6LL * kSampleRate;

class R128 {
public:
    R128() : state_(ebur128_init(2, kSampleRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK)) {}
    ~R128() { ebur128_destroy(&state_); }
    R128(const R128&) = delete;
    R128& operator=(const R128&) = delete;
    bool made() const { return state_ != nullptr; }
    void add(const float* stereo, int frames) { ebur128_add_frames_float(state_, stereo, frames); }
    TuneLoudness result() const {
        TuneLoudness l;
        double lufs = -HUGE_VAL;
        if (ebur128_loudness_global(state_, &lufs) == EBUR128_SUCCESS) l.integratedLufs = lufs;
        for (unsigned ch = 0; ch < 2; ++ch) {
            double peak = 0.0;
            if (ebur128_sample_peak(state_, ch, &peak) == EBUR128_SUCCESS) l.peak = std::max(l.peak, peak);
        }
        return l;
    }

private:
    ebur128_state* state_;
};

}  // namespace

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::release() {
    engine_.reset();
    engineFont_.clear();
}

bool LoudnessMeter::measure(const std::string& path, const std::string& soundFont, const std::atomic<bool>& cancel,
                            TuneLoudness& out, std::string& why) {
    return IsMidiKind(TuneKindOf(path)) ? measureMidi(path, soundFont, cancel, out, why)
                                        : measureWav(path, cancel, out, why);
}

bool LoudnessMeter::measureMidi(const std::string& path, const std::string& soundFont, const std::atomic<bool>& cancel,
                                TuneLoudness& out, std::string& why) {
    std::vector<std::uint8_t> bytes;
    auto song = std::make_shared<MidiSong>();
    if (!readTuneFile(path, kLargestMidiFile, "It is too large for a MIDI tune we play.", bytes, why) ||
        !parseSmf(unwrapRmid(bytes), kSampleRate, *song, why))
        return false;
    song->texts = {};
    if (!engine_ || engineFont_ != soundFont) {
        engine_.reset();
        engine_ = std::make_unique<Engine>(Engine::Mode::Offline, std::vector<std::string>{soundFont});
        engineFont_ = soundFont;
    }
    if (!engine_->waitForSoundFont()) {
        why = engine_->soundFontError();
        release();
        return false;
    }
    // Its presets' samples in memory, as for a play: an offline render reads no file.
    const int presets = engine_->holdPresets(*song);
    const std::int64_t endFrame = song->endFrame;
    const std::uint64_t token = engine_->playMidi(song, nullptr);
    if (token == 0) {
        engine_->releasePresets(presets);
        why = "The tune could not be rendered.";
        return false;
    }
    R128 meter;
    std::vector<std::int16_t> block(2 * kChunk);
    std::vector<float> stereo(2 * kChunk);
    bool started = false, cancelled = false;
    for (std::int64_t frames = 0; frames < endFrame + kMostTailFrames; frames += kChunk) {
        if (cancel.load(std::memory_order_relaxed)) {
            cancelled = true;
            break;
        }
        engine_->render(block.data(), kChunk);
        // Until its last block (the tail died away) the play is heard.
        const bool sounding = engine_->heardFrames(token) >= 0;
        if (started && !sounding) break;
        started = started || sounding;
        std::transform(block.begin(), block.end(), stereo.begin(),
                       [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; });
        meter.add(stereo.data(), kChunk);
    }
    engine_->stop(token);
    std::vector<std::int16_t> rest(2 * kChunk);
    engine_->render(rest.data(), kChunk);  // the fade, so the engine is idle for the next tune
    engine_->releasePresets(presets);
    // Unpinned now rather than on the next tune's first block: its samples would otherwise
    // stay in memory beside the next tune's, and the heap keeps what samples leave.
    engine_->render(rest.data(), 0);
    ::malloc_trim(0);
    if (cancelled) {
        why = "The measurement was cancelled.";
        return false;
    }
    out = meter.result();
    return true;
}

bool LoudnessMeter::measureWav(const std::string& path, const std::atomic<bool>& cancel, TuneLoudness& out,
                               std::string& why) {
    auto stream = WavStream::openFile(path, why);
    if (!stream) return false;
    R128 meter;
    std::vector<float> stereo(2 * kChunk);
    while (!stream->finished()) {
        if (cancel.load(std::memory_order_relaxed)) {
            why = "The measurement was cancelled.";
            return false;
        }
        stream->fill();
        const int n = stream->read(stereo.data(), kChunk);
        if (n == 0) break;  // nothing more comes
        for (int i = 0; i < 2 * n; ++i) stereo[i] *= kWavGain;
        meter.add(stereo.data(), n);
    }
    out = meter.result();
    return true;
}

}  // namespace tumbly::audio
