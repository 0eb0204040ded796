#include "qt_images.h"

#include <QFile>
#include <cstring>

namespace tumbly {

Image ToImage(const QImage& image) {
    if (image.isNull()) return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    Image out(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(out.row(y), rgb.constScanLine(y), static_cast<std::size_t>(rgb.width()) * 4);
    return out;
}

QImage WrapImage(Image& img) {
    return QImage(reinterpret_cast<uchar*>(img.data()), img.width(), img.height(), img.width() * 4,
                  QImage::Format_RGB32);
}

QImage ResourcePicture(const QString& name) { return QImage(":/resources/" + name + ".png"); }

Image LoadResourcePicture(const QString& name) { return ToImage(ResourcePicture(name)); }

std::vector<std::uint8_t> LoadResourceBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return {bytes.begin(), bytes.end()};
}

}  // namespace tumbly
