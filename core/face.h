// The jukebox's face: its layout, the paint of whatever the window asks for, the title
// line and the buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "blit.h"
#include "image.h"
#include "pictures.h"
#include "ports.h"

namespace tumbly {

inline constexpr int kFaceWidth = 318;
inline constexpr int kFaceHeight = 437;
inline constexpr Rect kTitleRect{70, 170, 185, 189};
inline constexpr Rect kStopRect{62, 198, 92, 226};
inline constexpr Rect kSkipRect{92, 198, 120, 226};
inline constexpr Rect kExitRect{231, 152, 266, 182};
inline constexpr Rect kCoinSlotRect{203, 152, 232, 211};
inline constexpr Rect kResetSpeaker{112, 267, 205, 365};
inline constexpr Rect kResetFeet{60, 376, 270, 416};

inline Dc MainDc() {
    return {0, 0, {0, 0, kFaceWidth, kFaceHeight}};
}
inline Dc CoinDc() {
    return {kCoinSlotRect.left, kCoinSlotRect.top, kCoinSlotRect};
}

enum class FaceButton { None, Stop, Skip, Exit, Title };

// What the title line shows: a tune's name, or a line of its lyrics and how much of it
// has been sung.
struct TitleLine {
    std::string text;
    bool lyric = false;
    std::size_t sungBytes = 0;
};

// The face as the paint shows it: the face picture carries the lowered arm that play
// needs; at rest the paint puts the resting record and the raised arm over it, and what
// an actor draws over must match.
class FaceAsPainted : public Backdrop {
public:
    FaceAsPainted(const Pictures& pictures, bool deckAtRest) : pictures_(pictures), deckAtRest_(deckAtRest) {}
    void copy(Image& dst, int sx, int sy, int w, int h) const override;

private:
    const Pictures& pictures_;
    bool deckAtRest_;
};

class Face {
public:
    Face(Screen& screen, Blitter& blitter, const Pictures& pictures)
        : screen_(screen), blitter_(blitter), pictures_(pictures) {
        invalid_.reserve(32);
    }

    // Asks for a later paint of r.
    void invalidate(const Rect& r);
    const std::vector<Rect>& invalidRects() const { return invalid_; }
    // Paints what was invalidated: the face, the record and raised arm when the deck is
    // at rest, and the title line from title(), asked for only when the line is touched.
    void paint(bool deckAtRest, const std::function<TitleLine()>& title);

    // The button under (x, y); edges belong to none.
    static FaceButton buttonAt(int x, int y);
    void showPressed(FaceButton button);
    void showReleased();

    // The title line's text for a playlist entry: the file name without its extension,
    // capitalised.
    static std::string titleText(const std::string& entry);

private:
    Screen& screen_;
    Blitter& blitter_;
    const Pictures& pictures_;
    std::vector<Rect> invalid_;
};

}  // namespace tumbly
