#include "audio/module.h"

#include "audio/engine.h"
#include "audio/media_device.h"

#include <type_traits>

namespace tumbly::audio {
namespace {

class EngineOutput final : public Output {
public:
    explicit EngineOutput(const OutputHooks& hooks) : device_(engine_, hooks.post, hooks.onNotify) {}
    MediaDevice& device() override { return device_; }
    SoundPlayer& sound() override { return sound_; }

private:
    Engine engine_{Engine::Mode::Device};
    EngineMediaDevice device_;
    EngineSoundPlayer sound_{engine_};
};

}  // namespace
}  // namespace tumbly::audio

extern "C" __attribute__((visibility("default"))) tumbly::audio::Output* tumbly_audio_open_output(
    const tumbly::audio::OutputHooks& hooks) {
    return new tumbly::audio::EngineOutput(hooks);
}

static_assert(std::is_same_v<decltype(&tumbly_audio_open_output), tumbly::audio::OpenOutputFn>,
              "the entry point and the type the program looks it up as must agree");
