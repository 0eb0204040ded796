// The face: title text, the idle paint, and the button areas.
#include "core/fakes.h"

namespace tumbly::testing {
namespace {

TEST(Face, TitleText) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/opt/juke/music/Birthday.mid", "Birthday"},
        {"/opt/juke/music/rave_on.mid", "Rave_on"},
        {"BIRTHDAY.MID", "Birthday"},              // no separator: taken whole
        {"/music/no_full_stop", "No_full_stop"},   // keeps its full length
        {"/music/.hidden", ""},                    // a name starting with a full stop
        {"/music/two.dots.mid", "Two.dots"},       // cut at the last full stop
        {"/my.dir/ÄBC.mid", "\xC3\x84" "bc"},      // only ASCII letters change case
        {"Click to Edit Playlist", "Click to edit playlist"},
        {"/m/" + std::string(120, 'X') + ".mid", "X" + std::string(98, 'x')},  // first 99
    };
    for (const auto& [entry, shown] : rows) EXPECT_EQ(Jukebox::TitleText(entry), shown) << entry;
}

TEST(Face, IdlePaintShowsRecordArmAndInvitation) {
    Rig rig;
    rig.jukebox.Invalidate({0, 0, 318, 437});
    rig.jukebox.Paint();
    EXPECT_EQ(rig.at(0, 0), PictureColour("BMP_JUKEBOX"));
    EXPECT_EQ(rig.at(95, 105), PictureColour("BMP_DOWN0"));
    EXPECT_EQ(rig.at(159 + 82, 36), PictureColour("BMP_ARM7"));
    EXPECT_EQ(rig.screen.titles.back(), "Click to edit playlist");
    EXPECT_TRUE(rig.jukebox.invalidRects().empty());

    // Only the invalid area is repainted.
    rig.screen.fb.setPixel(10, 10, 0xFF000001u);
    rig.screen.fb.setPixel(100, 300, 0xFF000001u);
    rig.jukebox.Invalidate({90, 290, 110, 310});
    rig.jukebox.Paint();
    EXPECT_EQ(rig.at(10, 10), 0xFF000001u);
    EXPECT_EQ(rig.at(100, 300), PictureColour("BMP_JUKEBOX"));
}

TEST(Face, MinimisedDrawsNothing) {
    Rig rig;
    rig.screen.minimised = true;
    rig.screen.fb = Image(318, 437, 0xFF000001u);
    rig.jukebox.Invalidate({0, 0, 318, 437});
    rig.jukebox.Paint();
    rig.jukebox.LButtonDown(70, 210);
    EXPECT_EQ(rig.at(70, 210), 0xFF000001u);
    EXPECT_EQ(rig.at(0, 0), 0xFF000001u);
}

TEST(Face, ButtonAreasAreStrict) {
    struct Row {
        int x, y;
        const char* pressed;  // picture drawn by the press, or null
        int stop, skipping;   // flags after the release
    };
    const std::vector<Row> rows = {
        {63, 199, "BMP_STOP", 1, 0},  {91, 225, "BMP_STOP", 1, 0}, {62, 210, nullptr, 0, 0},
        {70, 198, nullptr, 0, 0},     {92, 210, nullptr, 0, 0},    {93, 210, "BMP_SKIP", 0, 1},
        {119, 225, "BMP_SKIP", 0, 1}, {120, 210, nullptr, 0, 0},   {70, 226, nullptr, 0, 0},
        {5, 5, nullptr, 0, 0},
    };
    for (const Row& r : rows) {
        Rig rig;
        rig.screen.presents.clear();
        rig.jukebox.LButtonDown(r.x, r.y);
        if (r.pressed) {
            ASSERT_EQ(rig.screen.presents.size(), 1u) << r.x << "," << r.y;
            const Rect p = rig.screen.presents[0];
            EXPECT_EQ(rig.at(p.left, p.top), PictureColour(r.pressed)) << r.x << "," << r.y;
        } else {
            EXPECT_TRUE(rig.screen.presents.empty()) << r.x << "," << r.y;
        }
        rig.jukebox.LButtonUp(r.x, r.y);
        EXPECT_EQ(rig.jukebox.bStop, r.stop) << r.x << "," << r.y;
        EXPECT_EQ(rig.jukebox.bSkipping, r.skipping) << r.x << "," << r.y;
        // Every release invalidates the three repaint rectangles.
        EXPECT_EQ(rig.screen.invalidations, (std::vector<Rect>{kStopRect, kSkipRect, kExitRect}));
    }
}

TEST(Face, PressStopReleaseOnSkipSkips) {
    Rig rig;
    rig.jukebox.LButtonDown(70, 210);
    rig.jukebox.LButtonUp(100, 210);
    EXPECT_EQ(rig.jukebox.bSkipping, 1);
    EXPECT_EQ(rig.jukebox.bStop, 0);
}

TEST(Face, TitleOpensTheEditorOnlyWhenIdle) {
    struct Row {
        int mci, skipping, start;
        int opened;
    };
    for (const Row& r : {Row{0, 0, 0, 1}, Row{1, 0, 0, 0}, Row{0, 1, 0, 0}, Row{0, 0, 1, 0}}) {
        Rig rig;
        rig.jukebox.bMCIFlag = r.mci;
        rig.jukebox.bSkipping = r.skipping;
        rig.jukebox.bStartPlaying = r.start;
        rig.jukebox.LButtonDown(100, 180);
        EXPECT_EQ(rig.ui.editorOpened, r.opened);
    }
    Rig edge;
    edge.jukebox.LButtonDown(70, 180);  // left edge of the title line
    edge.jukebox.LButtonDown(100, 189);
    EXPECT_EQ(edge.ui.editorOpened, 0);
}

TEST(Face, ExitAsksAndOnlyYesDestroys) {
    Rig rig;
    rig.jukebox.LButtonUp(240, 160);
    EXPECT_EQ(rig.ui.questions, 1);
    EXPECT_EQ(rig.ui.destroyed, 0);
    rig.ui.answerYes = true;
    rig.jukebox.LButtonUp(265, 181);
    EXPECT_EQ(rig.ui.destroyed, 1);
}

}  // namespace
}  // namespace tumbly::testing
