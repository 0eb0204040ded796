// Pictures and rectangles of the core.
#include "image.h"

#include <algorithm>
#include <cstring>

namespace tumbly {

// Rectangle arithmetic that ends in a row-by-row pixel copy: an intersection without area becomes
// the all-zero rectangle, a union ignores empty operands, and CopyPixels chains intersections so
// that it touches only pixels present in both images.
Rect Rect::intersected(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    if (r.empty()) return {};
    return r;
}

Rect Rect::united(const Rect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

void CopyPixels(Image& dst, int dx, int dy, const Image& src, int sx, int sy, int w, int h, const Rect& clip) {
    // Work in destination coordinates: the source rectangle is moved by (dx - sx, dy - sy).
    Rect area{dx, dy, dx + w, dy + h};
    area = area.intersected(dst.rect()).intersected(clip);
    // The source's bounds, moved the same way, limit the area too: with dx 10, sx 4 and a source
    // 20 wide, columns 6 to 25 remain, which read source columns 0 to 19.
    area = area.intersected(
        {src.rect().left + dx - sx, src.rect().top + dy - sy, src.rect().right + dx - sx, src.rect().bottom + dy - sy});
    if (area.empty()) return;
    const int n = area.width();
    for (int y = area.top; y < area.bottom; ++y) {
        std::memcpy(dst.row(y) + area.left, src.row(y - dy + sy) + (area.left - dx + sx),
                    static_cast<std::size_t>(n) * sizeof(std::uint32_t));
    }
}

}  // namespace tumbly
