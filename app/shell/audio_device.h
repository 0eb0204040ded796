// The real music device and coin-sound output: the audio module, loaded on a thread of
// its own, its news posted to the GUI thread. Each play carries a serial number; news
// of a play older than the latest of its kind (tune or preview) is dropped where it
// arrives.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/sound_controls.h"
#include "audio/levelling.h"
#include "core/ports.h"

namespace tumbly {

class AudioDevice : public SoundControls {
public:
    // moduleDirs: the folders to look for the audio module in, in order. Cheap: nothing
    // is loaded yet.
    explicit AudioDevice(std::vector<std::string> moduleDirs);
    ~AudioDevice() override;

    // What the output starts with: the volume and the SoundFont the user chose (empty:
    // the default). Takes effect only before start().
    void setStartSettings(int volume, std::string soundFont);

    // Loads the module and opens the output in the background. Loading takes a while,
    // so the program calls this once its window is up; the first use of either port
    // waits for it, and starts it if nobody has. Without the module every open fails
    // and coin sounds are silent; stderr says why.
    void start();
    // Closes the output for good (the ports find no sound afterwards). Its
    // notifications go through Qt's event loop, so this comes before QApplication ends.
    void close();
    MediaDevice& device();
    SoundStarter& sound();
    // Run on the GUI thread for the latest tune played with notify: its end, or that no
    // output could be had for it; and for the latest preview (a play without notify)
    // that found no output. News of an older play never reaches them.
    void setTuneEnded(std::function<void()> tuneEnded);
    void setTuneFailed(std::function<void()> tuneFailed);
    void setPreviewFailed(std::function<void()> previewFailed);

    // SoundControls. The volume is kept until the output is there; the other two wait
    // for it.
    void setVolume(int percent) override;
    bool useSoundFont(const std::string& path, std::string& why) override;
    std::string soundFontInUse() override;
    std::string soundFontInUseNow() override;

    // Levelling. opened hears every tune the device opens (by path, as given), and
    // gainDb is asked for the gain of each play just before it starts; on the thread
    // that calls the device. Unset, every play is at the tune's own level.
    struct PlayGains {
        std::function<void(const std::string& path)> opened;
        std::function<double(const std::string& path)> gainDb;
    };
    void setPlayGains(PlayGains gains);
    // For a measuring thread, never the GUI's: waits for the module (audio::Output).
    // That thread ends before close().
    bool measureLoudness(const std::string& path, const std::atomic<bool>& cancel, audio::TuneLoudness& out,
                         std::string& soundFont, std::string& why);
    void restMeter();

private:
    struct Ports;
    std::unique_ptr<Ports> ports_;
};

}  // namespace tumbly
