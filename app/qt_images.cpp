/*
 * Copies or wraps pixels between Qt's images and the core's, reads embedded resources, and decodes
 * the core's picture set ahead of time on another thread. The prefetch is one shared state under a
 * mutex: starting it launches the decoding, the first take waits for the result, and each take
 * then moves one picture out. Dropping waits for a running decode and discards what is left. After
 * a take has collected the result, or after a drop, it cannot be started again.
 */
#include "qt_images.h"

#include <QFile>
#include <QImageReader>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>

#include "core/quiet_ports.h"
#include "core/jukebox.h"

namespace tumbly {

Image ToImage(const QImage& image) {
    if (image.isNull()) return {};
    // RGB32 is four bytes a pixel, which the row copy below counts on whatever format came in.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    Image out(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(out.row(y), rgb.constScanLine(y), static_cast<std::size_t>(rgb.width()) * 4);
    return out;
}

QImage WrapImage(Image& img) {
    // The stride is given as width * 4, so the core's rows must follow each other without padding.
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

Image LoadResourcePicture(const QString& name) { return ToImage(ResourcePicture(name)); }

std::vector<std::uint8_t> LoadResourceBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return {bytes.begin(), bytes.end()};
}

namespace {

using PictureMap = std::map<std::string, Image, std::less<>>;

// The mutex guards the other fields. The result moves from pending to ready once; taken stays true
// from then on.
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

// Asks the core for its picture set and decodes each picture it names, keeping them by
// name; the set itself stays empty, so no picture is held twice.
class DecodingUi : public QuietUi {
public:
    PictureMap pictures;
    Image loadPicture(std::string_view name) override {
        // emplace keeps the first picture if a name is asked for twice.
        pictures.emplace(std::string(name),
                         LoadResourcePicture(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))));
        return {};
    }
    std::vector<std::uint8_t> loadSound(std::string_view) override { return {}; }
};

}  // namespace

void StartPicturePrefetch() {
    Prefetch& p = ThePrefetch();
    std::lock_guard lock(p.mutex);
    // valid() is true from the launch until the result is collected, and taken covers the time
    // after that, so the set is decoded at most once.
    if (p.pending.valid() || p.taken) return;
    p.pending = std::async(std::launch::async, [] {
        DecodingUi ui;
        Pictures().load(ui);
        // A member of a local is not moved on return by itself; without std::move the whole map
        // would be copied.
        return std::move(ui.pictures);
    });
}

// Gives nullopt for a name that was not prefetched or was already taken. The lock is held while
// waiting, so other callers wait too.
std::optional<Image> TakePrefetchedPicture(std::string_view name) {
    Prefetch& p = ThePrefetch();
    std::lock_guard lock(p.mutex);
    if (p.pending.valid()) {
        // get() leaves the future invalid, so later calls go straight to the map.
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
