// Every tune at one loudness: each tune's loudness measured once on a low-priority
// thread, kept in the user's cache, and turned into the gain of each play.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/levelling.h"

namespace tumbly {

// What the cache holds for one tune: its file as it was measured, and the figure.
struct LoudnessEntry {
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;
    std::string soundFont;  // the SoundFont a MIDI tune was rendered with; empty for WAV
    audio::TuneLoudness loudness;
};

// The cache file: one line a tune, "size mtime-ns lufs peak font path" with the font
// ("-" for none) and the path percent-encoded, so that any name fits on a line.
std::string EncodeLoudnessCache(const std::map<std::string, LoudnessEntry>& entries);
std::map<std::string, LoudnessEntry> DecodeLoudnessCache(const std::string& text);

class TuneLevels : public QObject {
    Q_OBJECT
public:
    // Measures a tune as it would play now; false when it cannot (see audio::Output).
    using Measure = std::function<bool(const std::string& path, const std::atomic<bool>& cancel,
                                       audio::TuneLoudness& out, std::string& soundFont, std::string& why)>;
    struct Meter {
        Measure measure;
        std::function<std::string()> soundFontInUse;  // may wait for the first load
        std::function<void()> rest;                   // frees what measuring keeps loaded
    };
    // cacheFile: where the figures are kept ($XDG_CACHE_HOME/tumbly/loudness).
    TuneLevels(std::string cacheFile, Meter meter, QObject* parent = nullptr);
    ~TuneLevels() override;
    TuneLevels(const TuneLevels&) = delete;
    TuneLevels& operator=(const TuneLevels&) = delete;

    // Starts the measuring thread (it reads the cache first). Nothing is measured before.
    void start();
    // Ends the thread, cancelling a measurement under way; before the meter goes.
    void stop();

    // Off, every play is at its own level, exactly as without levelling, and nothing is
    // measured.
    void setOn(bool on);
    bool on() const { return on_.load(); }

    // The tunes to measure when nothing more pressing waits, in order; replaces the
    // last such list. Any thread; never waits for a measurement.
    void measureAhead(std::vector<std::string> paths);
    // A tune about to play: measured before anything else when its figure is not known
    // (a tune being measured ahead is left for later).
    void opening(const std::string& path);
    // The gain of a play of path starting now, in dB: 0 when off or when the figure is
    // not known yet (a tune is never changed once it sounds: a jump would be heard).
    double gainDbFor(const std::string& path);
    // The figure for path as the file is now, when known.
    std::optional<audio::TuneLoudness> known(const std::string& path);
    // The SoundFont MIDI tunes play with from now on: their figures are those made with it.
    void soundFontChanged(const std::string& path);

signals:
    // A tune's figure has come (or the cache has been read), on the GUI thread.
    void measured();

private:
    struct Key {
        std::string path;  // absolute
        std::int64_t size = -1, mtimeNs = 0;
    };
    static std::optional<Key> keyOf(const std::string& path);
    bool fits(const Key& key, const LoudnessEntry& e) const;  // figuresMutex_ held
    void run();
    void save(const std::map<std::string, LoudnessEntry>& entries);

    std::string cacheFile_;
    Meter meter_;
    std::atomic<bool> on_{true};
    std::atomic<bool> quitting_{false};
    // Set to end the measurement under way: at stop, or when a tune about to play waits
    // behind one measured ahead.
    std::atomic<bool> cancel_{false};

    // Figures by absolute path and the SoundFont in use; held for lookups only.
    std::mutex figuresMutex_;
    std::map<std::string, LoudnessEntry> figures_;
    std::string fontNow_;

    // The work to do; held to push and pop only, never across a measurement.
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<std::string> soon_;
    std::vector<std::string> ahead_;
    std::size_t aheadNext_ = 0;
    bool measuringAhead_ = false;
    std::thread worker_;
};

}  // namespace tumbly
