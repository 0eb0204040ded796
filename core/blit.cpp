// Copies of pictures onto the framebuffer: plain, trimmed, and sprites.
#include "blit.h"

#include <algorithm>

namespace tumbly {

void Blitter::draw(const Dc& dc, const Image& picture, int x, int y) {
    drawTrimmed(dc, picture, x, y, picture.width(), picture.height());
}

void Blitter::drawTrimmed(const Dc& dc, const Image& picture, int x, int y, int width, int height) {
    if (screen_.isMinimised()) return;
    if (width <= 0 || height <= 0) return;
    Image& fb = screen_.framebuffer();
    const int dx = dc.ox + x, dy = dc.oy + y;
    CopyPixels(fb, dx, dy, picture, 0, 0, width, height, dc.clip);
    Rect changed = Rect{dx, dy, dx + std::min(width, picture.width()), dy + std::min(height, picture.height())}
                       .intersected(dc.clip)
                       .intersected(fb.rect());
    if (!changed.empty()) screen_.present(changed);
}

void PictureBackdrop::copy(Image& dst, int sx, int sy, int w, int h) const {
    CopyPixels(dst, 0, 0, picture_, sx, sy, w, h, Rect{0, 0, w, h}.intersected(dst.rect()));
}

void Blitter::drawOverFace(const Dc& dc, const Image& sprite, int x, int y, const Backdrop& backdrop,
                           bool keepBackground) {
    if (screen_.isMinimised()) return;
    // The buffers hold (w + 20) x (h + 20); larger sprites are cut to fit.
    const int w = std::min(sprite.width(), kBufferWidth - 20);
    const int h = std::min(sprite.height(), kBufferHeight - 20);
    const int sx = x - 10, sy = y - 10;
    if (keepBackground) {
        keptWidth_ = w + 10;
        keptHeight_ = h + 10;
        backdrop.copy(kept_, sx, sy, w + 20, h + 20);
    }
    backdrop.copy(scratch_, sx, sy, w + 20, h + 20);
    for (int row = 0; row < h; ++row) {
        const std::uint32_t* src = sprite.row(row);
        std::uint32_t* dst = scratch_.row(row);
        for (int col = 0; col < w; ++col)
            if ((src[col] | 0xFF000000u) != Image::kWhite) dst[col] = src[col] | 0xFF000000u;
    }
    // One copy to the screen: the sprite and a 20-pixel strip of face to its right.
    drawTrimmed(dc, scratch_, sx, sy, w + 20, h);
}

void Blitter::restoreBackground(const Dc& dc, int x, int y) {
    drawTrimmed(dc, kept_, x - 10, y - 10, keptWidth_, keptHeight_);
}

}  // namespace tumbly
