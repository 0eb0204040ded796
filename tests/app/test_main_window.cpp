// The main window on the offscreen platform: the painted face, the buttons, shut-down.
#include <QPainter>
#include <QTest>

#include "app/qt_images.h"
#include "tests/app/app_fixture.h"

namespace tumbly::testing {
namespace {

QImage Grab(JukeboxWindow& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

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
    EXPECT_EQ(asked, "Are you sure you want to exit?");
    EXPECT_TRUE(w.isVisible());
    AnswerNextBox(QMessageBox::Yes);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(240, 160));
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
