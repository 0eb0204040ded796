// Stand-ins for the ports where nothing outside should happen: tools, benchmarks and
// picture preloading that run the core without a sound card or a user.
#pragma once

#include <cstdio>

#include "ports.h"

namespace tumbly {

class QuietDevice : public MediaDevice {
public:
    explicit QuietDevice(bool opens = true) : opens_(opens) {}
    int open(const std::string&) override { return opens_ ? 1 : 0; }
    bool play(int, bool) override { return opens_; }
    bool stop(int) override { return true; }
    bool close(int) override { return true; }

private:
    bool opens_;
};

// Ends every sound at once; whoever drives the jukebox delivers the end.
class QuietSound : public CoinSound {
public:
    void startCoinSound(const std::vector<std::uint8_t>&) override { ++started; }
    int started = 0;
};

// Answers No, shows nothing, opens nothing; messages go to stderr. Subclasses say where
// pictures come from.
class QuietUi : public Ui {
public:
    void messageBox(const std::string& text, MessageIcon, bool, std::function<void()> closed) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        if (closed) closed();
    }
    void ask(const std::string&, std::function<void()>) override {}
    void beep() override {}
    void setCoinCursor(bool) override {}
    void hidePointer() override {}
    void openPlaylistEditor() override {}
    void destroyMainWindow() override {}
    Image loadPicture(std::string_view) override { return {}; }
    std::vector<std::uint8_t> loadSound(std::string_view) override { return {}; }
};

}  // namespace tumbly
