// The record label pictures of the media controls: what they show and how the cache
// folder keeps them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/desktop/record_label.h"

namespace tumbly::testing {
namespace {

constexpr int kSize = kLabelPictureSize;
constexpr double kRecord = kSize * 0.47;         // the record's radius in the drawing
constexpr double kInner = kRecord * 0.5 * 0.93;  // the red of the label, as drawn

QRgb At(const QImage& image, double dx, double dy) {
    return image.pixel(int(kSize / 2.0 + dx), int(kSize / 2.0 + dy)) | 0xff000000u;
}

// Where the name goes: the label below the spindle.
QRect NameArea() {
    return QRect(int(kSize / 2.0 - kInner * 0.7), kSize / 2 + 8, int(kInner * 1.4), int(kInner * 0.72));
}

int CountLike(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == colour) ++n;
    return n;
}

ino_t Inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

void WaitForDrawn(QSignalSpy& drawn, const QString& name) {
    for (qsizetype seen = 0;; ++seen) {
        if (seen == drawn.size() && !drawn.wait(5000)) FAIL() << "never drawn: " << name.toStdString();
        if (drawn.at(seen).at(0).toString() == name) return;
    }
}

// The picture's path once the worker has it.
QString WaitForPicture(RecordLabels& labels, const QString& name) {
    QSignalSpy drawn(&labels, &RecordLabels::drawn);
    if (QString path = labels.pictureFor(name); !path.isEmpty()) return path;
    WaitForDrawn(drawn, name);
    return labels.pictureFor(name);
}

TEST(RecordLabel, IsTheJukeboxRecordWithTheTunesName) {
    const QImage birthday = DrawRecordLabel("Happy Birthday");
    const QImage funk = DrawRecordLabel("blu_funk");
    ASSERT_EQ(birthday.size(), QSize(kSize, kSize));
    EXPECT_EQ(qAlpha(birthday.pixel(0, 0)), 0) << "transparent outside the turntable";
    for (const QImage* image : {&birthday, &funk}) {
        EXPECT_EQ(At(*image, kRecord * 0.67, 0), kVinylColour) << "the record between two grooves";
        EXPECT_EQ(At(*image, kInner * 0.4, -kInner * 0.4), kLabelColour) << "the label above the spindle";
        EXPECT_EQ(At(*image, kInner * 1.035, 0), kLabelRimColour) << "the label's rim";
        EXPECT_GT(CountLike(*image, NameArea(), kLabelRimColour), 200) << "the name, in the rim's colour";
    }
    EXPECT_NE(birthday.copy(NameArea()), funk.copy(NameArea())) << "each tune's own name";
    EXPECT_EQ(birthday, DrawRecordLabel("Happy Birthday")) << "the same name, the same picture";
}

// However long the name, it stays on the label: everything off the label is as with no
// name at all.
TEST(RecordLabel, LongNamesStayOnTheLabel) {
    const QImage none = DrawRecordLabel("");
    for (const QString& name : {QString(300, 'W'), QString("a very long name ").repeated(20),
                                QString::fromUtf8("Ünïcödé – 日本語の歌 – Ελληνικά")}) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = DrawRecordLabel(name);
        int written = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const double dx = x + 0.5 - kSize / 2.0, dy = y + 0.5 - kSize / 2.0;
                if (dx * dx + dy * dy > kInner * kInner)
                    ASSERT_EQ(image.pixel(x, y), none.pixel(x, y)) << x << "," << y;
                else if (image.pixel(x, y) != none.pixel(x, y))
                    ++written;
            }
        }
        EXPECT_GT(written, 100) << "something was written";
    }
}

// Drawn once into the folder, written whole, found again by the next run, and the folder
// holds no more than it keeps: the least recently used labels go first.
TEST(RecordLabels, KeepsOnePicturePerTuneInABoundedFolder) {
    QTemporaryDir home;
    const QString folder = home.path() + "/cache/tumbly/labels/";
    QString first;
    ino_t firstInode = 0;
    {
        RecordLabels labels(folder, 3);
        EXPECT_TRUE(labels.pictureFor("Happy Birthday").isEmpty()) << "not drawn on the caller's thread";
        first = WaitForPicture(labels, "Happy Birthday");
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(first, labels.fileFor("Happy Birthday"));
        EXPECT_TRUE(first.startsWith(folder));
        QImage saved(first);
        EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32_Premultiplied), DrawRecordLabel("Happy Birthday"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(first).fileName()})
            << "no temporaries left";
        firstInode = Inode(first);
        EXPECT_NE(labels.fileFor("Happy Birthday"), labels.fileFor("happy birthday"));
    }

    RecordLabels labels(folder, 3);
    EXPECT_EQ(WaitForPicture(labels, "Happy Birthday"), first);
    EXPECT_EQ(Inode(first), firstInode) << "the same tune reuses its picture";
    QStringList later;
    for (const char* name : {"blu_funk", "rave", "Mozart", "Greensleeves"}) later << WaitForPicture(labels, name);
    QStringList kept = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    kept.sort();
    QStringList newest = {QFileInfo(later[1]).fileName(), QFileInfo(later[2]).fileName(),
                          QFileInfo(later[3]).fileName()};
    newest.sort();
    EXPECT_EQ(kept, newest);
    EXPECT_TRUE(labels.pictureFor("Happy Birthday").isEmpty()) << "a removed label is drawn again";
    EXPECT_EQ(WaitForPicture(labels, "Happy Birthday"), first);
    EXPECT_TRUE(QFile::exists(first));

    // Removed behind its back: drawn again when its tune comes back.
    ASSERT_TRUE(QFile::remove(first));
    labels.pictureFor("rave");
    QSignalSpy drawn(&labels, &RecordLabels::drawn);
    EXPECT_EQ(labels.pictureFor("Happy Birthday"), first);
    WaitForDrawn(drawn, "Happy Birthday");
    EXPECT_TRUE(QFile::exists(first));
}

}  // namespace
}  // namespace tumbly::testing
