// The engine's headers come before Qt's, whose "emit" keyword is a macro.
#include "audio/engine.h"
#include "audio/media_device.h"

#include "audio_device.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <future>
#include <mutex>

namespace tumbly {

struct AudioDevice::Impl {
    audio::Engine engine{audio::Engine::Mode::Device};
    audio::EngineMediaDevice device;
    audio::EngineSoundPlayer sound{engine};

    explicit Impl(std::function<void()> onNotify)
        : device(
              engine,
              // The device's notifications reach the jukebox through the event loop,
              // never inside the call that caused them.
              [](std::function<void()> f) {
                  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f),
                                            Qt::QueuedConnection);
              },
              std::move(onNotify)) {}
};

// The two ports, each waiting for the engine on first use.
struct AudioDevice::Ports : MediaDevice, SoundPlayer {
    std::future<std::unique_ptr<Impl>> opening;
    std::once_flag opened;
    std::unique_ptr<Impl> impl;

    Impl& get() {
        std::call_once(opened, [this] { impl = opening.get(); });
        return *impl;
    }
    int open(const std::string& path) override { return get().device.open(path); }
    bool play(int id, bool notify) override { return get().device.play(id, notify); }
    bool stop(int id) override { return get().device.stop(id); }
    bool close(int id) override { return get().device.close(id); }
    // Called on the coin sound's own thread while the GUI thread waits for it.
    void playToEnd(const std::vector<std::uint8_t>& wav) override { get().sound.playToEnd(wav); }
};

AudioDevice::AudioDevice(std::function<void()> onNotify) : ports_(std::make_unique<Ports>()) {
    ports_->opening = std::async(std::launch::async, [onNotify = std::move(onNotify)]() mutable {
        return std::make_unique<Impl>(std::move(onNotify));
    });
}

AudioDevice::~AudioDevice() { ports_->get(); }
MediaDevice& AudioDevice::device() { return *ports_; }
SoundPlayer& AudioDevice::sound() { return *ports_; }

}  // namespace tumbly
