// The narrow ports through which the jukebox core meets the outside world. The app
// owns the real implementations (Qt, SDL, FluidSynth); tests pass fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "image.h"
#include "lyrics.h"

namespace tumbly {

// The window's pixel surface. The core draws into framebuffer() between paints;
// present() shows a changed rectangle at once, invalidate() asks for a later paint.
class Screen {
public:
    virtual ~Screen() = default;
    virtual Image& framebuffer() = 0;
    virtual void present(const Rect& r) = 0;
    virtual void invalidate(const Rect& r) = 0;
    virtual bool isMinimised() const = 0;
    // One line of title text, centred both ways in r, clipped to r and to clip,
    // black on white behind the characters.
    virtual void drawTitle(std::string_view text, const Rect& r, const Rect& clip) = 0;
    // A line of lyrics in the same place, its first sungBytes set apart as sung, and
    // the sung end kept in view when the line is wider than r.
    virtual void drawLyricLine(std::string_view text, std::size_t sungBytes, const Rect& r, const Rect& clip) {
        (void)sungBytes;
        drawTitle(text, r, clip);
    }
};

// The jukebox's music device: one file at a time, by path.
class MediaDevice {
public:
    virtual ~MediaDevice() = default;
    // Opens synchronously; ready to play when it returns. 0 on failure, else a device id.
    virtual int open(const std::string& path) = 0;
    // Starts the whole tune from its start and returns at once. With notify, the end of
    // playback (natural, or cut short by stop/close) later reaches
    // Jukebox::musicNotification exactly once, never inside the call that caused it.
    // A play that finds no sound output only after it returned is told instead as
    // Jukebox::musicFailed (with notify) or Jukebox::previewFailed (without), unless it
    // was stopped or closed first.
    virtual bool play(int id, bool notify) = 0;
    virtual bool stop(int id) = 0;
    virtual bool close(int id) = 0;
    // Why the last open or play failed: one line in plain words, or empty when the
    // device has no more to say.
    virtual std::string lastError() const { return {}; }
    // False when there is no sound output at all (no sound server, no sound card).
    virtual bool hasOutput() const { return true; }
    // How long the open tune lasts, in microseconds, as read when it was opened; -1
    // when that is not known.
    virtual std::int64_t lengthMicros([[maybe_unused]] int id) const { return -1; }
    // How far into the playing tune the listener has heard, in microseconds, from the
    // output's clock; -1 when it is not playing.
    virtual std::int64_t positionMicros([[maybe_unused]] int id) const { return -1; }
    // How long the tune at path lasts, in microseconds, read by the same reader as an
    // open but without preparing it to play; -1 when that cannot be told.
    virtual std::int64_t fileLengthMicros([[maybe_unused]] const std::string& path) const { return -1; }
    // The open tune's words with their times, as read when it was opened; empty when it
    // has none.
    virtual Lyrics lyrics([[maybe_unused]] int id) const { return {}; }
};

// The audio module's coin-sound player: plays a complete RIFF WAVE image and returns
// when it has ended. The jukebox itself never waits for a sound (see CoinSound).
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void playToEnd(const std::vector<std::uint8_t>& wav) = 0;
};

// The coin's sound as the jukebox asks for it: starts a complete RIFF WAVE image and
// returns at once. Its end later reaches Jukebox::coinSoundEnded exactly once, never
// inside this call.
class CoinSound {
public:
    virtual ~CoinSound() = default;
    virtual void startCoinSound(const std::vector<std::uint8_t>& wav) = 0;
};

// The caption of the main window and of every message box.
inline constexpr const char* kCaption = "Tumbly the Jukebox";

enum class MessageIcon { Exclamation, Stop, Question };

// Message boxes, cursors, dialogs: everything modal or window-manager shaped.
class Ui {
public:
    virtual ~Ui() = default;
    // Shown at once and answered later; the jukebox's timers keep ticking meanwhile.
    // owned: modal over the window, and closed (if given) runs once the user has closed
    // it. owned = false means no owner window, so the jukebox stays usable under it.
    virtual void messageBox(const std::string& text, MessageIcon icon, bool owned,
                            std::function<void()> closed = {}) = 0;
    // A Yes/No question, modal over the window; yes runs only on Yes.
    virtual void ask(const std::string& text, std::function<void()> yes) = 0;
    // The default beep.
    virtual void beep() = 0;
    // The coin slot's cursor: the coin while idle, the standard arrow otherwise.
    virtual void setCoinCursor(bool coin) = 0;
    virtual void hidePointer() = 0;
    virtual void openPlaylistEditor() = 0;
    virtual void destroyMainWindow() = 0;
    // Pictures and sounds of the program's resources, by name ("BMP_WORM1", "SFX_COIN3").
    virtual Image loadPicture(std::string_view name) = 0;
    virtual std::vector<std::uint8_t> loadSound(std::string_view name) = 0;
};

// The standard library's rand(): 0 to 32767.
class Random {
public:
    virtual ~Random() = default;
    virtual int next() = 0;
};

}  // namespace tumbly
