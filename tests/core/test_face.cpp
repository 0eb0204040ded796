// The face: title text, the idle paint, and the button areas.
#include "core/fakes.h"

namespace tumbly::testing {
namespace {

TEST(Face, TitleText) {
    // The first letter is raised and the other ASCII letters lowered. In the Ä row the two UTF-8
    // bytes pass unchanged and B, no longer first, becomes b. That literal is split because a hex
    // escape takes in all hex digits that follow, and b and c are such digits. In the last row 120
    // letters are cut to 99, one capital and 98 small.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/opt/juke/music/Birthday.mid", "Birthday"},
        {"/opt/juke/music/rave_on.mid", "Rave_on"},
        {"BIRTHDAY.MID", "Birthday"},             // no separator: taken whole
        {"/music/no_full_stop", "No_full_stop"},  // keeps its full length
        {"/music/.hidden", ""},                   // a name starting with a full stop
        {"/music/two.dots.mid", "Two.dots"},      // cut at the last full stop
        {"/my.dir/ÄBC.mid",
         "\xC3\x84"
         "bc"},  // only ASCII letters change case
        {"Click to Edit Playlist", "Click to edit playlist"},
        {"/m/" + std::string(120, 'X') + ".mid", "X" + std::string(98, 'x')},  // first 99
    };
    for (const auto& [entry, shown] : rows) EXPECT_EQ(Face::titleText(entry), shown) << entry;
}

TEST(Face, IdlePaintShowsRecordArmAndInvitation) {
    Rig rig;
    rig.jukebox.face().invalidate({0, 0, 318, 437});
    rig.jukebox.paint();
    EXPECT_EQ(rig.at(0, 0), PictureColour("BMP_JUKEBOX"));
    EXPECT_EQ(rig.at(95, 105), PictureColour("BMP_DOWN0"));
    // The arm picture is 83 wide, so column 159 + 82 = 241 is its last one.
    EXPECT_EQ(rig.at(159 + 82, 36), PictureColour("BMP_ARM7"));
    EXPECT_EQ(rig.screen.titles.back(), "Click to edit playlist");
    EXPECT_TRUE(rig.jukebox.face().invalidRects().empty());

    // Only the invalid area is repainted.
    rig.screen.fb.setPixel(10, 10, 0xFF000001u);
    rig.screen.fb.setPixel(100, 300, 0xFF000001u);
    // The rectangle spans 90 to 110 by 290 to 310: it holds the marked pixel at 100,300, which
    // must be painted over, and leaves out the one at 10,10, which must keep its mark.
    rig.jukebox.face().invalidate({90, 290, 110, 310});
    rig.jukebox.paint();
    EXPECT_EQ(rig.at(10, 10), 0xFF000001u);
    EXPECT_EQ(rig.at(100, 300), PictureColour("BMP_JUKEBOX"));
}

TEST(Face, MinimisedDrawsNothing) {
    Rig rig;
    rig.screen.minimised = true;
    rig.screen.fb = Image(318, 437, 0xFF000001u);
    rig.jukebox.face().invalidate({0, 0, 318, 437});
    rig.jukebox.paint();
    // The point lies in the Stop button, where a press draws a picture when the window is not
    // minimised.
    rig.jukebox.press(70, 210);
    EXPECT_EQ(rig.at(70, 210), 0xFF000001u);
    EXPECT_EQ(rig.at(0, 0), 0xFF000001u);
}

TEST(Face, ButtonAreasAreStrict) {
    struct Row {
        int x, y;
        const char* pressed;  // picture drawn by the press, or null
        bool stop, skipping;  // what the release asked for
    };
    // The limits themselves are outside: Stop takes x from 63 to 91 and Skip from 93 to 119, both
    // with y from 199 to 225. Column 92 therefore belongs to neither button.
    const std::vector<Row> rows = {
        {63, 199, "BMP_STOP", true, false},  {91, 225, "BMP_STOP", true, false}, {62, 210, nullptr, false, false},
        {70, 198, nullptr, false, false},    {92, 210, nullptr, false, false},   {93, 210, "BMP_SKIP", false, true},
        {119, 225, "BMP_SKIP", false, true}, {120, 210, nullptr, false, false},  {70, 226, nullptr, false, false},
        {5, 5, nullptr, false, false},
    };
    for (const Row& r : rows) {
        // A fresh rig for each row keeps the stop and skip flags of one release out of the next
        // row's checks.
        Rig rig;
        rig.screen.presents.clear();
        rig.jukebox.press(r.x, r.y);
        if (r.pressed) {
            ASSERT_EQ(rig.screen.presents.size(), 1u) << r.x << "," << r.y;
            const Rect p = rig.screen.presents[0];
            EXPECT_EQ(rig.at(p.left, p.top), PictureColour(r.pressed)) << r.x << "," << r.y;
        } else {
            EXPECT_TRUE(rig.screen.presents.empty()) << r.x << "," << r.y;
        }
        rig.jukebox.release(r.x, r.y);
        EXPECT_EQ(rig.jukebox.music().stopRequested(), r.stop) << r.x << "," << r.y;
        EXPECT_EQ(rig.jukebox.music().skipping(), r.skipping) << r.x << "," << r.y;
        // Every release invalidates the three repaint rectangles.
        EXPECT_EQ(rig.screen.invalidations, (std::vector<Rect>{kStopRect, kSkipRect, kExitRect}));
    }
}

// The place of the release decides what is done; the press only draws the button.
TEST(Face, PressStopReleaseOnSkipSkips) {
    Rig rig;
    rig.jukebox.press(70, 210);
    rig.jukebox.release(100, 210);
    EXPECT_TRUE(rig.jukebox.music().skipping());
    EXPECT_FALSE(rig.jukebox.music().stopRequested());
}

TEST(Face, TitleOpensTheEditorOnlyWhenIdle) {
    struct Row {
        const char* what;
        std::function<void(Rig&)> reach;
        int opened;
    };
    const std::vector<Row> rows = {
        {"idle", [](Rig&) {}, 1},
        {"playing",
         [](Rig& r) {
             r.random.values = {0};
             r.coin();
             r.ticks(24);
             ASSERT_TRUE(r.jukebox.music().musicOpen());
         },
         0},
        {"skipping", [](Rig& r) { r.jukebox.release(100, 210); }, 0},
        {"starting",
         [](Rig& r) {
             r.random.values = {0};
             r.coin();
             ASSERT_TRUE(r.jukebox.music().startingTune());
         },
         0},
    };
    for (const Row& r : rows) {
        Rig rig;
        r.reach(rig);
        rig.jukebox.press(100, 180);
        EXPECT_EQ(rig.ui.editorOpened, r.opened) << r.what;
    }
    Rig edge;
    edge.jukebox.press(70, 180);  // left edge of the title line
    // The lower limit is outside as well: y 189 opens nothing, while 180 at the same x does when
    // the jukebox is idle.
    edge.jukebox.press(100, 189);
    EXPECT_EQ(edge.ui.editorOpened, 0);
}

TEST(Face, ExitAsksAndOnlyYesDestroys) {
    Rig rig;
    // answerYes has not been set yet, so the question is asked and nothing is destroyed.
    rig.jukebox.release(240, 160);
    EXPECT_EQ(rig.ui.questions, 1);
    EXPECT_EQ(rig.ui.destroyed, 0);
    rig.ui.answerYes = true;
    rig.jukebox.release(265, 181);
    EXPECT_EQ(rig.ui.destroyed, 1);
}

}  // namespace
}  // namespace tumbly::testing
