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

std::string Numbered(const char* stem, int n) {
    return stem + std::to_string(n);
}

// Back and forth over 0..n-1 with each end frame shown twice: the i-th frame of a run of
// runs that started at frame 0 going up.
int PingPong(int n, int i) {
    const int k = i % (2 * n);
    return k < n ? k : 2 * n - 1 - k;
}

// The actors alone, stepped with or without music as the jukebox's tick steps them:
// without music the deck is at rest.
struct ActorRig : Rig {
    bool music = false;
    void step() { jukebox.actors().step(music, !music); }
};

// Runs one tick and checks that exactly the expected drawings reached the screen, in order:
// each one's rectangle, the picture's colour where the sprite is visible and the plain face
// in the strip to the right of a transparent sprite.
void TickAndExpect(ActorRig& rig, const std::vector<Drawing>& want, const std::string& where) {
    rig.screen.presents.clear();
    rig.step();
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
    Actor actor;
    std::function<void(Rig&)> start;  // as the scheduler starts it
    int drawings;
    int y;
    int firstX, dx;                             // x of drawing i is firstX + dx * i
    std::function<std::string(int i)> picture;  // i counts over consecutive runs
    int endX;  // x after the last drawing (the man moves after drawing: 2 past his last)
};

Crossing NoteRun() {
    return {"note", Actor::Note, [](Rig& r) { r.jukebox.actors().start(Actor::Note, {330, 20}); }, 102, 20,
            326,    -4,          [](int i) { return Numbered("BMP_NOTE", PingPong(4, i) + 1); },   -78};
}
Crossing WhaleRun() {
    return {"whale", Actor::Whale, [](Rig& r) { r.jukebox.actors().start(Actor::Whale, {330, 350}); }, 216, 350,
            328,     -2,           [](int i) { return Numbered("BMP_WHALE", PingPong(12, i) + 1); },   -102};
}
Crossing WormLeftRun() {
    return {"worm left",
            Actor::WormLeft,
            [](Rig& r) {
                r.jukebox.actors().start(Actor::WormLeft, {310, 365});
            },
            191,
            365,
            308,
            -2,
            [](int i) { return Numbered("BMP_WORM", PingPong(5, i) + 1); },
            -72};
}
Crossing WormRightRun() {
    return {"worm right",
            Actor::WormRight,
            [](Rig& r) {
                r.jukebox.actors().start(Actor::WormRight, {-45, 360});
            },
            193,
            360,
            -43,
            2,
            [](int i) { return Numbered("BMP_WORMBACK", PingPong(5, i) + 1); },
            341};
}
Crossing ManRun() {
    return {"dancing man",
            Actor::Man,
            [](Rig& r) {
                r.jukebox.actors().start(Actor::Man, {-40, 369});
            },
            206,
            369,
            -40,
            2,
            [](int i) { return Numbered("BMP_MAN", i % 16 + 1); },
            372};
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
        ActorRig rig;
        rig.music = true;
        int frameIndex = 0;
        for (std::size_t run = 0; run < seq.size(); ++run) {
            const Crossing& c = seq[run];
            c.start(rig);
            for (int i = 0; i < c.drawings; ++i, ++frameIndex) {
                const std::string where =
                    std::string(c.what) + " run " + std::to_string(run) + " drawing " + std::to_string(i);
                ASSERT_EQ(rig.jukebox.actors().current(), c.actor) << where;
                TickAndExpect(rig, {{c.picture(frameIndex), c.firstX + c.dx * i, c.y, true}}, where);
            }
            EXPECT_EQ(rig.jukebox.actors().current(), Actor::None) << c.what;
            // Drawings beyond the right edge leave no trace on screen; the position tells.
            EXPECT_EQ(rig.jukebox.actors().placeOf(c.actor).x, c.endX) << c.what;
            TickAndExpect(rig, {}, std::string(c.what) + " after its end");
        }
    }
}

TEST(Actors, ManFrameWrapsIndependentlyOfPosition) {
    ActorRig rig;
    rig.music = true;
    auto& actors = rig.jukebox.actors();
    actors.start(Actor::Man, {-40, 350});
    for (int i = 0; i < 13; ++i) rig.step();  // an earlier run left the frame at 13
    ASSERT_EQ(actors.framesOf(Actor::Man).frame, 13);
    actors.start(Actor::Man, {100, 350});
    for (int i = 0; i < 5; ++i)
        TickAndExpect(rig, {{Numbered("BMP_MAN", (13 + i) % 16 + 1), 100 + 2 * i, 350, true}},
                      "man " + std::to_string(i));
    EXPECT_EQ(actors.framesOf(Actor::Man).frame, 2);
    EXPECT_EQ(actors.current(), Actor::Man);
}

TEST(Actors, CrossingActorsCarryOnWithoutMusic) {
    for (const Crossing& c : {WhaleRun(), WormLeftRun(), WormRightRun(), ManRun()}) {
        ActorRig rig;
        rig.music = false;
        c.start(rig);
        for (int i = 0; i < 3; ++i) TickAndExpect(rig, {{c.picture(i), c.firstX + c.dx * i, c.y, true}}, c.what);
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
    ActorRig rig;
    const std::uint32_t body = 0xFF804020u;
    rig.jukebox.pictures().spider = ThreadedSpider(body);
    auto& j = rig.jukebox.actors();
    rig.music = false;  // the spider does not care
    j.startSpider({100, -30}, 30, 4);

    auto tickAt = [&](int y, const std::string& where) {
        rig.screen.presents.clear();
        rig.step();
        const Rect want = Rect{90, y - 10, 177, y + 33}.intersected(kWindow);
        EXPECT_EQ(rig.screen.presents, want.empty() ? std::vector<Rect>{} : std::vector<Rect>{want}) << where;
    };
    for (int y = -30; y <= 34; y += 4) {
        ASSERT_EQ(j.current(), Actor::SpiderDown) << y;
        tickAt(y, "down at " + std::to_string(y));
    }
    EXPECT_EQ(j.current(), Actor::SpiderWait);
    EXPECT_EQ(j.placeOf(Actor::SpiderWait).y, 34);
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
    EXPECT_EQ(j.current(), Actor::SpiderWait);

    rig.random.values = {99, 99};
    j.schedulerTick(false);  // the scheduler sends it back up
    for (int y = 34; y >= -42; y -= 4) {
        ASSERT_EQ(j.current(), Actor::SpiderUp) << y;
        tickAt(y, "up at " + std::to_string(y));
    }
    EXPECT_EQ(j.current(), Actor::None);
    EXPECT_EQ(j.placeOf(Actor::SpiderUp).y, -42);
    // What remains is the face as the paint at rest shows it, raised arm included.
    const Rig atRest;
    for (int y = 0; y < 67; ++y)
        for (int x = 90; x < 177; ++x) ASSERT_EQ(rig.at(x, y), atRest.at(x, y)) << "left behind at " << x << "," << y;
}

TEST(Actors, NoteVanishesWhenTheMusicClosesAndResumesWithTheNextTune) {
    ActorRig rig;
    rig.random.values = {0};
    rig.coin();
    rig.ticks(24);
    ASSERT_TRUE(rig.jukebox.music().musicOpen());
    auto& j = rig.jukebox.actors();
    rig.music = true;
    j.start(Actor::Note, {330, 20});
    for (int i = 0; i < 30; ++i) rig.step();
    ASSERT_EQ(j.placeOf(Actor::Note).x, 210);
    EXPECT_EQ(rig.jukebox.blitter().keptWidth(), 85);
    EXPECT_EQ(rig.jukebox.blitter().keptHeight(), 60);
    const FrameCounter frames = j.framesOf(Actor::Note);
    ASSERT_EQ(frames.frame, PingPong(4, 30));

    rig.screen.presents.clear();
    rig.jukebox.music().close();
    rig.music = false;
    EXPECT_EQ(j.current(), Actor::Note);
    const Rect restored{200, 10, 285, 70};
    EXPECT_EQ(rig.screen.presents, std::vector<Rect>{restored});
    for (int y = restored.top; y < restored.bottom; ++y)
        for (int x = restored.left; x < restored.right; ++x) ASSERT_EQ(rig.at(x, y), kFace) << x << "," << y;

    // Without music the note waits, invisible, where it was.
    rig.screen.presents.clear();
    for (int i = 0; i < 5; ++i) rig.step();
    EXPECT_TRUE(rig.screen.presents.empty());
    EXPECT_EQ(j.placeOf(Actor::Note).x, 210);
    EXPECT_EQ(j.framesOf(Actor::Note).frame, frames.frame);
    EXPECT_EQ(j.framesOf(Actor::Note).dir, frames.dir);
    EXPECT_EQ(j.current(), Actor::Note);

    // The next tune: on from the same place and frame to the usual end. (The record
    // changer's arm, sent up by the close, is left out of these steps.)
    rig.music = true;
    for (int i = 30; i < 102; ++i)
        TickAndExpect(rig, {{Numbered("BMP_NOTE", PingPong(4, i) + 1), 326 - 4 * i, 20, true}},
                      "resumed drawing " + std::to_string(i));
    EXPECT_EQ(j.current(), Actor::None);
}

TEST(Actors, CloseBeforeAnyNoteWasDrawnRestoresNothing) {
    Rig rig;
    rig.random.values = {0};
    rig.coin();
    rig.ticks(24);
    ASSERT_TRUE(rig.jukebox.music().musicOpen());
    rig.jukebox.actors().start(Actor::Note);
    rig.screen.presents.clear();
    rig.jukebox.music().close();
    EXPECT_TRUE(rig.screen.presents.empty());
}

TEST(Actors, FeetAndBounceWithoutMusicDrawOnceThenEndWithARepaint) {
    struct Row {
        Actor actor;
        std::vector<Drawing> drawn;
        Rect repainted;
    };
    const std::vector<Row> rows = {
        {Actor::LeftFoot, {{"BMP_LEFTFOOT1", 60, 376, false}}, kResetFeet},
        {Actor::RightFoot, {{"BMP_RIGHTFOOT1", 210, 376, false}}, kResetFeet},
        {Actor::BothFeet, {{"BMP_RIGHTFOOT1", 210, 376, false}, {"BMP_LEFTFOOT1", 60, 376, false}}, kResetFeet},
        {Actor::Bounce, {{"BMP_BOUNCE1", 40, 260, true}}, {20, 240, 210, 430}},
    };
    for (const Row& r : rows) {
        ActorRig rig;
        auto& actors = rig.jukebox.actors();
        actors.start(Actor::Bounce, {40, 260});
        actors.start(r.actor);
        const int anim = static_cast<int>(r.actor);
        TickAndExpect(rig, r.drawn, "without music " + std::to_string(anim));
        EXPECT_EQ(actors.current(), Actor::None) << anim;
        EXPECT_EQ(rig.screen.invalidations, std::vector<Rect>{r.repainted}) << anim;
        EXPECT_EQ(actors.framesOf(r.actor).frame, 1) << anim << ": the frame still advances";
        TickAndExpect(rig, {}, "next tick " + std::to_string(anim));
        EXPECT_EQ(rig.random.draws, 0);
    }
}

TEST(Actors, FeetAndBounceTapInPlaceWithTheirOwnCounters) {
    // Runs in order in one window: {actor, ticks}. Each actor's frames continue from its
    // own previous run, untouched by the others'.
    struct Run {
        Actor actor;
        int ticks;
    };
    const std::vector<Run> runs = {{Actor::LeftFoot, 10}, {Actor::RightFoot, 3}, {Actor::BothFeet, 9},
                                   {Actor::LeftFoot, 4},  {Actor::Bounce, 12},   {Actor::BothFeet, 2}};
    ActorRig rig;
    rig.music = true;
    auto& actors = rig.jukebox.actors();
    actors.start(Actor::Bounce, {100, 300});
    std::map<Actor, int> done;
    for (const Run& run : runs) {
        actors.start(run.actor);
        for (int t = 0; t < run.ticks; ++t) {
            const int i = done[run.actor]++;
            std::vector<Drawing> want;
            switch (run.actor) {
                case Actor::LeftFoot:
                    want = {{Numbered("BMP_LEFTFOOT", PingPong(4, i) + 1), 60, 376, false}};
                    break;
                case Actor::RightFoot:
                    want = {{Numbered("BMP_RIGHTFOOT", PingPong(4, i) + 1), 210, 376, false}};
                    break;
                case Actor::BothFeet:
                    want = {{Numbered("BMP_RIGHTFOOT", PingPong(4, i) + 1), 210, 376, false},
                            {Numbered("BMP_LEFTFOOT", PingPong(4, i) + 1), 60, 376, false}};
                    break;
                default:
                    want = {{Numbered("BMP_BOUNCE", PingPong(5, i) + 1), 100, 300, true}};
                    break;
            }
            TickAndExpect(rig, want,
                          "actor " + std::to_string(static_cast<int>(run.actor)) + " tick " + std::to_string(i));
            EXPECT_EQ(actors.current(), run.actor);
        }
        actors.start(Actor::None);  // as the scheduler ends them
    }
    EXPECT_TRUE(rig.screen.invalidations.empty());
}

TEST(Actors, SpeakerPulsesOnlyWithMusic) {
    ActorRig rig;
    auto& j = rig.jukebox.actors();
    j.start(Actor::Speaker);
    // Without music: no drawing, no draw, still the speaker.
    TickAndExpect(rig, {}, "speaker without music");
    EXPECT_EQ(j.current(), Actor::Speaker);
    EXPECT_EQ(rig.random.draws, 0);

    rig.music = true;
    rig.random.values = {5, 2, 32767, 4};
    for (const char* name : {"BMP_SPEAKER3", "BMP_SPEAKER5", "BMP_SPEAKER7", "BMP_SPEAKER1"})
        TickAndExpect(rig, {{name, 112, 267, false}}, name);
    EXPECT_TRUE(rig.random.values.empty());
    EXPECT_EQ(j.current(), Actor::Speaker);
    // The picture exactly fills the rectangle that ends it.
    auto [w, h] = PictureSize("BMP_SPEAKER1");
    EXPECT_EQ(Rect({112, 267, 112 + w, 267 + h}), kResetSpeaker);
}

TEST(Actors, DispatchRunsNothingOutsideTheActorsAndForTheHangingSpider) {
    for (int anim : {0, 14, -1, 100, static_cast<int>(Actor::SpiderWait)}) {
        ActorRig rig;
        rig.music = true;
        auto& actors = rig.jukebox.actors();
        actors.start(Actor::SpiderWait, {100, 0});
        actors.start(static_cast<Actor>(anim));
        const Image before = rig.screen.fb;
        TickAndExpect(rig, {}, "actor " + std::to_string(anim));
        rig.jukebox.tick();
        EXPECT_TRUE(rig.screen.presents.empty()) << anim;
        EXPECT_TRUE(rig.screen.fb == before) << anim;
        EXPECT_EQ(actors.current(), static_cast<Actor>(anim));
        EXPECT_EQ(rig.random.draws, 0);
    }
}

}  // namespace
}  // namespace tumbly::testing
