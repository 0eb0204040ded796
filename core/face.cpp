// The face: its layout, the paint of invalid rectangles, the title line, the buttons.
#include "face.h"

#include <optional>
#include <tuple>

#include "tune_files.h"

namespace tumbly {

// Repaints only the parts of the face marked invalid, and handles its buttons and title text.
// invalidate() collects clipped rectangles; paint() later draws the face, the resting deck and the
// title inside each, then empties the list. showPressed() draws at once, while showReleased() goes
// through that list. FaceAsPainted builds the same picture in a buffer for sprites, so its layers,
// positions and order must match paint()'s.
void FaceAsPainted::copy(Image& dst, int sx, int sy, int w, int h) const {
    const Rect box = Rect{0, 0, w, h}.intersected(dst.rect());
    CopyPixels(dst, 0, 0, pictures_.face, sx, sy, w, h, box);
    if (!deckAtRest_) return;
    // Face coordinates become block coordinates: with sx = 90 the record at x = 95 lands in column
    // 5.
    for (const auto& [pic, x, y] :
         {std::tuple{&pictures_.recordFrames[0], 95, 105}, std::tuple{&pictures_.armFrames[7], 159, 36}})
        CopyPixels(dst, x - sx, y - sy, *pic, 0, 0, pic->width(), pic->height(), box);
}

void Face::invalidate(const Rect& r) {
    Rect clipped = r.intersected({0, 0, kFaceWidth, kFaceHeight});
    if (clipped.empty()) return;
    for (const Rect& have : invalid_)
        if (have.intersected(clipped) == clipped) return;
    // The list never grows past 24: a 25th rectangle merges with all the others into one.
    if (invalid_.size() >= 24) {
        // Many scattered rectangles: one bounding rectangle repaints a little more.
        Rect all = clipped;
        for (const Rect& have : invalid_) all = all.united(have);
        invalid_.clear();
        invalid_.push_back(all);
    } else {
        invalid_.push_back(clipped);
    }
    screen_.invalidate(clipped);
}

void Face::paint(bool deckAtRest, const std::function<TitleLine()>& title) {
    if (screen_.isMinimised()) {
        // Nothing is kept for later: once the window is back, only new invalidate() calls bring a
        // repaint.
        invalid_.clear();
        return;
    }
    // Most paints only show what a tick drew: no repaint, and no title to build.
    if (invalid_.empty()) return;
    // Built at most once per paint, however many rectangles touch the title, and shared by them.
    std::optional<TitleLine> line;
    for (const Rect& clip : invalid_) {
        Dc dc{0, 0, clip};
        blitter_.draw(dc, pictures_.face, 0, 0);
        if (deckAtRest) {
            blitter_.draw(dc, pictures_.recordFrames[0], 95, 105);
            blitter_.draw(dc, pictures_.armFrames[7], 159, 36);
        }
        if (!clip.intersected(kTitleRect).empty()) {
            if (!line) line = title();
            if (line->lyric)
                screen_.drawLyricLine(line->text, line->sungBytes, kTitleRect, clip);
            else
                screen_.drawTitle(line->text, kTitleRect, clip);
        }
    }
    invalid_.clear();
}

// Stop ends and Skip begins at x = 92, so a click at (92, 210) hits neither.
FaceButton Face::buttonAt(int x, int y) {
    if (kStopRect.strictlyContains(x, y)) return FaceButton::Stop;
    if (kSkipRect.strictlyContains(x, y)) return FaceButton::Skip;
    if (kExitRect.strictlyContains(x, y)) return FaceButton::Exit;
    if (kTitleRect.strictlyContains(x, y)) return FaceButton::Title;
    return FaceButton::None;
}

void Face::showPressed(FaceButton button) {
    const Dc dc = MainDc();
    switch (button) {
        case FaceButton::Stop:
            blitter_.draw(dc, pictures_.stopPressed, 62, 198);
            break;
        case FaceButton::Skip:
            blitter_.draw(dc, pictures_.skipPressed, 92, 198);
            break;
        case FaceButton::Exit:
            blitter_.draw(dc, pictures_.exitPressed, 231, 152);
            break;
        default:
            break;
    }
}

void Face::showReleased() {
    invalidate(kStopRect);
    invalidate(kSkipRect);
    invalidate(kExitRect);
}

std::string Face::titleText(const std::string& entry) {
    std::string_view file(entry);
    // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole entry stays.
    file.remove_prefix(file.rfind('/') + 1);
    // The title buffer holds the file name's first 99 bytes; the name is cut from those.
    std::string text(TuneName(file.substr(0, 99), NameEnd::LastDot));
    // Only ASCII letters change, so UTF-8 bytes pass through: "BLUE Moon" becomes "Blue moon".
    for (std::size_t i = 0; i < text.size(); ++i) {
        char& c = text[i];
        if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace tumbly
