// The audio module's two entry points: its interface version and its output.
#include "audio/module.h"

#include "audio/loudness.h"
#include "audio/media_device.h"
#include "audio/mixer.h"
#include "core/tune_files.h"

#include <malloc.h>

#include <mutex>
#include <type_traits>

namespace tumbly::audio {
namespace {

// Puts one device-mode Engine behind the Output interface: tunes go through device_, coin sounds
// through sound_, and both end in that engine's mix, so its volume covers them together. Measuring
// takes a separate path through meter_, which borrows from the engine only the path of the
// SoundFont in use. meterMutex_ guards the meter alone, so playing never waits for a measurement.
class EngineOutput final : public Output {
public:
    explicit EngineOutput(const OutputHooks& hooks)
        : engine_(Engine::Mode::Device, SoundFontCandidates(hooks.soundFont)),
          device_(engine_, hooks.post, hooks.onNews) {
        engine_.setVolume(hooks.volume);
    }
    MediaDevice& device() override { return device_; }
    SoundPlayer& sound() override { return sound_; }
    bool play(int id, bool notify, std::uint64_t serial) override { return device_.play(id, notify, serial); }
    void startSound(const std::vector<std::uint8_t>& wav, std::function<void()> ended) override {
        // A copy, because ended is moved into the call below. When the player answers 0, the copy
        // runs here, on the caller's thread, before startSound returns; an empty function is
        // skipped.
        auto once = ended;
        if (sound_.startSound(wav, std::move(ended)) == 0 && once) once();
    }
    void setVolume(int percent) override { engine_.setVolume(percent); }
    bool useSoundFont(const std::string& path, std::string& why) override { return engine_.useSoundFont(path, why); }
    std::string soundFontInUseNow() override { return engine_.soundFontPathIfFree(); }
    std::string soundFontInUse() override {
        engine_.waitForSoundFont();
        return engine_.soundFontPath();
    }
    bool measureLoudness(const std::string& path, const std::atomic<bool>& cancel, TuneLoudness& out,
                         std::string& soundFont, std::string& why) override {
        // Waiting for the font comes before the lock, so a slow first load does not hold up
        // restMeter().
        engine_.waitForSoundFont();
        soundFont = engine_.soundFontPath();
        // Held for the whole measurement: restMeter() cannot free the synth in the middle of a
        // render, but waits until it ends or is cancelled.
        std::lock_guard lock(meterMutex_);
        if (!meter_.measure(path, soundFont, cancel, out, why)) return false;
        if (!IsMidiKind(TuneKindOf(path))) soundFont.clear();  // a WAV tune sounds the same with any
        return true;
    }
    void restMeter() override {
        std::lock_guard lock(meterMutex_);
        meter_.release();
        // The meter's synth and samples were tens of megabytes, freed in pieces the heap
        // would otherwise keep: the program goes back to what it held before.
        ::malloc_trim(0);
    }
    void setTuneGain(int id, double gainDb) override { device_.setGain(id, GainFromDb(gainDb)); }

private:
    std::mutex meterMutex_;  // measuring is never the playing engine's business
    LoudnessMeter meter_;
    // Declared before device_ and sound_, which are built from it; members are destroyed in
    // reverse order, so both are gone before the engine is.
    Engine engine_;
    EngineMediaDevice device_;
    EngineSoundPlayer sound_{engine_};
};

}  // namespace
}  // namespace tumbly::audio

// C linkage keeps the name unmangled, as kOpenOutputSymbol spells it for the lookup. The caller
// owns the returned object.
extern "C" __attribute__((visibility("default"))) tumbly::audio::Output* tumbly_audio_open_output(
    const tumbly::audio::OutputHooks& hooks) {
    return new tumbly::audio::EngineOutput(hooks);
}

// The number is compiled into the module, so a program built with 6 that loads a module built with
// 5 sees the difference before it passes any hooks.
extern "C" __attribute__((visibility("default"))) int tumbly_audio_interface_version() {
    return tumbly::audio::kModuleInterfaceVersion;
}

// A lookup by name yields an untyped pointer, so a changed signature would go unnoticed at run
// time; here it stops the build.
static_assert(std::is_same_v<decltype(&tumbly_audio_interface_version), tumbly::audio::InterfaceVersionFn>,
              "the version's entry point and the type the program looks it up as must agree");
static_assert(std::is_same_v<decltype(&tumbly_audio_open_output), tumbly::audio::OpenOutputFn>,
              "the entry point and the type the program looks it up as must agree");
