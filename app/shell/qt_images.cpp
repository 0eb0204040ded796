// Conversions between the core's pictures and Qt's, and the embedded resources.
#include "app/shell/qt_images.h"

#include <QFile>
#include <QImageReader>
#include <QResource>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/pictures.h"
#include "core/quiet_ports.h"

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

QImage ResourcePicture(const QString& name) {
    // Our pictures are all PNG; without this Qt loads every image plugin it has to ask
    // each about the file first.
    QImageReader reader(":/resources/" + name + ".png", "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

Image LoadResourcePicture(const QString& name) {
    return ToImage(ResourcePicture(name));
}

std::vector<std::uint8_t> LoadResourceBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return {bytes.begin(), bytes.end()};
}

namespace {

struct Prefetch {
    std::mutex mutex;
    std::future<PictureMap> pending;
    PictureMap ready;
    bool taken = false;
};

Prefetch& ThePrefetch() {
    static Prefetch p;
    return p;
}

// Only the pictures the core's set names (the editor's skin is read when it opens).
class NamingUi : public QuietUi {
public:
    std::set<std::string, std::less<>> names;
    Image loadPicture(std::string_view name) override {
        names.emplace(name);
        return {};
    }
    std::vector<std::uint8_t> loadSound(std::string_view) override { return {}; }
};

}  // namespace

// Unpacking takes a few milliseconds where decoding the PNG files took the window's
// whole wait. Anything short or malformed ends the unpacking; a picture missing from
// the map is decoded from its PNG when the window asks for it.
PictureMap UnpackPictures() {
    NamingUi wanted;
    Pictures().load(wanted);
    PictureMap out;
    QResource pack(":/pictures.bin");
    const QByteArray bytes = pack.uncompressedData();
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = at + bytes.size();
    auto u16 = [&](std::uint32_t& v) {
        if (end - at < 2) return false;
        v = at[0] | (at[1] << 8);
        at += 2;
        return true;
    };
    if (end - at < 8 || std::memcmp(at, "TPIX", 4) != 0) return out;
    std::uint32_t count = 0;
    std::memcpy(&count, at + 4, 4);
    at += 8;
    for (std::uint32_t n = 0; n < count; ++n) {
        std::uint32_t length = 0, w = 0, h = 0;
        if (!u16(length) || end - at < length) break;
        std::string name(reinterpret_cast<const char*>(at), length);
        at += length;
        if (!u16(w) || !u16(h)) break;
        const std::size_t size = std::size_t{w} * h * 4;
        if (static_cast<std::size_t>(end - at) < size) break;
        if (!wanted.names.contains(name)) {
            at += size;
            continue;
        }
        Image img(static_cast<int>(w), static_cast<int>(h));
        std::memcpy(img.data(), at, size);
        at += size;
        out.emplace(std::move(name), std::move(img));
    }
    return out;
}

namespace {}  // namespace

void StartPicturePrefetch() {
    Prefetch& p = ThePrefetch();
    std::lock_guard lock(p.mutex);
    if (p.pending.valid() || p.taken) return;
    p.pending = std::async(std::launch::async, UnpackPictures);
}

std::optional<Image> TakePrefetchedPicture(std::string_view name) {
    Prefetch& p = ThePrefetch();
    std::lock_guard lock(p.mutex);
    if (p.pending.valid()) {
        p.ready = p.pending.get();
        p.taken = true;
    }
    auto it = p.ready.find(name);
    if (it == p.ready.end()) return std::nullopt;
    Image img = std::move(it->second);
    p.ready.erase(it);
    return img;
}

void DropPrefetchedPictures() {
    Prefetch& p = ThePrefetch();
    std::lock_guard lock(p.mutex);
    if (p.pending.valid()) p.pending.get();
    p.ready.clear();
    p.taken = true;
}

}  // namespace tumbly
