// Checks the generated pictures that the program embeds: sizes, colour
// depth, and the margins and edges that the drawing code relies on.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// The kind picks which pixels HasSizeAndColours counts as wrong. Its switch has no default branch,
// so a new kind needs a case of its own there, or its pixels go unchecked.
enum class Kind {
    Colour16,    // only the sixteen standard VGA colours, opaque
    Mono,        // only black and white, opaque
    MonoCursor,  // black, white or fully transparent
    Blank,       // every pixel fully transparent
    Icon,        // any colour, may use alpha
};

// One expected picture. The name is the resource name without folder and extension, and it doubles
// as the test's name, so it must be unique and hold only letters, digits and underscores.
struct PictureSpec {
    std::string name;
    int w;
    int h;
    Kind kind;
};

// Builds the table that PictureTest is instantiated from, one test for each entry. The eleven
// single pictures come first, then the numbered series, then the sets whose names or sizes don't
// fit a plain series.
std::vector<PictureSpec> allPictures() {
    std::vector<PictureSpec> v = {
        {"BMP_JUKEBOX", 318, 437, Kind::Colour16}, {"BMP_STOP", 31, 29, Kind::Colour16},
        {"BMP_EXIT", 36, 31, Kind::Colour16},      {"BMP_SKIP", 29, 29, Kind::Colour16},
        {"BMP_SPIDER11", 67, 43, Kind::Colour16},  {"BMP_PLAYLIST", 355, 332, Kind::Colour16},
        {"BMP_RECORD", 10, 10, Kind::Colour16},    {"BMP_BLANKRECORD", 10, 10, Kind::Colour16},
        {"CUR_COIN", 32, 32, Kind::MonoCursor},    {"CUR_BLANK", 32, 32, Kind::Blank},
        {"ICO_ONE", 32, 32, Kind::Icon},
    };
    // Both ends are inclusive: "BMP_DISK", 0, 4 adds BMP_DISK0 to BMP_DISK4, five pictures of one
    // size and kind.
    auto series = [&v](const std::string& stem, int first, int last, int w, int h, Kind k) {
        for (int i = first; i <= last; ++i) v.push_back({stem + std::to_string(i), w, h, k});
    };
    series("BMP_DISK", 0, 4, 149, 44, Kind::Colour16);
    series("BMP_ARM", 0, 7, 83, 82, Kind::Colour16);
    series("BMP_DOWN", 0, 7, 110, 36, Kind::Colour16);
    series("BMP_BOUNCE", 1, 5, 130, 51, Kind::Mono);
    series("BMP_LEFTFOOT", 1, 4, 51, 36, Kind::Colour16);
    series("BMP_RIGHTFOOT", 1, 4, 51, 36, Kind::Colour16);
    series("BMP_MAN", 1, 16, 55, 65, Kind::Mono);
    series("BMP_NOTE", 1, 4, 75, 50, Kind::Mono);
    series("BMP_WHALE", 1, 12, 110, 85, Kind::Colour16);
    series("BMP_WORM", 1, 5, 75, 60, Kind::Colour16);
    series("BMP_WORMBACK", 1, 5, 75, 60, Kind::Colour16);
    // Frame 2 is one pixel narrower than the other coin frames, so series() with its single width
    // can't describe this set.
    for (int i = 0; i <= 5; ++i) v.push_back({"BMP_COIN" + std::to_string(i), i == 2 ? 29 : 30, 60, Kind::Colour16});
    // Only odd numbers are listed, which the step of one in series() couldn't produce.
    for (const char* n : {"BMP_SPEAKER1", "BMP_SPEAKER3", "BMP_SPEAKER5", "BMP_SPEAKER7"})
        v.push_back({n, 93, 98, Kind::Colour16});
    for (const char* n : {"OK", "ADD", "SELECTALL", "CLEARALL", "REMOVE", "LOAD", "SAVE", "CANCEL"})
        v.push_back({std::string("BMP_PLAYLIST") + n, 91, 26, Kind::Colour16});
    for (const char* n : {"ONIN", "ONOUT", "OFFIN"})
        v.push_back({std::string("BMP_PLAYLISTSHUFFLE") + n, 118, 28, Kind::Colour16});
    return v;
}

// A name that isn't in the resources gives a null image, and converting that leaves it null, so
// callers test isNull() before they read pixels. The common ARGB32 format gives pictures stored
// with a palette, without alpha or with it the same pixel layout.
QImage loadPicture(const std::string& name) {
    QImage img(QString::fromStdString(":/resources/" + name + ".png"));
    return img.convertToFormat(QImage::Format_ARGB32);
}

bool isVga(QRgb c) {
    static const std::array<QRgb, 16> vga = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
        qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    // The OR sets alpha to 255 so that the colour compares equal to a qRgb() value. The separate
    // alpha test is what rejects a translucent pixel that has a VGA colour.
    return qAlpha(c) == 255 && std::find(vga.begin(), vga.end(), (c | 0xff000000u)) != vga.end();
}

// Needs full opacity as well as the colour, so a transparent white pixel doesn't count as margin.
bool isWhite(QRgb c) {
    return (c | 0xff000000u) == qRgb(255, 255, 255) && qAlpha(c) == 255;
}
bool isBlack(QRgb c) {
    return (c | 0xff000000u) == qRgb(0, 0, 0) && qAlpha(c) == 255;
}

// Walks whole columns from the left and stops at the first one with a pixel that isn't white. Its
// index equals the number of white columns before it: a first mark at x = 2 returns 2. An entirely
// white picture returns its full width, so a minimum check alone would accept an empty picture.
int whiteColumnsLeft(const QImage& img) {
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (!isWhite(img.pixel(x, y))) return x;
    return img.width();
}

// Mirror of whiteColumnsLeft. In a picture 55 wide whose last mark is at x = 52, the result is 54
// - 52 = 2.
int whiteColumnsRight(const QImage& img) {
    for (int x = img.width() - 1; x >= 0; --x)
        for (int y = 0; y < img.height(); ++y)
            if (!isWhite(img.pixel(x, y))) return img.width() - 1 - x;
    return img.width();
}

// Number of pixels of img (placed at ox, oy) that differ from back, over the
// given region of img.
int differences(const QImage& img, const QImage& back, int ox, int oy, int x0, int y0, int x1, int y1) {
    int n = 0;
    // x1 and y1 are exclusive, and the offset is added only for back. The region must lie inside
    // img, and its shifted copy inside back. The comparison covers the whole ARGB value, so a
    // difference in alpha alone counts too.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (img.pixel(x, y) != back.pixel(ox + x, oy + y)) ++n;
    return n;
}

// Holds no state; it only ties the PictureSpec parameter to the test below.
class PictureTest : public ::testing::TestWithParam<PictureSpec> {};

// Checks one table entry: it loads the picture, compares its size, then scans the pixels once for
// both the colour rule and the count of visible pixels.
TEST_P(PictureTest, HasSizeAndColours) {
    const PictureSpec& p = GetParam();
    QImage img = loadPicture(p.name);
    // A fatal check ends only this parameter's test, so the other pictures are still examined.
    ASSERT_FALSE(img.isNull()) << p.name << " is missing from the resources";
    EXPECT_EQ(img.width(), p.w) << p.name;
    EXPECT_EQ(img.height(), p.h) << p.name;

    // Wrong pixels are counted and reported once at the end; an expectation for each pixel could
    // print thousands of failures for one picture.
    int bad = 0;
    int opaque = 0;
    // The bounds come from the loaded image, not from the spec, because the size checks above
    // don't stop the test and the picture may be smaller than expected.
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // Counts any pixel that isn't fully transparent, including partly transparent ones in
            // an icon.
            if (qAlpha(c) != 0) ++opaque;
            switch (p.kind) {
                case Kind::Colour16:
                    bad += !isVga(c);
                    break;
                case Kind::Mono:
                    bad += !(isBlack(c) || isWhite(c));
                    break;
                case Kind::MonoCursor:
                    bad += !(qAlpha(c) == 0 || isBlack(c) || isWhite(c));
                    break;
                case Kind::Blank:
                    bad += qAlpha(c) != 0;
                    break;
                // An icon may hold any colour, so it is judged only by its coverage after the
                // loop.
                case Kind::Icon:
                    break;
            }
        }
    }
    EXPECT_EQ(bad, 0) << p.name << " has pixels outside its colour set";
    // For a 32 by 32 picture this accepts 101 to 1023 visible pixels: it must show something, yet
    // leave at least one pixel fully transparent. Blank is left out because it has no visible
    // pixels by definition.
    if (p.kind == Kind::Icon || p.kind == Kind::MonoCursor) {
        EXPECT_GT(opaque, 100) << p.name << " shows almost nothing";
        EXPECT_LT(opaque, p.w * p.h) << p.name << " should have a see-through surround";
    }
}

// The lambda replaces the default numeric suffix with the picture's name, so a failing or filtered
// test can be recognised by it.
INSTANTIATE_TEST_SUITE_P(AllPictures, PictureTest, ::testing::ValuesIn(allPictures()),
                         [](const ::testing::TestParamInfo<PictureSpec>& param) { return param.param.name; });

// Checks the picture from top to bottom: the thread alone, the unbroken thread down to the body,
// then the white margin under it.
TEST(PictureMargins, SpiderHangsOnAThreadInColumn31) {
    QImage img = loadPicture("BMP_SPIDER11");
    ASSERT_FALSE(img.isNull());
    // the top seven rows hold only the thread
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // The thread may be black or mid grey, so both colours pass in this column; elsewhere
            // in these rows only white does.
            if (x == 31)
                EXPECT_TRUE(isBlack(c) || (c | 0xff000000u) == qRgb(128, 128, 128)) << "thread missing at row " << y;
            else
                EXPECT_TRUE(isWhite(c)) << "stray pixel at " << x << "," << y;
        }
    }
    // the thread runs unbroken from the top edge to the body
    int firstBodyRow = -1;
    // The break below leaves only the inner loop, so the outer condition also tests firstBodyRow
    // to keep the first row found.
    for (int y = 0; y < img.height() && firstBodyRow < 0; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (x != 31 && !isWhite(img.pixel(x, y))) {
                firstBodyRow = y;
                break;
            }
    // The body can't start within the thread's seven rows, 0 to 6. This also catches a picture
    // with no body, where the value is still -1.
    ASSERT_GT(firstBodyRow, 6);
    for (int y = 0; y < firstBodyRow; ++y) EXPECT_FALSE(isWhite(img.pixel(31, y))) << "gap in the thread at row " << y;
    // six white rows at the bottom wipe the climb
    for (int y = img.height() - 6; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            EXPECT_TRUE(isWhite(img.pixel(x, y))) << "bottom margin not white at " << x << "," << y;
}

// Measures the blank margin on one side of each walking, crawling or swimming frame. The side
// differs by series: left for BMP_MAN and BMP_WORMBACK, right for BMP_WORM and BMP_WHALE.
TEST(PictureMargins, RightwardActorsKeepTwoWhiteColumnsOnTheLeft) {
    for (int i = 1; i <= 16; ++i) {
        QImage img = loadPicture("BMP_MAN" + std::to_string(i));
        ASSERT_FALSE(img.isNull());
        EXPECT_GE(whiteColumnsLeft(img), 2) << "BMP_MAN" << i;
        // An all-white frame returns its full width and would pass the margin check above, so this
        // rules it out.
        EXPECT_LT(whiteColumnsLeft(img), img.width()) << "BMP_MAN" << i << " is empty";
    }
    // The two worm series share their numbering but keep their margins on opposite sides, so they
    // are loaded in pairs.
    for (int i = 1; i <= 5; ++i) {
        QImage back = loadPicture("BMP_WORMBACK" + std::to_string(i));
        QImage fwd = loadPicture("BMP_WORM" + std::to_string(i));
        ASSERT_FALSE(back.isNull());
        ASSERT_FALSE(fwd.isNull());
        EXPECT_GE(whiteColumnsLeft(back), 2) << "BMP_WORMBACK" << i;
        EXPECT_GE(whiteColumnsRight(fwd), 2) << "BMP_WORM" << i;
        EXPECT_LT(whiteColumnsLeft(back), back.width()) << "BMP_WORMBACK" << i << " is empty";
    }
    for (int i = 1; i <= 12; ++i) {
        QImage img = loadPicture("BMP_WHALE" + std::to_string(i));
        ASSERT_FALSE(img.isNull());
        // The whale needs three white columns, one more than the other series.
        EXPECT_GE(whiteColumnsRight(img), 3) << "BMP_WHALE" << i;
    }
}

// Where a pressed picture lies on the face, its size, and how many pixels of its last column may
// differ from the face.
struct PressedKey {
    const char* name;
    int x, y, w, h;
    int allowedInLastColumn;
};

// A pressed image is one pixel wider and higher than the area that the
// button-up repaints, so its last row and column must already match the face.
TEST(PressedPictures, OuterRowAndColumnMatchTheFace) {
    QImage face = loadPicture("BMP_JUKEBOX");
    ASSERT_FALSE(face.isNull());
    // Only BMP_STOP has an allowance. Its last column falls on face column 62 + 30 = 92, which is
    // also the first column of BMP_SKIP.
    for (const PressedKey& k : {PressedKey{"BMP_STOP", 62, 198, 31, 29, 3}, PressedKey{"BMP_SKIP", 92, 198, 29, 29, 0},
                                PressedKey{"BMP_EXIT", 231, 152, 36, 31, 0}}) {
        QImage img = loadPicture(k.name);
        ASSERT_FALSE(img.isNull()) << k.name;
        ASSERT_EQ(img.size(), QSize(k.w, k.h)) << k.name;
        // The region is one row high: for BMP_STOP, picture row 28 against face row 198 + 28 =
        // 226.
        EXPECT_EQ(differences(img, face, k.x, k.y, 0, k.h - 1, k.w, k.h), 0) << k.name << " last row";
        EXPECT_LE(differences(img, face, k.x, k.y, k.w - 1, 0, k.w, k.h), k.allowedInLastColumn)
            << k.name << " last column";
        // The inside, without the last row and column, must differ clearly. Otherwise a plain copy
        // of the face would pass both edge checks.
        EXPECT_GT(differences(img, face, k.x, k.y, 0, 0, k.w - 1, k.h - 1), 50) << k.name << " does not look pressed";
    }
}

// Applies the same idea to the editor window: the edges outside the repaint area must equal the
// skin, and the rest must differ enough to look pressed.
TEST(PressedPictures, EditorButtonsMatchTheSkinOutsideTheirRepaintArea) {
    QImage skin = loadPicture("BMP_PLAYLIST");
    ASSERT_FALSE(skin.isNull());
    // The number is the button's top on the skin; x is 224 for the whole column. The tops are 26
    // or 27 apart and the pictures are 26 high, so neighbours don't overlap.
    const std::vector<std::pair<const char*, int>> column = {{"SELECTALL", 54}, {"CLEARALL", 80}, {"ADD", 107},
                                                             {"REMOVE", 133},   {"LOAD", 160},    {"SAVE", 186},
                                                             {"OK", 213},       {"CANCEL", 240}};
    for (const auto& [name, top] : column) {
        QImage img = loadPicture(std::string("BMP_PLAYLIST") + name);
        ASSERT_FALSE(img.isNull()) << name;
        // Columns 90 to 91 exclusive select the last column of a picture 91 wide, over its full
        // height.
        EXPECT_EQ(differences(img, skin, 224, top, 90, 0, 91, 26), 0) << name << " last column";
        EXPECT_GT(differences(img, skin, 224, top, 0, 0, 90, 26), 50) << name << " does not look pressed";
    }
    // The three shuffle pictures share one place on the skin, at 55, 290. Here both the last
    // column, 117, and the last row, 27, must match.
    for (const char* name : {"ONIN", "ONOUT", "OFFIN"}) {
        QImage img = loadPicture(std::string("BMP_PLAYLISTSHUFFLE") + name);
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_EQ(differences(img, skin, 55, 290, 117, 0, 118, 28), 0) << name << " last column";
        EXPECT_EQ(differences(img, skin, 55, 290, 0, 27, 118, 28), 0) << name << " last row";
        EXPECT_GT(differences(img, skin, 55, 290, 0, 0, 117, 27), 50) << name << " looks like the released off button";
    }
}

// The face carries the arm lowered, as every repaint during play shows it; the
// idle look draws the resting record and the raised arm over it. The coin
// animation ends on the empty slot. None of these may leave a seam.
TEST(FramesOnTheFace, RestingFramesMatchTheFaceBeneath) {
    QImage face = loadPicture("BMP_JUKEBOX");
    ASSERT_FALSE(face.isNull());
    QImage down0 = loadPicture("BMP_DOWN0");
    QImage arm0 = loadPicture("BMP_ARM0");
    QImage arm7 = loadPicture("BMP_ARM7");
    QImage coin5 = loadPicture("BMP_COIN5");
    ASSERT_FALSE(down0.isNull());
    ASSERT_FALSE(arm0.isNull());
    ASSERT_FALSE(arm7.isNull());
    ASSERT_FALSE(coin5.isNull());
    // the resting record matches the face beside and below the arm's area
    EXPECT_EQ(differences(down0, face, 95, 105, 0, 0, 159 - 95, 36), 0);
    // The arm's area starts at x = 159 and ends at y = 36 + 82 = 118. The check above covers the
    // record left of it, this one the full width from row 118 - 105 = 13 down. The corner under
    // the arm is left out.
    EXPECT_EQ(differences(down0, face, 95, 105, 0, 118 - 105, 110, 36), 0);
    EXPECT_EQ(differences(arm0, face, 159, 36, 0, 0, 83, 82), 0);
    // The face holds the lowered arm, frame 0, so the raised frame 7 must differ from it. A face
    // drawn with the raised arm would fail here.
    EXPECT_GT(differences(arm7, face, 159, 36, 0, 0, 83, 82), 200) << "the face shows the raised arm";
    // Compares 29 by 59 pixels, leaving out the last row and column of this 30 by 60 frame.
    EXPECT_EQ(differences(coin5, face, 203, 152, 0, 0, 29, 59), 0);
    QImage coin0 = loadPicture("BMP_COIN0");
    ASSERT_FALSE(coin0.isNull());
    // Uses the same region as frame 5, so the first frame is known to show something that the
    // empty slot doesn't.
    EXPECT_GT(differences(coin0, face, 203, 152, 0, 0, 29, 59), 100) << "no coin to be seen";
}

// Checks one visible pixel at the hot spot, halfway down the left edge, and two transparent
// corners, which a filled square would fail.
TEST(CursorPictures, CoinSitsOnTheHotSpot) {
    QImage coin = loadPicture("CUR_COIN");
    ASSERT_FALSE(coin.isNull());
    EXPECT_NE(qAlpha(coin.pixel(0, 16)), 0) << "the hot spot (0, 16) should be on the coin's edge";
    EXPECT_EQ(qAlpha(coin.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(coin.pixel(31, 31)), 0);
}

}  // namespace
