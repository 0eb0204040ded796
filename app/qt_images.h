// Conversions between the core's pictures and Qt's, and the embedded resources.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/image.h"

namespace tumbly {

Image ToImage(const QImage& image);
// A QImage that shares the core image's pixels (no copy); valid while img lives.
QImage WrapImage(Image& img);
QImage ResourcePicture(const QString& name);
Image LoadResourcePicture(const QString& name);
std::vector<std::uint8_t> LoadResourceBytes(const QString& path);

}  // namespace tumbly
