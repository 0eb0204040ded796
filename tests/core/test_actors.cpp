// The ambient actors, stepped tick by tick: where each drawing lands, which frame it
// shows, when a run ends, and what each actor does without music.
#include <functional>
#include <map>

#include "core/fakes.h"

namespace tumbly::testing {
namespace {

const std::uint32_t kFace = PictureColour("BMP_JUKEBOX");
constexpr Rect kWindow{0, 0, kFaceWidth, kFaceHeight};

// One expected drawing: a picture with its actor position.
struct Drawing {
    std::string name;
    int x, y;
    bool transparent;
};

std::string Numbered(const char* stem, int n) { return stem + std::to_string(n); }

// Back and forth over 0..n-1 with each end frame shown twice: the i-th frame of a run of
// runs that started at frame 0 going up.
int PingPong(int n, int i) {
    const int k = i % (2 * n);
    return k < n ? k : 2 * n - 1 - k;
}

// Runs one tick and checks that exactly the expected drawings reached the screen, in order:
// each one's rectangle, the picture's colour where the sprite is visible and the plain face
// in the strip to the right of a transparent sprite.
void TickAndExpect(Rig& rig, const std::vector<Drawing>& want, const std::string& where) {
    rig.screen.presents.clear();
    rig.jukebox.DriveTick();
    std::vector<Rect> wantRects;
    for (const Drawing& d : want) {
        auto [w, h] = PictureSize(d.name);
        const int left = d.transparent ? d.x - 10 : d.x, top = d.transparent ? d.y - 10 : d.y;
        const Rect changed = Rect{left, top, left + w + (d.transparent ? 20 : 0), top + h}.intersected(kWindow);
        if (!changed.empty()) wantRects.push_back(changed);
    }
    ASSERT_EQ(rig.screen.presents, wantRects) << where;
    for (const Drawing& d : want) {
        auto [w, h] = PictureSize(d.name);
        const int left = d.transparent ? d.x - 10 : d.x, top = d.transparent ? d.y - 10 : d.y;
        const Rect sprite = Rect{left, top, left + w, top + h}.intersected(kWindow);
        if (!sprite.empty()) {
            EXPECT_EQ(rig.at(sprite.left, sprite.top), PictureColour(d.name)) << where << ": " << d.name;
            EXPECT_EQ(rig.at(sprite.right - 1, sprite.bottom - 1), PictureColour(d.name)) << where << ": " << d.name;
        }
        const Rect strip = Rect{left + w, top, left + w + 20, top + h}.intersected(kWindow);
        if (d.transparent && !strip.empty()) {
            EXPECT_EQ(rig.at(strip.left, strip.top), kFace) << where << ": strip of " << d.name;
            EXPECT_EQ(rig.at(strip.right - 1, strip.bottom - 1), kFace) << where << ": strip of " << d.name;
        }
    }
}

// A run of an actor that crosses the window and ends by itself.
struct Crossing {
    const char* what;
    int anim;
    std::function<void(Rig&)> start;  // as the scheduler starts it
    int drawings;
    int y;
    int firstX, dx;                            // x of drawing i is firstX + dx * i
    std::function<std::string(int i)> picture;  // i counts over consecutive runs
    int endX;  // x after the last drawing (the man moves after drawing: 2 past his last)
};

Crossing NoteRun() {
    return {"note", ANIM_NOTE, [](Rig& r) { r.jukebox.nNoteX = 330; }, 102, 20, 326, -4,
            [](int i) { return Numbered("BMP_NOTE", PingPong(4, i) + 1); }, -78};
}
Crossing WhaleRun() {
    return {"whale", ANIM_WHALE,
            [](Rig& r) {
                r.jukebox.nWhaleY = 350;
                r.jukebox.nWhaleX = 330;
            },
            216, 350, 328, -2, [](int i) { return Numbered("BMP_WHALE", PingPong(12, i) + 1); }, -102};
}
Crossing WormLeftRun() {
    return {"worm left", ANIM_WORMLEFT,
            [](Rig& r) {
                r.jukebox.pictures.loadWorms(r.ui, false);
                r.jukebox.nWormX = 310;
                r.jukebox.nWormY = 365;
            },
            191, 365, 308, -2, [](int i) { return Numbered("BMP_WORM", PingPong(5, i) + 1); }, -72};
}
Crossing WormRightRun() {
    return {"worm right", ANIM_WORMRIGHT,
            [](Rig& r) {
                r.jukebox.pictures.loadWorms(r.ui, true);
                r.jukebox.nWormX = -45;
                r.jukebox.nWormY = 360;
            },
            193, 360, -43, 2, [](int i) { return Numbered("BMP_WORMBACK", PingPong(5, i) + 1); }, 341};
}
Crossing ManRun() {
    return {"dancing man", ANIM_MAN,
            [](Rig& r) {
                r.jukebox.nManY = 369;
                r.jukebox.nManX = -40;
            },
            206, 369, -40, 2, [](int i) { return Numbered("BMP_MAN", i % 16 + 1); }, 372};
}

TEST(Actors, CrossingRunsDrawEveryPositionAndFrameAndCarryTheirFramesOver) {
    // Each sequence runs in one window, so frame counters carry from run to run; the two
    // worm directions share one counter.
    const std::vector<std::vector<Crossing>> sequences = {
        {NoteRun(), NoteRun()},
        {WhaleRun(), WhaleRun()},
        {WormLeftRun(), WormRightRun(), WormLeftRun()},
        {ManRun(), ManRun()},
    };
    for (const auto& seq : sequences) {
        Rig rig;
        rig.jukebox.bMCIFlag = 1;
        int frameIndex = 0;
        for (std::size_t run = 0; run < seq.size(); ++run) {
            const Crossing& c = seq[run];
            c.start(rig);
            rig.jukebox.nAnimation = c.anim;
            for (int i = 0; i < c.drawings; ++i, ++frameIndex) {
                const std::string where = std::string(c.what) + " run " + std::to_string(run) + " drawing " +
                                          std::to_string(i);
                ASSERT_EQ(rig.jukebox.nAnimation, c.anim) << where;
                TickAndExpect(rig, {{c.picture(frameIndex), c.firstX + c.dx * i, c.y, true}}, where);
            }
            EXPECT_EQ(rig.jukebox.nAnimation, ANIM_NONE) << c.what;
            // Drawings beyond the right edge leave no trace on screen; the position tells.
            const int x = c.anim == ANIM_NOTE    ? rig.jukebox.nNoteX
                          : c.anim == ANIM_WHALE ? rig.jukebox.nWhaleX
                          : c.anim == ANIM_MAN   ? rig.jukebox.nManX
                                                 : rig.jukebox.nWormX;
            EXPECT_EQ(x, c.endX) << c.what;
            TickAndExpect(rig, {}, std::string(c.what) + " after its end");
        }
    }
}

TEST(Actors, ManFrameWrapsIndependentlyOfPosition) {
    Rig rig;
    rig.jukebox.bMCIFlag = 1;
    rig.jukebox.manFrames.frame = 13;
    rig.jukebox.nManX = 100;
    rig.jukebox.nManY = 350;
    rig.jukebox.nAnimation = ANIM_MAN;
    for (int i = 0; i < 5; ++i)
        TickAndExpect(rig, {{Numbered("BMP_MAN", (13 + i) % 16 + 1), 100 + 2 * i, 350, true}}, "man " + std::to_string(i));
    EXPECT_EQ(rig.jukebox.manFrames.frame, 2);
    EXPECT_EQ(rig.jukebox.nAnimation, ANIM_MAN);
}

TEST(Actors, CrossingActorsCarryOnWithoutMusic) {
    for (const Crossing& c : {WhaleRun(), WormLeftRun(), WormRightRun(), ManRun()}) {
        Rig rig;
        rig.jukebox.bMCIFlag = 0;
        c.start(rig);
        rig.jukebox.nAnimation = c.anim;
        for (int i = 0; i < 3; ++i)
            TickAndExpect(rig, {{c.picture(i), c.firstX + c.dx * i, c.y, true}}, c.what);
    }
}

// A spider with a visible thread: a one-pixel line in column 31 over the top 7 rows, a
// body below, and 6 white rows at the bottom.
Image ThreadedSpider(std::uint32_t body) {
    Image s(67, 43);
    for (int y = 0; y < 7; ++y) s.setPixel(31, y, Image::kBlack);
    for (int y = 7; y < 37; ++y)
        for (int x = 10; x < 57; ++x) s.setPixel(x, y, body);
    return s;
}

TEST(Actors, SpiderDescendsWithAGrowingThreadHangsAndClimbsAwayWithoutTrace) {
    Rig rig;
    const std::uint32_t body = 0xFF804020u;
    rig.jukebox.pictures.hbmpSpider = ThreadedSpider(body);
    auto& j = rig.jukebox;
    j.bMCIFlag = 0;  // the spider does not care
    j.nSpiderY = -30;
    j.nSpiderX = 100;
    j.nSpiderH = 30;
    j.nSpiderSpeed = 4;
    j.nAnimation = ANIM_SPIDERDOWN;

    auto tickAt = [&](int y, const std::string& where) {
        rig.screen.presents.clear();
        j.DriveTick();
        const Rect want = Rect{90, y - 10, 177, y + 33}.intersected(kWindow);
        EXPECT_EQ(rig.screen.presents, want.empty() ? std::vector<Rect>{} : std::vector<Rect>{want}) << where;
    };
    for (int y = -30; y <= 34; y += 4) {
        ASSERT_EQ(j.nAnimation, ANIM_SPIDERDOWN) << y;
        tickAt(y, "down at " + std::to_string(y));
    }
    EXPECT_EQ(j.nAnimation, ANIM_SPIDERWAIT);
    EXPECT_EQ(j.nSpiderY, 34);
    // The thread runs unbroken from the top edge down to the body, at column x + 21; beside
    // it only face remains of the earlier drawings.
    for (int y = 0; y <= 30; ++y) EXPECT_EQ(rig.at(121, y), Image::kBlack) << "thread row " << y;
    EXPECT_EQ(rig.at(121, 31), body);
    for (int y = 0; y < 24; ++y)
        for (int x = 90; x < 177; ++x) {
            if (x != 121) {
                ASSERT_EQ(rig.at(x, y), kFace) << x << "," << y;
            }
        }

    // Hanging: nothing is drawn however long it waits.
    for (int i = 0; i < 3; ++i) tickAt(-1000, "waiting");
    EXPECT_EQ(j.nAnimation, ANIM_SPIDERWAIT);

    j.nAnimation = ANIM_SPIDERUP;
    for (int y = 34; y >= -42; y -= 4) {
        ASSERT_EQ(j.nAnimation, ANIM_SPIDERUP) << y;
        tickAt(y, "up at " + std::to_string(y));
    }
    EXPECT_EQ(j.nAnimation, ANIM_NONE);
    EXPECT_EQ(j.nSpiderY, -42);
    // What remains is the face as the paint at rest shows it, raised arm included.
    const Rig atRest;
    for (int y = 0; y < 67; ++y)
        for (int x = 90; x < 177; ++x)
            ASSERT_EQ(rig.at(x, y), atRest.at(x, y)) << "left behind at " << x << "," << y;
}

TEST(Actors, NoteVanishesWhenTheMusicClosesAndResumesWithTheNextTune) {
    Rig rig;
    auto& j = rig.jukebox;
    j.bMCIFlag = 1;
    j.nNoteX = 330;
    j.nAnimation = ANIM_NOTE;
    for (int i = 0; i < 30; ++i) j.StepActor();
    ASSERT_EQ(j.nNoteX, 210);
    EXPECT_EQ(j.nTrimX, 85);
    EXPECT_EQ(j.nTrimY, 60);
    const FrameCounter frames = j.note;
    ASSERT_EQ(frames.frame, PingPong(4, 30));

    rig.screen.presents.clear();
    j.CloseMCI();
    EXPECT_EQ(j.nAnimation, ANIM_NOTE);
    const Rect restored{200, 10, 285, 70};
    EXPECT_EQ(rig.screen.presents, std::vector<Rect>{restored});
    for (int y = restored.top; y < restored.bottom; ++y)
        for (int x = restored.left; x < restored.right; ++x) ASSERT_EQ(rig.at(x, y), kFace) << x << "," << y;

    // Without music the note waits, invisible, where it was.
    rig.screen.presents.clear();
    for (int i = 0; i < 5; ++i) j.StepActor();
    EXPECT_TRUE(rig.screen.presents.empty());
    EXPECT_EQ(j.nNoteX, 210);
    EXPECT_EQ(j.note.frame, frames.frame);
    EXPECT_EQ(j.note.dir, frames.dir);
    EXPECT_EQ(j.nAnimation, ANIM_NOTE);

    // The next tune: on from the same place and frame to the usual end. (The record
    // changer's arm, sent up by the close, is left out of these ticks.)
    j.bArmUp = 0;
    j.bMCIFlag = 1;
    for (int i = 30; i < 102; ++i)
        TickAndExpect(rig, {{Numbered("BMP_NOTE", PingPong(4, i) + 1), 326 - 4 * i, 20, true}},
                      "resumed drawing " + std::to_string(i));
    EXPECT_EQ(j.nAnimation, ANIM_NONE);
}

TEST(Actors, CloseBeforeAnyNoteWasDrawnRestoresNothing) {
    Rig rig;
    rig.jukebox.bMCIFlag = 1;
    rig.jukebox.nAnimation = ANIM_NOTE;
    rig.jukebox.CloseMCI();
    EXPECT_TRUE(rig.screen.presents.empty());
}

TEST(Actors, FeetAndBounceWithoutMusicDrawOnceThenEndWithARepaint) {
    struct Row {
        int anim;
        std::vector<Drawing> drawn;
        Rect repainted;
        FrameCounter Jukebox::*frames;
    };
    const std::vector<Row> rows = {
        {ANIM_LEFTFOOT, {{"BMP_LEFTFOOT1", 60, 376, false}}, kResetFeet, &Jukebox::leftFootFrames},
        {ANIM_RIGHTFOOT, {{"BMP_RIGHTFOOT1", 210, 376, false}}, kResetFeet, &Jukebox::rightFootFrames},
        {ANIM_BOTHFEET,
         {{"BMP_RIGHTFOOT1", 210, 376, false}, {"BMP_LEFTFOOT1", 60, 376, false}},
         kResetFeet,
         &Jukebox::bothFeetFrames},
        {ANIM_BOUNCE, {{"BMP_BOUNCE1", 40, 260, true}}, {20, 240, 210, 430}, &Jukebox::bounceFrames},
    };
    for (const Row& r : rows) {
        Rig rig;
        rig.jukebox.nBounceX = 40;
        rig.jukebox.nBounceY = 260;
        rig.jukebox.nAnimation = r.anim;
        TickAndExpect(rig, r.drawn, "without music " + std::to_string(r.anim));
        EXPECT_EQ(rig.jukebox.nAnimation, ANIM_NONE) << r.anim;
        EXPECT_EQ(rig.screen.invalidations, std::vector<Rect>{r.repainted}) << r.anim;
        EXPECT_EQ((rig.jukebox.*r.frames).frame, 1) << r.anim << ": the frame still advances";
        TickAndExpect(rig, {}, "next tick " + std::to_string(r.anim));
        EXPECT_EQ(rig.random.draws, 0);
    }
}

TEST(Actors, FeetAndBounceTapInPlaceWithTheirOwnCounters) {
    // Runs in order in one window: {actor, ticks}. Each actor's frames continue from its
    // own previous run, untouched by the others'.
    struct Run {
        int anim;
        int ticks;
    };
    const std::vector<Run> runs = {{ANIM_LEFTFOOT, 10}, {ANIM_RIGHTFOOT, 3}, {ANIM_BOTHFEET, 9},
                                   {ANIM_LEFTFOOT, 4},  {ANIM_BOUNCE, 12},   {ANIM_BOTHFEET, 2}};
    Rig rig;
    rig.jukebox.bMCIFlag = 1;
    rig.jukebox.nBounceX = 100;
    rig.jukebox.nBounceY = 300;
    std::map<int, int> done;
    for (const Run& run : runs) {
        rig.jukebox.nAnimation = run.anim;
        for (int t = 0; t < run.ticks; ++t) {
            const int i = done[run.anim]++;
            std::vector<Drawing> want;
            switch (run.anim) {
                case ANIM_LEFTFOOT: want = {{Numbered("BMP_LEFTFOOT", PingPong(4, i) + 1), 60, 376, false}}; break;
                case ANIM_RIGHTFOOT: want = {{Numbered("BMP_RIGHTFOOT", PingPong(4, i) + 1), 210, 376, false}}; break;
                case ANIM_BOTHFEET:
                    want = {{Numbered("BMP_RIGHTFOOT", PingPong(4, i) + 1), 210, 376, false},
                            {Numbered("BMP_LEFTFOOT", PingPong(4, i) + 1), 60, 376, false}};
                    break;
                default: want = {{Numbered("BMP_BOUNCE", PingPong(5, i) + 1), 100, 300, true}}; break;
            }
            TickAndExpect(rig, want, "actor " + std::to_string(run.anim) + " tick " + std::to_string(i));
            EXPECT_EQ(rig.jukebox.nAnimation, run.anim);
        }
        rig.jukebox.nAnimation = ANIM_NONE;  // as the scheduler ends them
    }
    EXPECT_TRUE(rig.screen.invalidations.empty());
}

TEST(Actors, SpeakerPulsesOnlyWithMusic) {
    Rig rig;
    auto& j = rig.jukebox;
    j.nAnimation = ANIM_SPEAKER;
    // Without music: no drawing, no draw, still the speaker.
    TickAndExpect(rig, {}, "speaker without music");
    EXPECT_EQ(j.nAnimation, ANIM_SPEAKER);
    EXPECT_EQ(rig.random.draws, 0);

    j.bMCIFlag = 1;
    rig.random.values = {5, 2, 32767, 4};
    for (const char* name : {"BMP_SPEAKER3", "BMP_SPEAKER5", "BMP_SPEAKER7", "BMP_SPEAKER1"})
        TickAndExpect(rig, {{name, 112, 267, false}}, name);
    EXPECT_TRUE(rig.random.values.empty());
    EXPECT_EQ(j.nAnimation, ANIM_SPEAKER);
    // The picture exactly fills the rectangle that ends it.
    auto [w, h] = PictureSize("BMP_SPEAKER1");
    EXPECT_EQ(Rect({112, 267, 112 + w, 267 + h}), kResetSpeaker);
}

TEST(Actors, DispatchRunsNothingOutsideTheActorsAndForTheHangingSpider) {
    for (int anim : {0, 14, -1, 100, int{ANIM_SPIDERWAIT}}) {
        Rig rig;
        rig.jukebox.bMCIFlag = 1;
        rig.jukebox.nAnimation = anim;
        rig.jukebox.nSpiderX = 100;
        const Image before = rig.screen.fb;
        TickAndExpect(rig, {}, "nAnimation " + std::to_string(anim));
        rig.jukebox.StepActor();
        EXPECT_TRUE(rig.screen.presents.empty()) << anim;
        EXPECT_TRUE(rig.screen.fb == before) << anim;
        EXPECT_EQ(rig.jukebox.nAnimation, anim);
        EXPECT_EQ(rig.random.draws, 0);
    }
}

}  // namespace
}  // namespace tumbly::testing
