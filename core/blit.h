// Copies of pictures onto the window's pixels: plain, cut to a size, or a sprite over
// the face with white as the see-through colour.
#pragma once

#include "image.h"
#include "ports.h"

namespace tumbly {

inline constexpr int kBufferWidth = 225;
inline constexpr int kBufferHeight = 150;

// Where a window's client area lies in the framebuffer, and what a drawing may touch.
struct Dc {
    int ox = 0, oy = 0;
    Rect clip;
};

// What a sprite is drawn over.
class Backdrop {
public:
    virtual ~Backdrop() = default;
    // Copies the w x h block at (sx, sy) to dst's top-left corner; what lies outside the
    // backdrop leaves dst alone.
    virtual void copy(Image& dst, int sx, int sy, int w, int h) const = 0;
};

// One picture as the backdrop.
class PictureBackdrop : public Backdrop {
public:
    explicit PictureBackdrop(const Image& picture) : picture_(picture) {}
    void copy(Image& dst, int sx, int sy, int w, int h) const override;

private:
    const Image& picture_;
};

class Blitter {
public:
    explicit Blitter(Screen& screen) : screen_(screen) {}

    void draw(const Dc& dc, const Image& picture, int x, int y);
    // Only the top-left width x height of the picture.
    void drawTrimmed(const Dc& dc, const Image& picture, int x, int y, int width, int height);
    // The sprite over the backdrop behind it, with a 20-pixel strip of backdrop to its
    // right. keepBackground also keeps that backdrop for restoreBackground.
    void drawOverFace(const Dc& dc, const Image& sprite, int x, int y, const Backdrop& backdrop, bool keepBackground);
    // Puts back the face kept by the last drawOverFace that kept it, for a sprite at (x, y).
    void restoreBackground(const Dc& dc, int x, int y);

    const Image& keptBackground() const { return kept_; }
    int keptWidth() const { return keptWidth_; }
    int keptHeight() const { return keptHeight_; }

private:
    Screen& screen_;
    // Made once: the sprite is composed in scratch_, the face behind a kept sprite in kept_.
    Image kept_{kBufferWidth, kBufferHeight};
    Image scratch_{kBufferWidth, kBufferHeight};
    int keptWidth_ = 0, keptHeight_ = 0;
};

}  // namespace tumbly
