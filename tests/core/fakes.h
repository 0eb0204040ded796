// Fakes of the core's ports: everything the jukebox does to the outside is recorded,
// and every answer from outside is scripted.
#pragma once

#include <sys/stat.h>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/jukebox.h"

namespace tumbly::testing {

class FakeScreen : public Screen {
public:
    Image fb{kFaceWidth, kFaceHeight, 0xFF123456u};
    bool minimised = false;
    std::vector<Rect> presents, invalidations;
    std::vector<std::string> titles;
    std::vector<std::pair<std::string, std::size_t>> lyricLines;  // text, bytes sung

    Image& framebuffer() override { return fb; }
    void present(const Rect& r) override { presents.push_back(r); }
    void invalidate(const Rect& r) override { invalidations.push_back(r); }
    bool isMinimised() const override { return minimised; }
    void drawTitle(std::string_view text, const Rect&, const Rect&) override { titles.emplace_back(text); }
    void drawLyricLine(std::string_view text, std::size_t sungBytes, const Rect&, const Rect&) override {
        lyricLines.emplace_back(text, sungBytes);
    }
};

class FakeDevice : public MediaDevice {
public:
    std::set<std::string> unopenable, unplayable;
    std::map<int, std::string> opened;  // id -> path
    std::set<int> playingWithNotify;
    std::vector<std::string> log;
    int pendingNotifications = 0;
    int nextId = 1;
    std::string error;                                // why the last failure failed
    bool output = true;                               // false: no sound output at all, every open fails
    std::map<std::string, std::int64_t> fileLengths;  // what fileLengthMicros reads, by path
    std::map<std::string, Lyrics> words;              // what lyrics reports, by path
    std::int64_t position = -1;                       // where every open tune is

    int open(const std::string& path) override {
        log.push_back("open " + path);
        if (!output) {
            error = "There is no sound output.";
            return 0;
        }
        if (unopenable.count(path)) {
            error = "The file was not found.";
            return 0;
        }
        opened[nextId] = path;
        return nextId++;
    }
    bool play(int id, bool notify) override {
        log.push_back("play " + std::to_string(id));
        if (!opened.count(id)) return false;
        if (unplayable.count(opened[id])) {
            error = "There is no sound output.";
            return false;
        }
        if (notify) playingWithNotify.insert(id);
        return true;
    }
    bool stop(int id) override {
        log.push_back("stop " + std::to_string(id));
        if (!opened.count(id)) return false;
        abort(id);
        return true;
    }
    bool close(int id) override {
        log.push_back("close " + std::to_string(id));
        if (!opened.count(id)) return false;
        abort(id);
        opened.erase(id);
        return true;
    }
    std::string lastError() const override { return error; }
    bool hasOutput() const override { return output; }
    Lyrics lyrics(int id) const override {
        const auto open = opened.find(id);
        const auto it = open == opened.end() ? words.end() : words.find(open->second);
        return it == words.end() ? Lyrics{} : it->second;
    }
    std::int64_t positionMicros(int id) const override { return opened.count(id) ? position : -1; }
    std::int64_t fileLengthMicros(const std::string& path) const override {
        const auto it = fileLengths.find(path);
        return it == fileLengths.end() ? -1 : it->second;
    }
    // The tune ends by itself.
    void finish(int id) { abort(id); }
    // A play that returned true finds no sound output after all: its news is that, not
    // an end.
    void refuse(int id) {
        playingWithNotify.erase(id);
        error = "There is no sound output.";
    }

private:
    void abort(int id) {
        if (playingWithNotify.erase(id)) ++pendingNotifications;
    }
};

class FakeSound : public CoinSound {
public:
    std::vector<std::size_t> played;  // sizes of the WAV images played
    int pendingEnds = 0;              // sounds started whose end is not yet told
    void startCoinSound(const std::vector<std::uint8_t>& wav) override {
        played.push_back(wav.size());
        ++pendingEnds;
    }
};

class FakeUi : public Ui {
public:
    struct Message {
        std::string text;
        MessageIcon icon;
        bool owned;
    };
    std::vector<Message> messages;
    std::function<void()> whileMessageShown;  // runs inside the modal box
    bool answerYes = false;
    int questions = 0, beeps = 0, editorOpened = 0, destroyed = 0, pointerHidden = 0;
    int coinFrames = 0;  // counted by Rig::coin from what reached the screen
    std::vector<bool> coinCursor;
    std::vector<std::string> picturesLoaded, soundsLoaded;

    // The box is closed as soon as whileMessageShown is done.
    void messageBox(const std::string& text, MessageIcon icon, bool owned, std::function<void()> closed) override {
        messages.push_back({text, icon, owned});
        if (whileMessageShown) whileMessageShown();
        if (closed) closed();
    }
    void ask(const std::string&, std::function<void()> yes) override {
        ++questions;
        if (answerYes) yes();
    }
    void beep() override { ++beeps; }
    void setCoinCursor(bool coin) override { coinCursor.push_back(coin); }
    void hidePointer() override { ++pointerHidden; }
    void openPlaylistEditor() override { ++editorOpened; }
    void destroyMainWindow() override { ++destroyed; }
    Image loadPicture(std::string_view name) override;
    std::vector<std::uint8_t> loadSound(std::string_view name) override {
        soundsLoaded.emplace_back(name);
        return std::vector<std::uint8_t>(100 + soundsLoaded.size());
    }
};

// A fresh folder under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/tumbly-test-XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        ::chmod(path_.c_str(), 0755);
        std::string cmd = "rm -rf '" + path_ + "'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The store's records as (path, ticked) pairs, to compare at a glance.
inline std::vector<std::pair<std::string, bool>> Listed(const PlaylistStore& store) {
    std::vector<std::pair<std::string, bool>> items;
    items.reserve(store.records().size());
    for (const PlyRecord& r : store.records()) items.emplace_back(r.path, r.ticked);
    return items;
}

// The standard generator's draws, scripted; running out is a test failure.
class ScriptedRandom : public Random {
public:
    std::deque<int> values;
    int draws = 0;
    int next() override {
        ++draws;
        if (values.empty()) {
            ADD_FAILURE() << "unexpected random draw #" << draws;
            return 0;
        }
        int v = values.front();
        values.pop_front();
        return v;
    }
};

// Each picture gets its real size and a colour of its own, so tests can tell which
// picture ended up where.
std::uint32_t PictureColour(std::string_view name);
std::pair<int, int> PictureSize(std::string_view name);

struct Rig {
    FakeScreen screen;
    FakeDevice device;
    FakeSound sound;
    FakeUi ui;
    ScriptedRandom random;
    Jukebox jukebox;

    explicit Rig(std::string appPath = "/opt/juke/", std::string current = "/nonexistent/current.ply")
        : jukebox({screen, device, sound, ui, random}, std::move(appPath), std::move(current)) {
        jukebox.create();
        jukebox.paint();
        screen.presents.clear();
        screen.invalidations.clear();
    }
    // The colour of the face's pixel (x, y) on the screen.
    std::uint32_t at(int x, int y) const { return screen.fb.pixel(x, y); }
    // A coin dropped, its frames run and its sound ended, as the window's timers and the
    // sound's end would.
    void coin() {
        const std::size_t before = screen.presents.size();
        jukebox.coinClick();
        while (jukebox.coinFalling()) jukebox.coinTick();
        for (std::size_t i = before; i < screen.presents.size(); ++i) {
            const Rect& r = screen.presents[i];
            const Rect& slot = kCoinSlotRect;
            if (r.left >= slot.left && r.top >= slot.top && r.right <= slot.right && r.bottom <= slot.bottom)
                ++ui.coinFrames;
        }
        while (sound.pendingEnds > 0) {
            --sound.pendingEnds;
            jukebox.coinSoundEnded();
        }
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) jukebox.tick();
    }
    // Delivers the device's queued end-of-tune notifications, as the event loop would.
    void deliverNotifications() {
        while (device.pendingNotifications > 0) {
            --device.pendingNotifications;
            jukebox.musicNotification();
        }
    }
};

}  // namespace tumbly::testing
