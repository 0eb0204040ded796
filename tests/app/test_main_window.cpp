// The main window on the offscreen platform: the painted face, the buttons, shut-down.
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QThreadPool>

#include "app/shell/qt_images.h"
#include "tests/app/app_fixture.h"

namespace tumbly::testing {
namespace {

QImage Grab(JukeboxWindow& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(MainWindow, IdleFaceIsThePictureWithRecordArmAndTitle) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    ASSERT_EQ(w.size(), QSize(318, 437));
    QImage expected = ResourcePicture("BMP_JUKEBOX").convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&expected);
        p.drawImage(95, 105, ResourcePicture("BMP_DOWN0"));
        p.drawImage(159, 36, ResourcePicture("BMP_ARM7"));
    }
    const QImage shown = Grab(w);
    const QRect title(70, 170, 115, 19);
    int differing = 0, dark = 0;
    for (int y = 0; y < 437; ++y) {
        for (int x = 0; x < 318; ++x) {
            if (title.contains(x, y)) {
                if (qGray(shown.pixel(x, y)) < 80) ++dark;
            } else if (shown.pixel(x, y) != expected.pixel(x, y)) {
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(dark, 20) << "the title line shows text";
    EXPECT_EQ(w.jukebox().currentTitle(), "Click to edit playlist");
}

// Qt's thread pool names its threads so; other threads of the program come and go.
int PoolThreads() {
    int n = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        n += comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)";
    }
    return n;
}

// The record and an actor far below it change in the same tick: both are painted, the
// face between them is not, and Qt's thread pool is not woken to copy a few rows.
TEST(MainWindow, TwoDistantAreasArePaintedOnTheGuiThreadAlone) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    const QImage face = Grab(w);
    QThreadPool::globalInstance()->waitForDone();  // its idle threads are gone
    // Other pools (a record label's drawer that an earlier test made) may still have theirs.
    const int before = PoolThreads();
    const QRegion areas = QRegion(20, 10, 40, 150) + QRegion(250, 270, 40, 150);
    QImage painted(w.size(), QImage::Format_RGB32);
    painted.fill(Qt::magenta);
    w.render(&painted, areas.boundingRect().topLeft(), areas);  // in place
    EXPECT_LE(PoolThreads(), before) << "the copy woke Qt's thread pool";
    int wrong = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            wrong +=
                painted.pixel(x, y) != (areas.contains(QPoint(x, y)) ? face.pixel(x, y) : QColor(Qt::magenta).rgb());
    EXPECT_EQ(wrong, 0);
}

TEST(MainWindow, PressOnStopDrawsThePressedImageAndReleaseWipesIt) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    const QImage before = Grab(w);
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(70, 210));
    QApplication::processEvents();
    const QImage pressed = Grab(w);
    const QImage stop = ResourcePicture("BMP_STOP").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(pressed.copy(62, 198, 31, 29), stop);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(70, 210));
    QApplication::processEvents();
    EXPECT_EQ(Grab(w), before);
    EXPECT_TRUE(w.jukebox().music().stopRequested());
}

TEST(MainWindow, ExitAsksAndNoKeepsTheWindow) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    QString asked;
    AnswerNextBox(QMessageBox::No, &asked);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(240, 160));
    BoxesAnswered();
    EXPECT_EQ(asked, "Are you sure you want to exit?");
    EXPECT_TRUE(w.isVisible());
    AnswerNextBox(QMessageBox::Yes);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(240, 160));
    BoxesAnswered();
    EXPECT_FALSE(w.isVisible());
}

TEST(MainWindow, ShutDownWritesPositionAndShuffleOnce) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    w.jukebox().setShuffle(true);
    w.close();
    rig.ini->reload();
    EXPECT_EQ(rig.ini->getString("tumbly", "SHUFFLE", "", 5), "yes");
    EXPECT_EQ(rig.ini->getInt("Tumbly", "x", 9999), w.pos().x());
    EXPECT_EQ(rig.ini->getInt("Tumbly", "y", 9999), w.pos().y());
    EXPECT_TRUE(rig.device.opened.empty());
}

}  // namespace
}  // namespace tumbly::testing
