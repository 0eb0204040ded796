// Drawing the record labels and keeping them in the cache folder.
#include "app/desktop/record_label.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/fileio.h"

namespace tumbly {

namespace {

// Part of every label's file name: a change to the drawing changes it, so that pictures
// of an older drawing are never shown again (they age out of the folder).
constexpr const char* kDrawingVersion = "record-label-1";
constexpr const char* kFilePrefix = "label-";

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

void Disc(QPainter& p, QPointF centre, double radius, QColor colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
}

// The largest font, down to a floor, whose wrapping of text fits box; past the floor
// the text is cut short with an ellipsis.
void WriteOnLabel(QPainter& p, const QRectF& box, const QString& text, double largest, double smallest) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    p.setClipRect(box);  // a glyph's overhang stays on the label too
    for (const int wrap : {int(Qt::TextWordWrap), int(Qt::TextWrapAnywhere)}) {
        for (double px = largest; px >= smallest; px *= 0.92) {
            font.setPixelSize(std::max(1, int(std::lround(px))));
            const QRectF need = QFontMetricsF(font).boundingRect(box, Qt::AlignCenter | wrap, text);
            if (need.width() <= box.width() && need.height() <= box.height()) {
                p.setFont(font);
                p.drawText(box, Qt::AlignCenter | wrap, text);
                return;
            }
        }
    }
    font.setPixelSize(std::max(1, int(std::lround(smallest))));
    const QFontMetricsF metrics(font);
    const int lines = std::max(1, int(box.height() / metrics.lineSpacing()));
    // A little short of the lines' full width: wrapping anywhere loses part of a glyph a line.
    const QString cut = metrics.elidedText(text, Qt::ElideRight, box.width() * lines * 0.9);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter | Qt::TextWrapAnywhere, cut);
}

struct LabelNews {
    bool ok = false;
    QString error;
    QStringList removed;
};

// Keeps the `kept` most recently used labels in folder (never keep itself), and drops
// temporaries of writes that were killed.
QStringList TrimFolder(const QString& folder, const QString& keep, int kept) {
    namespace fs = std::filesystem;
    RemoveLeftoverTemporariesIn(Bytes(folder));
    std::vector<std::pair<fs::file_time_type, fs::path>> labels;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Bytes(folder), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFilePrefix, 0) != 0 || !entry.is_regular_file(ec)) continue;
        const auto when = entry.last_write_time(ec);
        if (!ec) labels.emplace_back(when, entry.path());
    }
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList removed;
    int left = 1;  // keep itself
    for (const auto& [when, path] : labels) {
        const QString file = QFile::decodeName(QByteArray::fromStdString(path.string()));
        if (file == keep) continue;
        if (left < kept) {
            ++left;
        } else if (fs::remove(path, ec)) {
            removed << file;
        }
    }
    return removed;
}

// On the worker: the picture found (and marked as used now) or drawn and written whole.
LabelNews MakeLabel(const QString& folder, const QString& name, const QString& file, int kept) {
    LabelNews news;
    const std::string path = Bytes(file);
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0) {
        news.ok = true;
    } else if (!MakeDirectories(Bytes(folder))) {
        news.error = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        DrawRecordLabel(name).save(&buffer, "PNG");
        std::string error;
        news.ok = WriteFileAtomically(path, std::vector<std::uint8_t>(png.begin(), png.end()), error);
        news.error = QString::fromLocal8Bit(error);
    }
    if (news.ok) news.removed = TrimFolder(folder, file, kept);
    return news;
}

}  // namespace

QImage DrawRecordLabel(const QString& name, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPointF centre(size / 2.0, size / 2.0);

    // The turntable's rim, then the record. The label is a single's, half the
    // record across, where the face's small one would leave no room for a name.
    Disc(p, centre, size * 0.5, QColor(170, 170, 180));
    Disc(p, centre, size * 0.485, QColor(90, 90, 100));
    const double record = size * 0.47;
    Disc(p, centre, record, kVinylColour);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(70, 70, 80), std::max(1.0, size / 256.0)));
    for (const double r : {0.92, 0.82, 0.72, 0.62, 0.53}) p.drawEllipse(centre, record * r, record * r);
    // The lamp's sheen across the grooves, as on the face: two opposite wedges.
    QPainterPath sheen;
    const QRectF around(centre.x() - record, centre.y() - record, 2 * record, 2 * record);
    for (const double start : {62.0, 242.0}) {
        sheen.moveTo(centre);
        sheen.arcTo(around, start, 14);
        sheen.closeSubpath();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 110, 125));
    p.drawPath(sheen);

    const double label = record * 0.5;
    Disc(p, centre, label, kLabelRimColour);
    const double inner = label * 0.93;
    Disc(p, centre, inner, kLabelColour);
    // The face's pink shine on the label, upper left.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 160, 160), inner * 0.06, Qt::SolidLine, Qt::RoundCap));
    const double shine = inner * 0.82;
    p.drawArc(QRectF(centre.x() - shine, centre.y() - shine, 2 * shine, 2 * shine), 110 * 16, 50 * 16);
    const double spindle = record * 0.035;
    Disc(p, centre, spindle, QColor(235, 235, 240));

    // Below the spindle, as on a real label; the box's lower corners stay on the label.
    const QRectF box(centre.x() - inner * 0.66, centre.y() + spindle + inner * 0.1, inner * 1.32,
                     inner * 0.72 - spindle - inner * 0.1);
    p.setPen(QColor(kLabelRimColour));
    WriteOnLabel(p, box, name, inner * 0.26, inner * 0.075);
    return image;
}

RecordLabels::RecordLabels(QString folder, int kept, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), kept_(std::max(1, kept)) {
    if (!folder_.endsWith('/')) folder_ += '/';
    // One at a time: a trim never races a write.
    worker_.setMaxThreadCount(1);
}

RecordLabels::~RecordLabels() {
    worker_.clear();
    worker_.waitForDone();
}

QString RecordLabels::fileFor(const QString& name) const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(kDrawingVersion);
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(name.toUtf8());
    return folder_ + kFilePrefix + QString::fromLatin1(hash.result().toHex().left(32)) + ".png";
}

QString RecordLabels::pictureFor(const QString& name) {
    const bool comesBack = name != lastAsked_;
    lastAsked_ = name;
    if (const auto it = ready_.constFind(name); it != ready_.constEnd()) {
        // Each time the tune comes back its label is marked as used, and drawn again
        // should it have been removed meanwhile; the path stays the same.
        if (comesBack && !asked_.contains(name)) ask(name);
        return *it;
    }
    if (!asked_.contains(name)) ask(name);
    return {};
}

void RecordLabels::ask(const QString& name) {
    asked_.insert(name);
    worker_.start([this, folder = folder_, name, file = fileFor(name), kept = kept_] {
        const LabelNews news = MakeLabel(folder, name, file, kept);
        if (!news.ok)
            std::fprintf(stderr, "tumbly: cannot keep the record label %s (%s)\n", Bytes(file).c_str(),
                         news.error.toLocal8Bit().constData());
        // Queued to the GUI thread; dropped with the object if it is gone by then.
        QMetaObject::invokeMethod(
            this, [this, name, ok = news.ok, removed = news.removed] { arrived(name, ok, removed); },
            Qt::QueuedConnection);
    });
}

void RecordLabels::arrived(const QString& name, bool ok, const QStringList& removed) {
    for (const QString& gone : removed) {
        for (auto it = ready_.begin(); it != ready_.end();) {
            if (*it == gone) {
                asked_.remove(it.key());
                it = ready_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!ok) {
        ready_.remove(name);
        return;  // stays asked: not tried again
    }
    asked_.remove(name);
    ready_.insert(name, fileFor(name));
    emit drawn(name);
}

}  // namespace tumbly
