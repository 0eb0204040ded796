// Loading the audio module on its own thread and forwarding the ports to it.
#include "app/shell/audio_device.h"

#include <dlfcn.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <string>

#include "audio/module.h"
#include "core/quiet_ports.h"

namespace tumbly {
namespace {

std::unique_ptr<audio::Output> LoadOutput(const std::vector<std::string>& dirs,
                                          std::function<void(const audio::PlayNews&)> onNews, std::string soundFont,
                                          int volume) {
    std::string why = "not found in";
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/" + audio::kModuleFileName;
        if (::access(path.c_str(), F_OK) != 0) {
            why += " " + dir;
            continue;
        }
        // Never closed: the libraries it brings may keep threads of their own.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = ::dlerror();
            break;
        }
        // The module's C++ types must be ours: a module from another build is refused
        // before any of them crosses.
        auto version = reinterpret_cast<audio::InterfaceVersionFn>(::dlsym(module, audio::kInterfaceVersionSymbol));
        const int theirs = version ? version() : 1;
        if (theirs != audio::kModuleInterfaceVersion) {
            why = path + " is of interface version " + std::to_string(theirs) + ", this program needs version " +
                  std::to_string(audio::kModuleInterfaceVersion) + "; install the module built with this program";
            break;
        }
        auto open = reinterpret_cast<audio::OpenOutputFn>(::dlsym(module, audio::kOpenOutputSymbol));
        if (!open) {
            why = ::dlerror();
            break;
        }
        audio::OutputHooks hooks{
            // The device's notifications reach the jukebox through the event loop,
            // never inside the call that caused them.
            [](std::function<void()> f) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
            },
            std::move(onNews), std::move(soundFont), volume};
        return std::unique_ptr<audio::Output>(open(hooks));
    }
    std::fprintf(stderr, "tumbly: no sound: cannot load the audio module %s (%s)\n", audio::kModuleFileName,
                 why.c_str());
    return nullptr;
}

}  // namespace

// The two ports, each waiting for the output on first use.
struct AudioDevice::Ports : MediaDevice, SoundStarter {
    std::vector<std::string> dirs;
    std::function<void(const audio::PlayNews&)> onNews;  // handed to the module
    std::function<void()> tuneEnded, tuneFailed, previewFailed;
    // GUI thread only: the last serial given, and the latest tune's and preview's.
    std::uint64_t lastSerial = 0, latestTune = 0, latestPreview = 0;
    std::promise<bool> go;  // false: the program ends before anyone wanted sound
    std::once_flag decided;
    std::future<std::unique_ptr<audio::Output>> loading;
    std::once_flag loaded;
    std::unique_ptr<audio::Output> output;
    QuietDevice none{false};
    std::string soundFont;
    std::mutex volumeMutex;  // guards volume and ready
    int volume = 100;
    audio::Output* ready = nullptr;  // the output, once loaded and until closed
    PlayGains gains;
    std::map<int, std::string> openPaths;  // the callers' thread only

    // The loading thread is made first thing in main and waits for the word. Made
    // later, from the GUI thread once the window was up, the synth it opened took a
    // third more CPU on the same tune, every run (tools/bench and per-thread CPU of the
    // audio thread; the cause was not found).
    void spawn() {
        loading = std::async(std::launch::async, [this, load = go.get_future()]() mutable {
            if (!load.get()) return std::unique_ptr<audio::Output>();
            int startVolume;
            std::string startFont;
            {
                std::lock_guard lock(volumeMutex);
                startVolume = volume;
                startFont = soundFont;
            }
            auto out = LoadOutput(dirs, std::move(onNews), std::move(startFont), startVolume);
            std::lock_guard lock(volumeMutex);
            if (out && volume != startVolume) out->setVolume(volume);  // changed meanwhile
            ready = out.get();
            return out;
        });
    }
    void decide(bool load) {
        std::call_once(decided, [&] { go.set_value(load); });
    }
    audio::Output* get() {
        decide(true);
        std::call_once(loaded, [this] { output = loading.get(); });
        return output.get();
    }
    MediaDevice& media() { return get() ? output->device() : none; }

    int open(const std::string& path) override {
        const int id = media().open(path);
        if (id != 0 && gains.gainDb) openPaths[id] = path;
        if (id != 0 && gains.opened) gains.opened(path);
        return id;
    }
    void levelPlay(int id) {
        auto it = openPaths.find(id);
        if (it != openPaths.end() && get()) output->setTuneGain(id, gains.gainDb(it->second));
    }
    bool play(int id, bool notify) override {
        levelPlay(id);
        const std::uint64_t serial = ++lastSerial;
        if (!(get() ? output->play(id, notify, serial) : none.play(id, notify))) return false;
        (notify ? latestTune : latestPreview) = serial;
        return true;
    }
    void heard(const audio::PlayNews& n) {
        if (n.serial != (n.notify ? latestTune : latestPreview)) return;  // old news
        const bool ended = n.end == audio::PlayNews::End::Ended;
        const auto& tell = n.notify ? (ended ? tuneEnded : tuneFailed) : previewFailed;
        if (tell) tell();
    }
    bool stop(int id) override { return media().stop(id); }
    bool close(int id) override {
        openPaths.erase(id);
        return media().close(id);
    }
    std::string lastError() const override {
        // Only ever asked after an open or play, which has waited for the module.
        auto* self = const_cast<Ports*>(this);
        return self->get() ? output->device().lastError()
                           : "There is no sound output: the audio module could not be loaded.";
    }
    std::int64_t lengthMicros(int id) const override {
        auto* self = const_cast<Ports*>(this);
        return self->get() ? output->device().lengthMicros(id) : -1;
    }
    std::int64_t positionMicros(int id) const override {
        auto* self = const_cast<Ports*>(this);
        return self->get() ? output->device().positionMicros(id) : -1;
    }
    std::int64_t fileLengthMicros(const std::string& path) const override {
        auto* self = const_cast<Ports*>(this);
        return self->get() ? output->device().fileLengthMicros(path) : -1;
    }
    Lyrics lyrics(int id) const override {
        auto* self = const_cast<Ports*>(this);
        return self->get() ? output->device().lyrics(id) : Lyrics{};
    }
    bool hasOutput() const override {
        auto* self = const_cast<Ports*>(this);
        return self->get() && output->device().hasOutput();
    }
    void startSound(const std::vector<std::uint8_t>& wav, std::function<void()> ended) override {
        if (get())
            output->startSound(wav, std::move(ended));
        else
            ended();
    }
};

AudioDevice::AudioDevice(std::vector<std::string> moduleDirs) : ports_(std::make_unique<Ports>()) {
    ports_->dirs = std::move(moduleDirs);
    // Posted to the GUI thread by the module; the ports outlive the output.
    ports_->onNews = [ports = ports_.get()](const audio::PlayNews& n) { ports->heard(n); };
    ports_->spawn();
}

void AudioDevice::setTuneEnded(std::function<void()> tuneEnded) {
    ports_->tuneEnded = std::move(tuneEnded);
}

void AudioDevice::setTuneFailed(std::function<void()> tuneFailed) {
    ports_->tuneFailed = std::move(tuneFailed);
}

void AudioDevice::setPreviewFailed(std::function<void()> previewFailed) {
    ports_->previewFailed = std::move(previewFailed);
}

AudioDevice::~AudioDevice() {
    close();
}

void AudioDevice::close() {
    ports_->decide(false);
    ports_->get();
    {
        std::lock_guard lock(ports_->volumeMutex);
        ports_->ready = nullptr;
    }
    ports_->output.reset();
    ports_->tuneEnded = nullptr;
    ports_->tuneFailed = nullptr;
    ports_->previewFailed = nullptr;
}

void AudioDevice::setStartSettings(int volume, std::string soundFont) {
    std::lock_guard lock(ports_->volumeMutex);
    ports_->volume = volume;
    ports_->soundFont = std::move(soundFont);
}

void AudioDevice::setVolume(int percent) {
    std::lock_guard lock(ports_->volumeMutex);
    ports_->volume = percent;
    if (ports_->ready) ports_->ready->setVolume(percent);
}

bool AudioDevice::useSoundFont(const std::string& path, std::string& why) {
    if (audio::Output* out = ports_->get()) return out->useSoundFont(path, why);
    why = "There is no sound output.";
    return false;
}

std::string AudioDevice::soundFontInUseNow() {
    std::lock_guard lock(ports_->volumeMutex);
    return ports_->ready ? ports_->ready->soundFontInUseNow() : std::string();
}

std::string AudioDevice::soundFontInUse() {
    audio::Output* out = ports_->get();
    return out ? out->soundFontInUse() : std::string();
}

void AudioDevice::setPlayGains(PlayGains gains) {
    ports_->gains = std::move(gains);
}

bool AudioDevice::measureLoudness(const std::string& path, const std::atomic<bool>& cancel, audio::TuneLoudness& out,
                                  std::string& soundFont, std::string& why) {
    audio::Output* output = ports_->get();
    if (!output) {
        why = "There is no sound output: the audio module could not be loaded.";
        return false;
    }
    return output->measureLoudness(path, cancel, out, soundFont, why);
}

void AudioDevice::restMeter() {
    if (audio::Output* output = ports_->get()) output->restMeter();
}

void AudioDevice::start() {
    ports_->decide(true);
}
MediaDevice& AudioDevice::device() {
    return *ports_;
}
SoundStarter& AudioDevice::sound() {
    return *ports_;
}

}  // namespace tumbly
