// On a scaled screen (QT_SCALE_FACTOR set by the test's runner): the face and the editor
// skin are their own pixels repeated a whole number of times, clicks land on the same
// buttons, and dialog text grows with the screen.
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "app/shell/qt_images.h"
#include "tests/app/scale_checks.h"

namespace tumbly::testing {
namespace {

qreal Ratio() {
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}
// Device pixels per picture pixel: the screen's scale rounded to a whole number.
int Whole() {
    return std::max(1, static_cast<int>(std::lround(Ratio())));
}

// The widget's own device pixels, cut to the enlarged picture's size.
QImage Shown(QWidget& w, const QSize& picture) {
    return Rgb(w.grab().toImage()).copy(QRect(QPoint(0, 0), picture * Whole()));
}

// The widget point over the middle of a picture pixel.
QPoint At(QPoint picture) {
    const qreal s = Whole() / Ratio();
    return QPoint(static_cast<int>((picture.x() + 0.5) * s), static_cast<int>((picture.y() + 0.5) * s));
}

TEST(Scaled, TheFaceIsItsPixelsRepeatedAndStopIsWhereItWas) {
    ASSERT_GT(Ratio(), 1.0) << "run with QT_SCALE_FACTOR";
    AppRig rig;
    JukeboxWindow& w = rig.open();
    const QImage face = Rgb(WrapImage(w.framebuffer()));
    const QImage shown = Shown(w, face.size());
    ASSERT_EQ(shown.size(), face.size() * Whole());
    EXPECT_EQ(Differing(shown, Enlarged(face, Whole())), 0);

    QTest::mousePress(&w, Qt::LeftButton, {}, At({70, 210}));
    QApplication::processEvents();
    const QImage stop = ResourcePicture("BMP_STOP");
    EXPECT_EQ(Shown(w, face.size()).copy(QRect(QPoint(62, 198) * Whole(), stop.size() * Whole())),
              Enlarged(stop, Whole()));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, At({70, 210}));
    QApplication::processEvents();
    EXPECT_EQ(w.jukebox().music().stopRequested(), 1);
}

TEST(Scaled, TheEditorSkinIsItsPixelsRepeatedAndShuffleIsWhereItWas) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    PlaylistEditor editor(w);
    editor.show();
    QApplication::processEvents();
    const QImage skin = ResourcePicture("BMP_PLAYLIST");
    const QRect list(QPoint(41, 83) * Whole(), QSize(148, 190) * Whole());
    EXPECT_EQ(Differing(Shown(editor, skin.size()), Enlarged(skin, Whole()), list.adjusted(-2, -2, 2, 2)), 0);
    const bool shuffle = w.jukebox().shuffle();
    QTest::mouseClick(&editor, Qt::LeftButton, {}, At({100, 300}));
    EXPECT_NE(w.jukebox().shuffle(), shuffle);
}

TEST(Scaled, TheListsRecordMarksAreTheirPixelsRepeated) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    PlaylistEditor editor(w);
    w.jukebox().playlist().replaceWith({{"/tunes/a.mid", true}, {"/tunes/b.mid", false}});
    editor.show();
    QApplication::processEvents();
    const QImage shown = Rgb(editor.list().viewport()->grab().toImage());
    const char* marks[] = {"BMP_RECORD", "BMP_BLANKRECORD"};
    for (int i = 0; i < 2; ++i) {
        const QImage mark = Enlarged(ResourcePicture(marks[i]), Whole());
        // Where the mark lands within its item depends on rounding the item's place.
        const QPoint near = editor.list().visualRect(editor.model().index(i)).topLeft() * Ratio();
        bool found = false;
        for (int dy = 0; dy < 4 * Whole() && !found; ++dy)
            for (int dx = 0; dx < 4 * Whole() && !found; ++dx)
                found = shown.copy(QRect(near + QPoint(dx, dy), mark.size())) == mark;
        EXPECT_TRUE(found) << marks[i];
    }
}

// The label as the title font draws it on an unscaled screen, in its pixels.
Ink InkAtOne(const QString& text) {
    const QFont font = JukeboxWindow::TitleFont();
    QImage img(QFontMetrics(font).horizontalAdvance(text) + 8, 20, QImage::Format_RGB32);
    img.setDevicePixelRatio(1);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(img.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.end();
    return InkOf(img);
}

TEST(Scaled, DialogTextGrowsWithTheScreenAndKeepsItsSpaces) {
    AddTunesRig rig;
    AddTunesDialog& dialog = rig.openDialog();
    for (const QString text : {"Filename...", "List files of type..."}) {
        SCOPED_TRACE(text.toStdString());
        const Ink one = InkAtOne(text), scaled = LabelInk(dialog, text);
        const double wide = double(scaled.box.width()) / one.box.width();
        const double tall = double(scaled.box.height()) / one.box.height();
        EXPECT_GT(wide, Ratio() * 0.9);
        EXPECT_LT(wide, Ratio() * 1.1);
        EXPECT_GT(tall, Ratio() * 0.7);
        EXPECT_LT(tall, Ratio() * 1.15);
        EXPECT_GT(scaled.count, one.count * (Ratio() + 2) / 3) << "strokes thicken, not only spread";
    }
}

}  // namespace
}  // namespace tumbly::testing
