// The 4-second scheduler: which draws each tick makes, in which order, and what it
// starts or ends; then a long seeded run against the chance table.
#include <cmath>
#include <map>
#include <random>

#include "core/fakes.h"

namespace tumbly::testing {
namespace {

// Drives the scheduler tick of the actors with scripted random draws, then with a seeded
// generator, and checks what the tick started or ended. The scripted tests put a rig into a known
// state, queue the exact draws, run one tick and compare the outcome; an empty queue afterwards
// shows that the tick took them all. Expected values are therefore tied to the order of the draws
// as much as to their size. The long run instead counts outcomes over many ticks and compares them
// with the probabilities that the same thresholds give.
constexpr int Id(Actor a) {
    return static_cast<int>(a);
}

// Everything a scheduler tick may change, by name.
std::map<std::string, int> ActorState(const Actors& a) {
    // One place stands for a whole group of actors: the row for the worm going right expects its
    // new position under worm.x and worm.y, which are read here through WormLeft.
    const Place spider = a.placeOf(Actor::SpiderDown), note = a.placeOf(Actor::Note), whale = a.placeOf(Actor::Whale),
                worm = a.placeOf(Actor::WormLeft), man = a.placeOf(Actor::Man), bounce = a.placeOf(Actor::Bounce);
    return {{"actor", static_cast<int>(a.current())},
            {"spider.x", spider.x},
            {"spider.y", spider.y},
            {"spider.depth", a.spiderDepth()},
            {"spider.speed", a.spiderSpeed()},
            {"note.x", note.x},
            {"note.y", note.y},
            {"note.frame", a.framesOf(Actor::Note).frame},
            {"note.dir", a.framesOf(Actor::Note).dir},
            {"whale.x", whale.x},
            {"whale.y", whale.y},
            {"worm.x", worm.x},
            {"worm.y", worm.y},
            {"man.x", man.x},
            {"man.y", man.y},
            {"bounce.x", bounce.x},
            {"bounce.y", bounce.y}};
}

// Distinct leftovers from earlier runs, so that a value a tick does not set stays visible.
void Scatter(Rig& rig) {
    // The order matters: each start makes its actor the current one, so None comes last to leave
    // the jukebox idle, or the tick under test would start nothing. The second start of the note
    // moves it to x -79 after the steps have changed its frame, so that the 330 a fresh note gets
    // stands out. The lists are cleared at the end so that they hold only what happens after the
    // set-up.
    Actors& a = rig.jukebox.actors();
    a.start(Actor::Note, {0, 20});
    for (int i = 0; i < 5; ++i) a.step(true, false);  // the note's frames at 2, going down
    a.start(Actor::Note, {-79, 20});
    a.startSpider({101, 102}, 103, 104);
    a.start(Actor::Whale, {106, 107});
    a.start(Actor::WormLeft, {108, 109});
    a.start(Actor::Man, {110, 111});
    a.start(Actor::Bounce, {112, 113});
    a.start(Actor::None);
    rig.ui.picturesLoaded.clear();
    rig.screen.presents.clear();
}

// Gives the names in load order, "BMP_WORM1" to "BMP_WORM5" for the stem "BMP_WORM". The tests
// compare whole vectors, so a different loading order fails as well.
std::vector<std::string> Worms(const char* stem) {
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) names.push_back(stem + std::to_string(i));
    return names;
}

TEST(Scheduler, NineWayChoiceStartsEachActorWithItsStartValues) {
    struct Row {
        const char* what;
        std::deque<int> draws;  // after r1 = 25, r2 = 15, r7 = 14, r8 = 3
        // Only the values the tick should change. The others are expected to keep what Scatter
        // left there.
        std::map<std::string, int> set;
        // Left empty, it demands that the start loads no picture at all.
        std::vector<std::string> loaded = {};
    };
    // The first draw picks the actor modulo 9, the others its start values, with numbers on both
    // sides of each wrap. Spider: 149 gives depth 25 + 149 = 174, while 150 wraps to 0 and gives
    // 25. Worm: 15 gives y 360 + 15 = 375, and 16 wraps to 360. Bounce: 74 gives y 260 + 74 = 334,
    // and 75 wraps to 260. For both feet the expression is 32767 - 7 - 3 = 32757, a large draw
    // that leaves 6 modulo 9.
    const std::vector<Row> rows = {
        {"spider, right, 50 goes right",
         {0, 50, 149},
         {{"actor", Id(Actor::SpiderDown)},
          {"spider.y", -30},
          {"spider.x", 250},
          {"spider.depth", 174},
          {"spider.speed", 5}}},
        {"spider, left",
         {9, 151, 150},
         {{"actor", Id(Actor::SpiderDown)},
          {"spider.y", -30},
          {"spider.x", 10},
          {"spider.depth", 25},
          {"spider.speed", 5}}},
        {"spider, anywhere, fastest",
         {1, 499, 2},
         {{"actor", Id(Actor::SpiderDown)},
          {"spider.y", -30},
          {"spider.x", 249},
          {"spider.depth", 30},
          {"spider.speed", 4}}},
        {"spider, anywhere, slowest",
         {10, 250, 3},
         {{"actor", Id(Actor::SpiderDown)},
          {"spider.y", -30},
          {"spider.x", 0},
          {"spider.depth", 30},
          {"spider.speed", 2}}},
        {"note keeps its height, frame and direction", {2}, {{"actor", Id(Actor::Note)}, {"note.x", 330}}},
        {"worm left, 50 goes left",
         {3, 50, 15},
         {{"actor", Id(Actor::WormLeft)}, {"worm.x", 310}, {"worm.y", 375}},
         Worms("BMP_WORM")},
        {"worm right",
         {12, 51, 16},
         {{"actor", Id(Actor::WormRight)}, {"worm.x", -45}, {"worm.y", 360}},
         Worms("BMP_WORMBACK")},
        {"left foot", {4}, {{"actor", Id(Actor::LeftFoot)}}},
        {"right foot", {14}, {{"actor", Id(Actor::RightFoot)}}},
        {"both feet", {32767 - 32767 % 9 - 3}, {{"actor", Id(Actor::BothFeet)}}},
        {"dancing man", {7, 19}, {{"actor", Id(Actor::Man)}, {"man.y", 369}, {"man.x", -40}}},
        {"bouncing notes, height drawn first",
         {8, 10, 20},
         {{"actor", Id(Actor::Bounce)}, {"bounce.y", 270}, {"bounce.x", 20}}},
        {"bouncing notes, far corner",
         {17, 74, 184},
         {{"actor", Id(Actor::Bounce)}, {"bounce.y", 334}, {"bounce.x", 184}}},
        {"bouncing notes, near corner",
         {26, 75, 185},
         {{"actor", Id(Actor::Bounce)}, {"bounce.y", 260}, {"bounce.x", 0}}},
    };
    for (const Row& r : rows) {
        Rig rig;
        auto& j = rig.jukebox.actors();
        Scatter(rig);
        // Taken after Scatter and before the tick, then overlaid with the row's values, so the
        // comparison also catches a tick that touches a field the row does not name.
        auto want = ActorState(j);
        for (const auto& [name, value] : r.set) want[name] = value;
        // Each value sits right at a threshold: 25 just misses the speaker (below 25), 15 just
        // misses the feet (below 15), 14 just passes the rare step (below 15) and 3 just misses
        // the whale (below 3). The tick so reaches the nine-way choice by the narrowest margin.
        rig.random.values = {125, 215, 314, 2003};  // r1 25, r2 15, r7 14, r8 3: one modulo each
        rig.random.values.insert(rig.random.values.end(), r.draws.begin(), r.draws.end());
        const auto loadedBefore = rig.ui.picturesLoaded.size();
        j.schedulerTick(true);
        EXPECT_EQ(ActorState(j), want) << r.what;
        EXPECT_TRUE(rig.random.values.empty()) << r.what << ": draws left over";
        EXPECT_TRUE(rig.screen.invalidations.empty()) << r.what;
        EXPECT_EQ(std::vector<std::string>(rig.ui.picturesLoaded.begin() + static_cast<long>(loadedBefore),
                                           rig.ui.picturesLoaded.end()),
                  r.loaded)
            << r.what;
    }
}

// Checks the upper side of the whale's threshold: 0, 2 and 1002, which is 2 modulo 1000, all start
// it, while the nine-way test uses 3 to get past it. Four draws are the whole tick here, because
// the whale's start position is fixed and needs none.
TEST(Scheduler, WhaleStartsOnThreeInAThousandOfTheRareTicks) {
    for (int r8 : {0, 2, 1002}) {
        Rig rig;
        auto& j = rig.jukebox.actors();
        Scatter(rig);
        auto want = ActorState(j);
        want["actor"] = static_cast<int>(Actor::Whale);
        want["whale.y"] = 350;
        want["whale.x"] = 330;
        rig.random.values = {25, 15, 14, r8};
        j.schedulerTick(true);
        EXPECT_EQ(ActorState(j), want) << r8;
        EXPECT_TRUE(rig.random.values.empty()) << r8;
    }
}

TEST(Scheduler, OneTickDrawsInOrderAndStartsOrEndsWhatItShould) {
    // The area follows from the place: 40 - 20 = 20 and 260 - 20 = 240 for one corner, 40 + 170 =
    // 210 and 260 + 170 = 430 for the other.
    const Rect bounce{20, 240, 210, 430};  // the bouncing notes at 40, 260
    struct Row {
        const char* what;
        Actor actor;
        bool music;
        std::deque<int> draws;  // exactly the draws of the tick
        Actor after;
        std::vector<Rect> repainted;
    };
    // An idle tick stops drawing once something starts: 24 alone gives the speaker, and 25, 14, 0
    // gives the left foot, the last draw choosing among the feet modulo 3 (32765 leaves 2, both
    // feet). With an actor running, the first two draws are still made but start nothing, even at
    // 0. The third then ends the speaker or the feet below 5 modulo 100 and the bounce below 8.
    // The hanging spider takes only two draws and climbs whatever they are.
    const std::vector<Row> rows = {
        {"idle: speaker", Actor::None, true, {24}, Actor::Speaker, {}},
        {"idle without music: speaker", Actor::None, false, {124}, Actor::Speaker, {}},
        {"idle: left foot", Actor::None, true, {25, 14, 0}, Actor::LeftFoot, {}},
        {"idle: right foot", Actor::None, false, {25, 114, 4}, Actor::RightFoot, {}},
        {"idle: both feet", Actor::None, true, {25, 0, 32765}, Actor::BothFeet, {}},
        {"idle without music: r1, r2, r7 and nothing", Actor::None, false, {25, 15, 0}, Actor::None, {}},
        {"idle with music, r7 misses", Actor::None, true, {99, 99, 15}, Actor::None, {}},
        {"speaker carries on", Actor::Speaker, true, {0, 0, 5}, Actor::Speaker, {}},
        {"speaker ends", Actor::Speaker, true, {0, 0, 104}, Actor::None, {kResetSpeaker}},
        {"speaker ends without music too", Actor::Speaker, false, {0, 0, 0}, Actor::None, {kResetSpeaker}},
        {"left foot carries on", Actor::LeftFoot, true, {0, 0, 5}, Actor::LeftFoot, {}},
        {"left foot ends", Actor::LeftFoot, true, {0, 0, 4}, Actor::None, {kResetFeet}},
        {"right foot ends", Actor::RightFoot, true, {0, 0, 0}, Actor::None, {kResetFeet}},
        {"both feet carry on", Actor::BothFeet, true, {0, 0, 99}, Actor::BothFeet, {}},
        {"both feet end", Actor::BothFeet, true, {0, 0, 204}, Actor::None, {kResetFeet}},
        {"bounce carries on", Actor::Bounce, true, {0, 0, 8}, Actor::Bounce, {}},
        {"bounce ends", Actor::Bounce, true, {0, 0, 7}, Actor::None, {bounce}},
        {"hanging spider climbs", Actor::SpiderWait, true, {0, 0}, Actor::SpiderUp, {}},
        {"hanging spider climbs without music", Actor::SpiderWait, false, {99, 99}, Actor::SpiderUp, {}},
        {"spider down runs on", Actor::SpiderDown, true, {0, 0, 0}, Actor::SpiderDown, {}},
        {"spider up runs on", Actor::SpiderUp, true, {0, 0, 0}, Actor::SpiderUp, {}},
        {"note runs on", Actor::Note, true, {0, 0, 0}, Actor::Note, {}},
        {"note waiting without music", Actor::Note, false, {0, 0, 0}, Actor::Note, {}},
        {"whale runs on", Actor::Whale, true, {0, 0, 0}, Actor::Whale, {}},
        {"worm runs on", Actor::WormLeft, true, {0, 0, 0}, Actor::WormLeft, {}},
        {"worm runs on", Actor::WormRight, true, {0, 0, 0}, Actor::WormRight, {}},
        {"man runs on", Actor::Man, true, {0, 0, 0}, Actor::Man, {}},
    };
    for (const Row& r : rows) {
        Rig rig;
        auto& j = rig.jukebox.actors();
        // Sets the place of the bouncing notes before the row's actor takes over. Starting Bounce
        // again without a place keeps 40, 260, which the expected repaint area relies on.
        j.start(Actor::Bounce, {40, 260});
        j.start(r.actor);
        rig.random.values = r.draws;
        j.schedulerTick(r.music);
        EXPECT_EQ(j.current(), r.after) << r.what;
        EXPECT_TRUE(rig.random.values.empty()) << r.what << ": draws left over";
        EXPECT_EQ(rig.screen.invalidations, r.repainted) << r.what;
        EXPECT_TRUE(rig.screen.presents.empty()) << r.what << ": the scheduler draws nothing itself";
    }
}

// Runs several worm starts on one rig, with the same direction twice in a row (0, then 50) as well
// as changes of direction. Pictures kept from an earlier start would show up as an empty or wrong
// load list.
TEST(Scheduler, EveryWormStartReloadsItsPictures) {
    Rig rig;
    auto& j = rig.jukebox.actors();
    struct Start {
        int side;  // the direction draw
        const char* stem;
    };
    for (const Start& s : {Start{0, "BMP_WORM"}, Start{50, "BMP_WORM"}, Start{99, "BMP_WORMBACK"},
                           Start{51, "BMP_WORMBACK"}, Start{7, "BMP_WORM"}}) {
        // The worm of the round before is still running, and a running actor keeps the tick from
        // starting another.
        j.start(Actor::None);
        rig.ui.picturesLoaded.clear();
        // The first four draws lead to the nine-way choice, the second 3 picks the worm, then come
        // its direction and its height.
        rig.random.values = {25, 15, 14, 3, 3, s.side, 0};
        j.schedulerTick(true);
        EXPECT_EQ(rig.ui.picturesLoaded, Worms(s.stem)) << s.side;
        // The names show only what was requested; the pixels show that each picture ended up in
        // its own frame, for example number 1 in frame 0.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(rig.jukebox.pictures().wormFrames[static_cast<std::size_t>(i)].pixel(0, 0),
                      PictureColour(s.stem + std::to_string(i + 1)))
                << s.side;
        EXPECT_TRUE(rig.random.values.empty());
    }
}

// The C library's generator stand-in: 0 to 32767, seeded for a repeatable run.
class SeededRandom : public Random {
public:
    explicit SeededRandom(unsigned seed) : gen_(seed) {}
    // The generator yields 32-bit values and 32768 divides 2^32 exactly, so each result from 0 to
    // 32767 is equally likely.
    int next() override {
        ++draws;
        return static_cast<int>(gen_() % 32768u);
    }
    // Never reset, so a caller takes the difference around a tick to learn how many draws it made.
    long draws = 0;

private:
    std::mt19937 gen_;
};

// Counts what 200000 separate idle ticks with music start, and compares each count with the chance
// worked out from the thresholds. The fixed seed makes the counts the same on each run, so the
// result does not vary by luck. A change in the number or order of draws shifts the whole sequence
// and gives other counts, which should still lie within the tolerance.
TEST(Scheduler, LongRunMatchesTheChanceTable) {
    FakeScreen screen;
    FakeDevice device;
    FakeSound sound;
    FakeUi ui;
    SeededRandom random(20240607u);
    Jukebox jukebox({screen, device, sound, ui, random}, "/opt/juke/", "/nonexistent/current.ply");
    jukebox.create();
    Actors& j = jukebox.actors();

    // Outcomes told apart by what started and by how many draws the tick made: the feet
    // of step 2 take 3 draws, those of the nine-way choice at least 5.
    std::map<std::string, long> seen;
    const long ticks = 200000;
    for (long t = 0; t < ticks; ++t) {
        // Makes each tick an independent trial from idle. Otherwise a started actor would run on
        // and block later starts, and the chances below would not apply.
        j.start(Actor::None);
        const long before = random.draws;
        // With music, because without it the rare step starts neither the whale nor any of the
        // nine choices.
        j.schedulerTick(true);
        const long draws = random.draws - before;
        std::string outcome;
        switch (j.current()) {
            case Actor::None:
                outcome = "nothing";
                break;
            case Actor::Speaker:
                outcome = "speaker";
                break;
            case Actor::Whale:
                outcome = "whale";
                break;
            case Actor::SpiderDown:
                // The speed tells the two spider starts apart: choice 0 sets it to 5, choice 1
                // draws it from 2 to 4.
                outcome = j.spiderSpeed() == 5 ? "choice 0" : "choice 1";
                break;
            case Actor::Note:
                outcome = "choice 2";
                break;
            case Actor::WormLeft:
            case Actor::WormRight:
                outcome = "choice 3";
                break;
            case Actor::Man:
                outcome = "choice 7";
                break;
            case Actor::Bounce:
                outcome = "choice 8";
                break;
            default:
                // The label carries the enum's number, so the 9, 10 and 11 in the table below
                // depend on the order of Actor. An unexpected actor also lands here and gets a
                // label the table does not have.
                outcome = (draws == 3 ? "step 2 feet " : "choice feet ") + std::to_string(Id(j.current()));
                break;
        }
        ++seen[outcome];
    }

    // The speaker missed (0.75), the feet missed (0.85) and the rare step passed (0.15) make
    // 0.095625.
    const double rare = 0.75 * 0.85 * 0.15;  // step 7 passes
    // What the whale leaves, 0.997 of the rare ticks, is shared equally by nine choices, about
    // 0.0106 each or some 2119 of the 200000 ticks.
    const double choice = rare * 0.997 / 9;
    const std::map<std::string, double> chance = {
        {"speaker", 0.25},
        {"step 2 feet 9", 0.75 * 0.15 / 3},
        {"step 2 feet 10", 0.75 * 0.15 / 3},
        {"step 2 feet 11", 0.75 * 0.15 / 3},
        {"whale", rare * 0.003},
        {"choice 0", choice},
        {"choice 1", choice},
        {"choice 2", choice},
        {"choice 3", choice},
        {"choice feet 9", choice},
        {"choice feet 10", choice},
        {"choice feet 11", choice},
        {"choice 7", choice},
        {"choice 8", choice},
        {"nothing", 0.75 * 0.85 * 0.85},
    };
    // The table's own figures, to the stated decimals.
    EXPECT_NEAR(rare * 100, 9.5625, 1e-9);
    EXPECT_NEAR(choice * 100, 1.0593, 5e-5);
    EXPECT_NEAR(rare * 0.003 * 100, 0.0287, 5e-5);
    EXPECT_NEAR(chance.at("nothing") * 100, 54.1875, 1e-9);
    // The outcomes must cover each case exactly once: 0.25 for the speaker, 0.1125 for the feet,
    // 0.095625 for the rare step and 0.541875 for nothing add up to 1.
    double total = 0;
    for (const auto& [name, p] : chance) total += p;
    EXPECT_NEAR(total, 1.0, 1e-12);

    for (const auto& [name, p] : chance) {
        const double expected = p * ticks;
        // The standard deviation of a binomial count. For the whale, the rarest outcome, about
        // 57.4 are expected with a sigma near 7.6, so five sigmas allow roughly 20 to 95 and a
        // whale that never came would fail. The margin also absorbs the slight unevenness of the
        // modulo: 8200 of the 32768 values start the speaker, about 49 more than expected in
        // 200000 ticks, against a tolerance near 968.
        const double sigma = std::sqrt(ticks * p * (1 - p));
        EXPECT_NEAR(static_cast<double>(seen[name]), expected, 5 * sigma) << name;
    }
    // Looking up seen[name] in the loop above has added a zero entry for any table outcome that
    // never occurred, so the sizes differ only if there is a label outside the table. This check
    // must stay after that loop.
    EXPECT_EQ(seen.size(), chance.size()) << "an outcome outside the table";
}

}  // namespace
}  // namespace tumbly::testing
