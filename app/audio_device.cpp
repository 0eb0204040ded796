// The engine's headers come before Qt's, whose "emit" keyword is a macro.
#include "audio/engine.h"
#include "audio/media_device.h"

#include "audio_device.h"

#include <QCoreApplication>
#include <QMetaObject>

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

AudioDevice::AudioDevice(std::function<void()> onNotify) : impl_(std::make_unique<Impl>(std::move(onNotify))) {}
AudioDevice::~AudioDevice() = default;
MediaDevice& AudioDevice::device() { return impl_->device; }
SoundPlayer& AudioDevice::sound() { return impl_->sound; }

}  // namespace tumbly
