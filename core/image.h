// Pictures and rectangles of the core: plain 32-bit pixels, no toolkit types.
#pragma once

#include <cstdint>
#include <vector>

namespace tumbly {

// left, top, right, bottom; right and bottom lie just outside the area.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    // Click areas exclude the left column and top row as well as the outer edges.
    bool strictlyContains(int x, int y) const { return left < x && x < right && top < y && y < bottom; }
    Rect intersected(const Rect& o) const;
    Rect united(const Rect& o) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Pixels are 0xAARRGGBB with alpha always 0xFF, the layout of QImage::Format_RGB32.
class Image {
public:
    static constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
    static constexpr std::uint32_t kBlack = 0xFF000000u;

    Image() = default;
    Image(int width, int height, std::uint32_t fill = kWhite)
        : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height, fill) {}

    int width() const { return w_; }
    int height() const { return h_; }
    bool isNull() const { return w_ == 0 || h_ == 0; }
    std::uint32_t pixel(int x, int y) const { return px_[static_cast<std::size_t>(y) * w_ + x]; }
    void setPixel(int x, int y, std::uint32_t c) { px_[static_cast<std::size_t>(y) * w_ + x] = c; }
    std::uint32_t* row(int y) { return px_.data() + static_cast<std::size_t>(y) * w_; }
    const std::uint32_t* row(int y) const { return px_.data() + static_cast<std::size_t>(y) * w_; }
    std::uint32_t* data() { return px_.data(); }
    const std::uint32_t* data() const { return px_.data(); }
    Rect rect() const { return {0, 0, w_, h_}; }
    friend bool operator==(const Image&, const Image&) = default;

private:
    int w_ = 0, h_ = 0;
    std::vector<std::uint32_t> px_;
};

// Copies a w x h block from src at (sx, sy) to dst at (dx, dy). Pixels whose source lies
// outside src, or whose destination lies outside dst or clip, are left alone.
void CopyPixels(Image& dst, int dx, int dy, const Image& src, int sx, int sy, int w, int h, const Rect& clip);

}  // namespace tumbly
