// Sprite drawing over the face, checked pixel by pixel on small synthetic pictures.
#include <cstdio>
#include <functional>

#include "core/fakes.h"

namespace tumbly::testing {
namespace {

// Checks the blitter by computing each expected result pixel by pixel and comparing whole images,
// so a stray write anywhere fails as surely as a wrong sprite pixel. Synthetic faces and sprites
// give each source of pixels its own colours, which shows where a wrong pixel came from. The main
// test first dirties the blitter with an earlier draw, then draws one case and checks the
// presented rectangle, the screen and the kept background. Two smaller tests cover overlapping
// sprites and trimmed copies.
constexpr std::uint32_t kEarlier = 0xFF800000u;   // what was on screen before the draw
constexpr std::uint32_t kStale = 0xFF400000u;     // leftovers in the scratch buffer
constexpr std::uint32_t kOldStore = 0xFF200000u;  // the note's previously saved background

// A face where every pixel differs from its neighbours and none is white.
std::uint32_t FaceAt(int x, int y) {
    // The mask leaves bits 16 to 23 zero, so no face pixel can equal white or one of the three
    // marker colours above. One step right adds 37 and one step down adds 101, so a copy shifted
    // by a pixel shows up.
    return 0xFF000000u | (static_cast<std::uint32_t>(x * 37 + y * 101) & 0xFFFFu);
}

Image PatternedFace() {
    Image face(kFaceWidth, kFaceHeight);
    for (int y = 0; y < kFaceHeight; ++y)
        for (int x = 0; x < kFaceWidth; ++x) face.setPixel(x, y, FaceAt(x, y));
    return face;
}

Image Sprite(int w, int h, const std::function<std::uint32_t(int, int)>& colour) {
    Image s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.setPixel(x, y, colour(x, y));
    return s;
}

// Where two pictures first differ, or "" when they are the same.
std::string FirstDifference(const Image& got, const Image& want) {
    // Only want's size is scanned, so got has to be at least that large.
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y)) {
                // The longest possible text is 50 characters and its terminator, so 80 bytes
                // cannot truncate it.
                char text[80];
                std::snprintf(text, sizeof text, "at %d,%d: %08X, not %08X", x, y, got.pixel(x, y), want.pixel(x, y));
                return text;
            }
    return "";
}

struct Case {
    const char* what;
    Image sprite;
    int x, y;
    // Passed to the draw as its last argument; when true, the blitter also keeps the face behind
    // the sprite.
    bool noteRunning = false;
    bool minimised = false;
};

std::vector<Case> Cases() {
    auto mixed = [](int x, int y) -> std::uint32_t {
        // White is tested first, so it wins where rules overlap: (1,1) gives 3 % 3 = 0 and is
        // white, while (1,2) gives 5 % 3 = 2 and is black.
        if ((x + 2 * y) % 3 == 0) return Image::kWhite;
        if (x == 1) return Image::kBlack;
        if (y == 2) return 0xFFFEFFFFu;  // nearly white is drawn
        return 0xFF0000FFu + static_cast<std::uint32_t>(x);
    };
    // Runs of three pixels that swap colour on each row: row 0 starts with three white, row 1 with
    // three black.
    auto twoColour = [](int x, int y) { return (x / 3 + y) % 2 ? Image::kBlack : Image::kWhite; };
    auto solid = [](int x, int y) { return 0xFF110000u | static_cast<std::uint32_t>(x * 5 + y); };
    return {
        {"all white", Sprite(20, 10, [](int, int) { return Image::kWhite; }), 50, 60},
        {"no white, black included", Sprite(30, 12, [&](int x, int y) { return x == 0 ? Image::kBlack : solid(x, y); }),
         40, 100},
        {"mixed", Sprite(25, 17, mixed), 123, 45},
        {"two colours", Sprite(24, 9, twoColour), 200, 300},
        {"left of the window", Sprite(55, 65, mixed), -40, 360},
        {"above the window", Sprite(67, 43, mixed), 100, -30},
        {"wholly left, strip only", Sprite(75, 50, mixed), -78, 20},
        {"past the right edge", Sprite(30, 20, twoColour), 300, 200},
        {"largest sprite", Sprite(130, 51, mixed), 60, 300},
        {"note saves its background", Sprite(75, 50, twoColour), 120, 20, true},
        {"note saves what lies inside the face only", Sprite(75, 50, mixed), -20, 5, true},
        {"minimised", Sprite(20, 10, mixed), 50, 60, false, true},
        {"minimised note", Sprite(75, 50, mixed), 120, 20, true, true},
    };
}

TEST(Blit, TransparentSpriteChangesOnlyItsRectangle) {
    const Image face = PatternedFace();
    for (Case& c : Cases()) {
        FakeScreen screen;
        Blitter j(screen);
        // Leftovers of an earlier sprite: stale pixels in the scratch buffer, and an old
        // kept background of its own size.
        const Image oldFace(kFaceWidth, kFaceHeight, kOldStore);
        // With 20 taken off each side, the saved area of sprite size plus 20 fills the whole kept
        // buffer, and position 10,10 makes it start at the face's corner. The window must not be
        // minimised yet, or nothing would be kept.
        j.drawOverFace(MainDc(), Image(kBufferWidth - 20, kBufferHeight - 20, kStale), 10, 10, PictureBackdrop(oldFace),
                       true);
        const int oldWidth = j.keptWidth(), oldHeight = j.keptHeight();
        screen.presents.clear();
        // Reset after the preparing draw, so that only the draw under test can alter the screen.
        screen.fb = Image(kFaceWidth, kFaceHeight, kEarlier);
        screen.minimised = c.minimised;
        const int w = c.sprite.width(), h = c.sprite.height();

        j.drawOverFace(MainDc(), c.sprite, c.x, c.y, PictureBackdrop(face), c.noteRunning);

        const bool drawn = !screen.minimised;
        // The sprite lands 10 pixels up and left of its position, followed by a 20-pixel strip of
        // face on its right. The 25x17 sprite at 123,45 changes {113, 35, 158, 52}, with the strip
        // starting at column 138.
        const Rect changed =
            drawn ? Rect{c.x - 10, c.y - 10, c.x + w + 10, c.y + h - 10}.intersected({0, 0, kFaceWidth, kFaceHeight})
                  : Rect{};
        EXPECT_EQ(screen.presents, changed.empty() ? std::vector<Rect>{} : std::vector<Rect>{changed}) << c.what;
        Image want(kFaceWidth, kFaceHeight, kEarlier);
        for (int y = changed.top; y < changed.bottom; ++y) {
            for (int x = changed.left; x < changed.right; ++x) {
                const int sx = x - (c.x - 10), sy = y - (c.y - 10);
                // The width check comes first because columns of the strip lie beyond the sprite
                // and must not be read from it.
                const bool sprite = sx < w && c.sprite.pixel(sx, sy) != Image::kWhite;
                want.setPixel(x, y, sprite ? c.sprite.pixel(sx, sy) : FaceAt(x, y));
            }
        }
        EXPECT_EQ(FirstDifference(screen.fb, want), "") << c.what;

        const bool saves = drawn && c.noteRunning;
        // The reported size is smaller than the saved area: a 75x50 note reports 85x60, though
        // 95x70 pixels are stored.
        EXPECT_EQ(j.keptWidth(), saves ? w + 10 : oldWidth) << c.what;
        EXPECT_EQ(j.keptHeight(), saves ? h + 10 : oldHeight) << c.what;
        Image store(kBufferWidth, kBufferHeight, kOldStore);
        // When nothing is saved the loop is skipped, and the store must still hold the old colour
        // throughout.
        for (int y = 0; saves && y < h + 20; ++y) {
            for (int x = 0; x < w + 20; ++x) {
                const int fx = c.x - 10 + x, fy = c.y - 10 + y;
                // Positions off the face keep their old content: for the note at -20,5 these are
                // the store's first 30 columns and first 5 rows.
                if (fx >= 0 && fy >= 0 && fx < kFaceWidth && fy < kFaceHeight) store.setPixel(x, y, FaceAt(fx, fy));
            }
        }
        EXPECT_EQ(FirstDifference(j.keptBackground(), store), "") << c.what << ": saved background";
    }
}

TEST(Blit, SpriteShowsTheFaceNotWhatWasOnScreen) {
    // A second sprite drawn left of a first one: its strip wipes part of the first one
    // with plain face, and the rest of the first one stays.
    Rig rig;
    auto& j = rig.jukebox.blitter();
    const Image face = PatternedFace();
    const Image red(40, 20, 0xFFFF0000u), blue(40, 20, 0xFF0000FFu);
    // Red covers columns 90 to 129. Blue then covers 60 to 99 and its strip 100 to 119, leaving
    // red only from 120 to 129.
    j.drawOverFace(MainDc(), red, 100, 100, PictureBackdrop(face), false);
    j.drawOverFace(MainDc(), blue, 70, 100, PictureBackdrop(face), false);
    // The first and last rows that both sprites cover.
    for (int y : {90, 109}) {
        for (int x = 60; x < 100; ++x) EXPECT_EQ(rig.at(x, y), 0xFF0000FFu) << x << "," << y;
        for (int x = 100; x < 120; ++x) EXPECT_EQ(rig.at(x, y), FaceAt(x, y)) << x << "," << y;
        for (int x = 120; x < 130; ++x) EXPECT_EQ(rig.at(x, y), 0xFFFF0000u) << x << "," << y;
    }
}

TEST(Blit, TrimCopiesTheTopLeftPartAndNothingWhenEmpty) {
    struct Row {
        int cx, cy;
        Rect changed;
    };
    // A zero or negative size draws nothing, and 500x500 is cut to the picture's own 20x12, ending
    // at 50,52.
    const std::vector<Row> rows = {
        {0, 10, {}}, {10, 0, {}}, {0, 0, {}}, {-5, 10, {}}, {10, 5, {30, 40, 40, 45}}, {500, 500, {30, 40, 50, 52}},
    };
    // Each pixel encodes its own coordinates, so a copy taken from the wrong offset cannot match.
    const Image pic = Sprite(20, 12, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(y << 8 | x); });
    for (const Row& r : rows) {
        Rig rig;
        rig.screen.fb = Image(kFaceWidth, kFaceHeight, kEarlier);
        rig.jukebox.blitter().drawTrimmed(MainDc(), pic, 30, 40, r.cx, r.cy);
        EXPECT_EQ(rig.screen.presents, r.changed.empty() ? std::vector<Rect>{} : std::vector<Rect>{r.changed})
            << r.cx << "x" << r.cy;
        Image want(kFaceWidth, kFaceHeight, kEarlier);
        for (int y = r.changed.top; y < r.changed.bottom; ++y)
            for (int x = r.changed.left; x < r.changed.right; ++x) want.setPixel(x, y, pic.pixel(x - 30, y - 40));
        EXPECT_EQ(FirstDifference(rig.screen.fb, want), "") << r.cx << "x" << r.cy;
    }
}

}  // namespace
}  // namespace tumbly::testing
