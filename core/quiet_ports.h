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

class QuietSound : public SoundPlayer {
public:
    void playToEnd(const std::vector<std::uint8_t>&) override {}
};

// Answers No, shows nothing, opens nothing; messages go to stderr. Subclasses say where
// pictures come from.
class QuietUi : public Ui {
public:
    void messageBox(const std::string& text, MessageIcon, bool) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
    bool askYesNo(const std::string&) override { return false; }
    void beep() override {}
    void setCoinCursor(bool) override {}
    void hidePointer() override {}
    void holdCoinFrame() override {}
    void openPlaylistEditor() override {}
    void destroyMainWindow() override {}
    Image loadPicture(std::string_view) override { return {}; }
    std::vector<std::uint8_t> loadSound(std::string_view) override { return {}; }
};

}  // namespace tumbly
