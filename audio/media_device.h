// The jukebox's music device and coin-sound player on top of the audio engine.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/module.h"
#include "core/ports.h"

namespace tumbly::audio {

class EngineMediaDevice : public MediaDevice {
public:
    // news is posted once for every play with notify, in the order of the plays: Ended
    // when the tune has played to its end, or when stop, close or a later play cuts it
    // short; NoOutput when no output could be had for it. A play without notify has news
    // only of NoOutput. A play stopped or closed first has no NoOutput news.
    EngineMediaDevice(Engine& engine, Poster poster, std::function<void(const PlayNews&)> news);
    // onNotify hears every play with notify end, whichever way.
    EngineMediaDevice(Engine& engine, Poster poster, std::function<void()> onNotify);
    ~EngineMediaDevice() override;

    // .mid, .rmi and .wav (any case). Returns when the file is parsed and its sounds
    // are in memory; 0 when it is missing, unreadable, of another type or unplayable,
    // and at once when there is known to be no output.
    int open(const std::string& path) override;
    // Returns at once: the output opens on its own thread. False when there is known to
    // be no output; when that is found out only later, the news says so.
    bool play(int id, bool notify) override { return play(id, notify, 0); }
    // As play, the news carrying serial.
    bool play(int id, bool notify, std::uint64_t serial);
    bool stop(int id) override;
    bool close(int id) override;

    // Why the last open or play failed, in words for the user.
    std::string lastError() const override;
    // Without waiting: false when the last try to open the output failed (and a new
    // try is then asked for).
    bool hasOutput() const override { return engine_.usableSoon(); }
    std::int64_t lengthMicros(int id) const override;
    std::int64_t positionMicros(int id) const override;
    std::int64_t fileLengthMicros(const std::string& path) const override;
    Lyrics lyrics(int id) const override;
    // The gain of the open tune's next plays (its levelling), 1 until set.
    void setGain(int id, float gain);

private:
    struct Open {
        bool midi = false;
        std::string path;
        std::shared_ptr<const MidiSong> song;
        int presets = 0;  // the engine's hold on the tune's presets
        std::int64_t lengthFrames = -1;
        Lyrics lyrics;
        std::shared_ptr<WavStream> ready;  // a WAV decoded up to its start, for the next play
        std::uint64_t token = 0;
        bool notify = false;  // of the latest play
        std::uint64_t serial = 0;
        std::shared_ptr<std::atomic<std::uint64_t>> armed;  // the pending news, 0: none
        float gain = 1.0f;
    };
    void disarm(Open& o);
    void silence(Open& o);

    void setError(std::string error);  // mutex_ held

    Engine& engine_;
    Poster poster_;
    std::function<void(const PlayNews&)> news_;
    mutable std::mutex mutex_;
    std::map<int, Open> open_;
    int nextId_ = 1;
    std::uint64_t nextNotification_ = 1;
    std::string lastError_;
    // Set from the service thread when a play was refused for want of an output: the
    // latest failure, until another is told.
    std::shared_ptr<std::atomic<bool>> refused_ = std::make_shared<std::atomic<bool>>(false);
};

// Coin sounds: WAV images from memory through the same output.
class EngineSoundPlayer : public SoundPlayer {
public:
    explicit EngineSoundPlayer(Engine& engine);

    // Blocks until the sound has ended, or for its length and two seconds more at
    // most. The app, which must keep its event loop running, uses startSound instead.
    void playToEnd(const std::vector<std::uint8_t>& wav) override;

    // 0 when the image cannot be played (or there is no output), and onEnded is never
    // called. Otherwise onEnded, if given, runs exactly once on the engine's service
    // thread once the sound has ended (the app posts from there to its GUI thread):
    // within its length and a few seconds even when the output is lost or stalls, as
    // the engine's clock then plays it to nowhere.
    std::uint64_t startSound(const std::vector<std::uint8_t>& wav, std::function<void()> onEnded = {});
    bool soundFinished(std::uint64_t handle) const;

private:
    Engine& engine_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::set<std::uint64_t> playing_;
};

}  // namespace tumbly::audio
