// Conversions between the core's pictures and Qt's, and the embedded resources.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image.h"

namespace tumbly {

Image ToImage(const QImage& image);
// A QImage that shares the core image's pixels (no copy); valid while img lives.
QImage WrapImage(Image& img);
QImage ResourcePicture(const QString& name);
Image LoadResourcePicture(const QString& name);
std::vector<std::uint8_t> LoadResourceBytes(const QString& path);

// Decoding the hundred-odd pictures of the face takes a while, so start-up decodes them
// on a thread of their own while the window is being built. Start once, early; the
// window then takes each picture as it asks for it (waiting for the decoding if need be)
// and drops whatever is left once it has them all.
void StartPicturePrefetch();
// What the prefetch does: the face's pictures, from the pack of ready pixels that the
// build makes of the resource PNGs (tools/pack_pictures.py).
using PictureMap = std::map<std::string, Image, std::less<>>;
PictureMap UnpackPictures();
std::optional<Image> TakePrefetchedPicture(std::string_view name);
void DropPrefetchedPictures();

}  // namespace tumbly
