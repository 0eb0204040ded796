// The zoom on an ordinary screen: the face, its buttons, the slot, the editor and the
// dialogs grow by whole pixels; the setting is kept; Ctrl+1..3 set it.
#include <QComboBox>
#include <QTest>

#include "app/qt_images.h"
#include "tests/app/scale_checks.h"

namespace tumbly::testing {
namespace {

QImage Grab(QWidget& w) {
    return Rgb(w.grab().toImage());
}

TEST(Zoom, CtrlTwoShowsEveryFacePixelTwiceEachWayAndTheButtonsFollow) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    const QImage one = Grab(w);
    QTest::keyClick(&w, Qt::Key_2, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(w.zoom(), 2);
    ASSERT_EQ(w.size(), QSize(636, 874));
    EXPECT_EQ(Differing(Grab(w), Enlarged(one, 2)), 0);
    rig.ini->reload();
    EXPECT_EQ(rig.ini->getInt("Tumbly", "Zoom", 0), 2);

    // Stop, pressed at twice its place, shows its pressed picture twice as large.
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(140, 420));
    QApplication::processEvents();
    EXPECT_EQ(Grab(w).copy(124, 396, 62, 58), Enlarged(ResourcePicture("BMP_STOP"), 2));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(140, 420));
    QApplication::processEvents();
    EXPECT_EQ(w.jukebox().music().stopRequested(), 1);

    // The slot (and its coin cursor) covers the doubled slot.
    const QRect slot(kCoinSlotRect.left * 2, kCoinSlotRect.top * 2, kCoinSlotRect.width() * 2,
                     kCoinSlotRect.height() * 2);
    QWidget* under = w.childAt(slot.center());
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->geometry(), slot);
    EXPECT_EQ(under->cursor().pixmap().size(), QSize(64, 64));
    // So does every other child that stands over a part of the face.
    for (QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (const QVariant face = child->property("faceRect"); face.isValid()) {
            EXPECT_EQ(child->geometry(), QRect(face.toRect().topLeft() * 2, face.toRect().size() * 2));
        }
    }

    // The next start opens at the kept zoom; Ctrl+1 brings back the very same face.
    rig.window.reset();
    JukeboxWindow& again = rig.open();
    EXPECT_EQ(again.zoom(), 2);
    EXPECT_EQ(again.size(), QSize(636, 874));
    QTest::keyClick(&again, Qt::Key_1, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(again.size(), QSize(318, 437));
    EXPECT_EQ(Differing(Grab(again), one), 0);
    QTest::keyClick(&again, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(again.size(), QSize(954, 1311));
}

TEST(Zoom, TheEditorSkinAndItsPlaceFollowTheZoom) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    w.setZoom(2);
    PlaylistEditor editor(w);
    editor.show();
    QApplication::processEvents();
    ASSERT_EQ(editor.size(), QSize(710, 664));
    EXPECT_EQ(editor.pos(), w.mapToGlobal(QPoint(-48, 16)));
    EXPECT_EQ(editor.list().geometry(), QRect(82, 166, 296, 380));
    const QRect list = editor.list().geometry();
    EXPECT_EQ(Differing(Grab(editor), Enlarged(ResourcePicture("BMP_PLAYLIST"), 2), list), 0);
    const bool shuffle = w.jukebox().shuffle();
    QTest::mouseClick(&editor, Qt::LeftButton, {}, QPoint(200, 600));  // Shuffle at (100, 300)
    EXPECT_NE(w.jukebox().shuffle(), shuffle);
}

TEST(Zoom, DialogTextAtZoomTwoIsTwiceAsLargeWithItsSpaces) {
    Ink one[2], two[2];
    const QString texts[2] = {"Filename...", "List files of type..."};
    for (int zoom : {1, 2}) {
        AddTunesRig rig;
        rig.open().setZoom(zoom);
        AddTunesDialog& dialog = rig.openDialog();
        for (int i = 0; i < 2; ++i) (zoom == 1 ? one : two)[i] = LabelInk(dialog, texts[i]);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        const double wide = double(two[i].box.width()) / one[i].box.width();
        const double tall = double(two[i].box.height()) / one[i].box.height();
        EXPECT_GT(wide, 1.8);
        EXPECT_LT(wide, 2.2);
        EXPECT_GT(tall, 1.5);
        EXPECT_LT(tall, 2.3);
        EXPECT_GT(two[i].count, one[i].count * 2) << "strokes thicken, not only spread";
    }
}

// At 1x nothing is cut off: the types show whole, a long folder is shortened in the
// middle with the whole of it in a tooltip.
TEST(DialogText, TypesShowWholeAndLongPathsAreShortenedInTheMiddle) {
    AddTunesRig rig;
    const QString home = rig.dir.path() + "/home/a-rather-long-folder-name/for-the-path-label-and-the-drives";
    ASSERT_TRUE(QDir().mkpath(home));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    AddTunesBrowseState() = AddTunesState{};
    AddTunesBrowseState().currentPath = QFile::encodeName(home + '/');
    AddTunesDialog& dialog = rig.openDialog();
    qputenv("HOME", oldHome);
    AddTunesBrowseState() = AddTunesState{};

    QComboBox* types = dialog.typeBox();
    for (int i = 0; i < types->count(); ++i) {
        types->setCurrentIndex(i);
        EXPECT_LE(types->sizeHint().width(), types->width()) << types->itemText(i).toStdString();
    }
    QComboBox* drives = dialog.driveBox();
    const QString homeText = "Home (" + home + ")";
    const int shown = drives->currentIndex();
    ASSERT_GE(shown, 0);
    EXPECT_EQ(drives->itemData(shown, Qt::ToolTipRole).toString(), homeText);
    EXPECT_EQ(drives->toolTip(), homeText);
    const QString driveText = drives->itemText(shown);
    EXPECT_TRUE(driveText.startsWith("Home (/")) << driveText.toStdString();
    EXPECT_TRUE(driveText.endsWith("drives)")) << driveText.toStdString();
    EXPECT_TRUE(driveText.contains(QChar(0x2026)));
    EXPECT_LT(drives->fontMetrics().horizontalAdvance(driveText), drives->width() - 20);

    QLabel* path = dialog.pathDisplay();
    EXPECT_EQ(path->toolTip(), home);
    EXPECT_TRUE(path->text().contains(QChar(0x2026)));
    EXPECT_LE(path->fontMetrics().horizontalAdvance(path->text()), path->width());
}

}  // namespace
}  // namespace tumbly::testing

namespace tumbly::testing {
namespace {

// The face is 318 x 437; a title bar of 40 and side frames of 8 are the window manager's.
TEST(Zoom, OnlyZoomsWhoseWindowFitsTheScreenAreOffered) {
    const QSize face(kFaceWidth, kFaceHeight), frame(8, 40);
    struct Row {
        QSize available;
        qreal ratio;
        int fits;
    };
    const std::vector<Row> rows = {
        {{1366, 728}, 1.0, 1},   // a small laptop: 2x is 874 tall
        {{1280, 984}, 1.0, 2},   // 1280 x 1024 less a panel
        {{1920, 1040}, 1.0, 2},  // full HD: 3x is 1311 tall
        {{2560, 1400}, 1.0, 3},  // 1440p
        {{1920, 1040}, 2.0, 2},  // 4K at scale 2: 2x is 636 x 874 logical pixels
        {{1280, 760}, 2.0, 1},   // 2560 x 1600 at scale 2, less a panel
        {{1280, 680}, 1.5, 1},   // zoom 1 always counts, though 1.5 shows the face at 2 pixels
        {{300, 300}, 1.0, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(LargestZoomThatFits(face, r.available, frame, r.ratio, kMaxZoom), r.fits)
            << r.available.width() << "x" << r.available.height() << " at " << r.ratio;
}

TEST(Zoom, AFirstStartTakesWhatTheScreensScaleCallsForWhereItFits) {
    struct Row {
        qreal dpi, ratio;
        int fits, zoom;
    };
    const std::vector<Row> rows = {
        {96, 1.0, 3, 1},   // an ordinary screen keeps the face as it always was
        {192, 1.0, 3, 2},  // twice the dots per inch that Qt does not scale for
        {192, 1.0, 1, 1},  // ... on a screen too small for it
        {288, 1.0, 3, 3},  //
        {96, 2.0, 3, 1},   // Qt already shows every picture pixel as 2 x 2
        {96, 1.25, 3, 1},  // Qt scales by 1.25 and shows the face at 1
        {120, 1.0, 3, 1},  // a little more than usual is not worth doubling the face
    };
    for (const Row& r : rows)
        EXPECT_EQ(FirstStartZoom(r.dpi, r.ratio, r.fits), r.zoom) << r.dpi << " dpi at " << r.ratio;
}

}  // namespace
}  // namespace tumbly::testing
