// The face and the editor skin are pixel art: shown at a whole number of device pixels
// per picture pixel, copied by replication, never resampled by the painter. This maps
// between picture coordinates and a widget's (logical) coordinates at such a scale.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <cmath>

namespace tumbly {

class PixelZoom {
public:
    PixelZoom() = default;
    // zoom: the user's 1, 2 or 3; deviceRatio: the screen's device pixels per logical
    // pixel. Their product is rounded to the nearest whole number (1.5 shows at 2, 1.25 at 1).
    PixelZoom(int zoom, qreal deviceRatio)
        : deviceRatio_(deviceRatio > 0 ? deviceRatio : 1.0),
          pixels_(std::max(1, static_cast<int>(std::lround(zoom * deviceRatio_)))) {}

    // Device pixels per picture pixel.
    int pixels() const { return pixels_; }
    qreal deviceRatio() const { return deviceRatio_; }
    // True when pictures are drawn one logical pixel per picture pixel, as they always were.
    bool isIdentity() const { return pixels_ == 1 && deviceRatio_ == 1.0; }

    // The smallest widget rectangle that covers the picture rectangle.
    QRect toWidget(const QRect& r) const {
        if (isIdentity()) return r;
        const int left = static_cast<int>(std::floor(r.left() * scale()));
        const int top = static_cast<int>(std::floor(r.top() * scale()));
        const int right = static_cast<int>(std::ceil((r.left() + r.width()) * scale()));
        const int bottom = static_cast<int>(std::ceil((r.top() + r.height()) * scale()));
        return QRect(left, top, right - left, bottom - top);
    }
    QSize toWidget(const QSize& s) const { return toWidget(QRect(QPoint(0, 0), s)).size(); }
    // The widget position of a picture point, not rounded.
    QPointF toWidgetF(QPoint p) const { return QPointF(p.x() * scale(), p.y() * scale()); }
    // The picture pixel under a widget point.
    QPoint toPicture(QPointF p) const {
        if (isIdentity()) return p.toPoint();
        return QPoint(static_cast<int>(std::floor(p.x() / scale())), static_cast<int>(std::floor(p.y() / scale())));
    }
    // The picture pixels that a widget rectangle touches.
    QRect toPicture(const QRect& r) const {
        if (isIdentity()) return r;
        const QPoint topLeft = toPicture(QPointF(r.topLeft()));
        const int right = static_cast<int>(std::ceil((r.left() + r.width()) / scale()));
        const int bottom = static_cast<int>(std::ceil((r.top() + r.height()) / scale()));
        return QRect(topLeft, QPoint(right - 1, bottom - 1));
    }

    // The picture with each pixel repeated pixels() times each way, carrying the screen's
    // ratio, so that a painter draws it one to one in device pixels.
    QImage enlarge(const QImage& picture) const {
        if (pixels_ == 1) {
            QImage same = picture;
            same.setDevicePixelRatio(deviceRatio_);
            return same;
        }
        const QImage src = picture.format() == QImage::Format_ARGB32_Premultiplied
                               ? picture
                               : picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                                   : QImage::Format_RGB32);
        QImage big(src.width() * pixels_, src.height() * pixels_, src.format());
        for (int y = 0; y < src.height(); ++y) {
            const auto* in = reinterpret_cast<const quint32*>(src.constScanLine(y));
            auto* out = reinterpret_cast<quint32*>(big.scanLine(y * pixels_));
            for (int x = 0; x < src.width(); ++x) std::fill_n(out + x * pixels_, pixels_, in[x]);
            for (int r = 1; r < pixels_; ++r)
                std::copy_n(big.constScanLine(y * pixels_), big.bytesPerLine(), big.scanLine(y * pixels_ + r));
        }
        big.setDevicePixelRatio(deviceRatio_);
        return big;
    }

private:
    qreal scale() const { return pixels_ / deviceRatio_; }  // logical pixels per picture pixel
    qreal deviceRatio_ = 1.0;
    int pixels_ = 1;
};

// The largest zoom, 1 to maxZoom, at which a window of the face's size plus the window
// manager's frame fits the screen's available area (logical pixels). Zoom 1 always counts:
// the face must show at some size.
inline int LargestZoomThatFits(QSize face, QSize available, QSize frame, qreal deviceRatio, int maxZoom) {
    for (int zoom = maxZoom; zoom > 1; --zoom) {
        const QSize window = PixelZoom(zoom, deviceRatio).toWidget(face) + frame;
        if (window.width() <= available.width() && window.height() <= available.height()) return zoom;
    }
    return 1;
}

// The zoom a first start picks: what the screen's scale calls for (a screen set to twice the
// usual dots per inch that Qt does not scale for shows a tiny face otherwise), never more
// than fits. An ordinary screen gets 1.
inline int FirstStartZoom(qreal logicalDpi, qreal deviceRatio, int largestThatFits) {
    const qreal shown = std::max<qreal>(1, std::round(deviceRatio));  // device pixels per picture pixel at zoom 1
    const int wanted = static_cast<int>(std::lround(logicalDpi * deviceRatio / 96.0 / shown));
    return std::clamp(wanted, 1, std::max(1, largestThatFits));
}

}  // namespace tumbly
