// The 4-second scheduler: which draws each tick makes, in which order, and what it
// starts or ends; then a long seeded run against the chance table.
#include <cmath>
#include <map>
#include <random>

#include "core/fakes.h"

namespace tumbly::testing {
namespace {

// Every global a scheduler tick may write, by name.
std::map<std::string, int> ActorGlobals(const Jukebox& j) {
    return {{"nAnimation", j.nAnimation}, {"nSpiderX", j.nSpiderX},   {"nSpiderY", j.nSpiderY},
            {"nSpiderH", j.nSpiderH},     {"nSpiderSpeed", j.nSpiderSpeed},
            {"nNoteX", j.nNoteX},         {"nNoteY", j.nNoteY},       {"nNoteFrame", j.note.frame},
            {"nNoteDirection", j.note.dir}, {"nWhaleX", j.nWhaleX},   {"nWhaleY", j.nWhaleY},
            {"nWormX", j.nWormX},         {"nWormY", j.nWormY},       {"nManX", j.nManX},
            {"nManY", j.nManY},           {"nBounceX", j.nBounceX},   {"nBounceY", j.nBounceY}};
}

// Distinct leftovers from earlier runs, so that a value a tick does not set stays visible.
void Scatter(Jukebox& j) {
    j.nSpiderX = 101, j.nSpiderY = 102, j.nSpiderH = 103, j.nSpiderSpeed = 104;
    j.nNoteX = -79, j.nNoteY = 20, j.note = {2, -1};
    j.nWhaleX = 106, j.nWhaleY = 107, j.nWormX = 108, j.nWormY = 109;
    j.nManX = 110, j.nManY = 111, j.nBounceX = 112, j.nBounceY = 113;
}

std::vector<std::string> Worms(const char* stem) {
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) names.push_back(stem + std::to_string(i));
    return names;
}

TEST(Scheduler, NineWayChoiceStartsEachActorWithItsStartValues) {
    struct Row {
        const char* what;
        std::deque<int> draws;  // after r1 = 25, r2 = 15, r7 = 14, r8 = 3
        std::map<std::string, int> set;
        std::vector<std::string> loaded = {};
    };
    const std::vector<Row> rows = {
        {"spider, right, 50 goes right", {0, 50, 149},
         {{"nAnimation", ANIM_SPIDERDOWN}, {"nSpiderY", -30}, {"nSpiderX", 250}, {"nSpiderH", 174}, {"nSpiderSpeed", 5}}},
        {"spider, left", {9, 151, 150},
         {{"nAnimation", ANIM_SPIDERDOWN}, {"nSpiderY", -30}, {"nSpiderX", 10}, {"nSpiderH", 25}, {"nSpiderSpeed", 5}}},
        {"spider, anywhere, fastest", {1, 499, 2},
         {{"nAnimation", ANIM_SPIDERDOWN}, {"nSpiderY", -30}, {"nSpiderX", 249}, {"nSpiderH", 30}, {"nSpiderSpeed", 4}}},
        {"spider, anywhere, slowest", {10, 250, 3},
         {{"nAnimation", ANIM_SPIDERDOWN}, {"nSpiderY", -30}, {"nSpiderX", 0}, {"nSpiderH", 30}, {"nSpiderSpeed", 2}}},
        {"note keeps its height, frame and direction", {2}, {{"nAnimation", ANIM_NOTE}, {"nNoteX", 330}}},
        {"worm left, 50 goes left", {3, 50, 15},
         {{"nAnimation", ANIM_WORMLEFT}, {"nWormX", 310}, {"nWormY", 375}}, Worms("BMP_WORM")},
        {"worm right", {12, 51, 16},
         {{"nAnimation", ANIM_WORMRIGHT}, {"nWormX", -45}, {"nWormY", 360}}, Worms("BMP_WORMBACK")},
        {"left foot", {4}, {{"nAnimation", ANIM_LEFTFOOT}}},
        {"right foot", {14}, {{"nAnimation", ANIM_RIGHTFOOT}}},
        {"both feet", {32767 - 32767 % 9 - 3}, {{"nAnimation", ANIM_BOTHFEET}}},
        {"dancing man", {7, 19}, {{"nAnimation", ANIM_MAN}, {"nManY", 369}, {"nManX", -40}}},
        {"bouncing notes, height drawn first", {8, 10, 20},
         {{"nAnimation", ANIM_BOUNCE}, {"nBounceY", 270}, {"nBounceX", 20}}},
        {"bouncing notes, far corner", {17, 74, 184},
         {{"nAnimation", ANIM_BOUNCE}, {"nBounceY", 334}, {"nBounceX", 184}}},
        {"bouncing notes, near corner", {26, 75, 185},
         {{"nAnimation", ANIM_BOUNCE}, {"nBounceY", 260}, {"nBounceX", 0}}},
    };
    for (const Row& r : rows) {
        Rig rig;
        auto& j = rig.jukebox;
        j.bMCIFlag = 1;
        Scatter(j);
        auto want = ActorGlobals(j);
        for (const auto& [name, value] : r.set) want[name] = value;
        rig.random.values = {125, 215, 314, 2003};  // r1 25, r2 15, r7 14, r8 3: one modulo each
        rig.random.values.insert(rig.random.values.end(), r.draws.begin(), r.draws.end());
        const auto loadedBefore = rig.ui.picturesLoaded.size();
        j.AnimationTick();
        EXPECT_EQ(ActorGlobals(j), want) << r.what;
        EXPECT_TRUE(rig.random.values.empty()) << r.what << ": draws left over";
        EXPECT_TRUE(rig.screen.invalidations.empty()) << r.what;
        EXPECT_EQ(std::vector<std::string>(rig.ui.picturesLoaded.begin() + static_cast<long>(loadedBefore),
                                           rig.ui.picturesLoaded.end()),
                  r.loaded)
            << r.what;
    }
}

TEST(Scheduler, WhaleStartsOnThreeInAThousandOfTheRareTicks) {
    for (int r8 : {0, 2, 1002}) {
        Rig rig;
        auto& j = rig.jukebox;
        j.bMCIFlag = 1;
        Scatter(j);
        auto want = ActorGlobals(j);
        want["nAnimation"] = ANIM_WHALE;
        want["nWhaleY"] = 350;
        want["nWhaleX"] = 330;
        rig.random.values = {25, 15, 14, r8};
        j.AnimationTick();
        EXPECT_EQ(ActorGlobals(j), want) << r8;
        EXPECT_TRUE(rig.random.values.empty()) << r8;
    }
}

TEST(Scheduler, OneTickDrawsInOrderAndStartsOrEndsWhatItShould) {
    const Rect bounce{20, 240, 210, 430};  // nBounceX 40, nBounceY 260
    struct Row {
        const char* what;
        int anim;
        int music;
        std::deque<int> draws;  // exactly the draws of the tick
        int after;
        std::vector<Rect> repainted;
    };
    const std::vector<Row> rows = {
        {"idle: speaker", ANIM_NONE, 1, {24}, ANIM_SPEAKER, {}},
        {"idle without music: speaker", ANIM_NONE, 0, {124}, ANIM_SPEAKER, {}},
        {"idle: left foot", ANIM_NONE, 1, {25, 14, 0}, ANIM_LEFTFOOT, {}},
        {"idle: right foot", ANIM_NONE, 0, {25, 114, 4}, ANIM_RIGHTFOOT, {}},
        {"idle: both feet", ANIM_NONE, 1, {25, 0, 32765}, ANIM_BOTHFEET, {}},
        {"idle without music: r1, r2, r7 and nothing", ANIM_NONE, 0, {25, 15, 0}, ANIM_NONE, {}},
        {"idle with music, r7 misses", ANIM_NONE, 1, {99, 99, 15}, ANIM_NONE, {}},
        {"speaker carries on", ANIM_SPEAKER, 1, {0, 0, 5}, ANIM_SPEAKER, {}},
        {"speaker ends", ANIM_SPEAKER, 1, {0, 0, 104}, ANIM_NONE, {kResetSpeaker}},
        {"speaker ends without music too", ANIM_SPEAKER, 0, {0, 0, 0}, ANIM_NONE, {kResetSpeaker}},
        {"left foot carries on", ANIM_LEFTFOOT, 1, {0, 0, 5}, ANIM_LEFTFOOT, {}},
        {"left foot ends", ANIM_LEFTFOOT, 1, {0, 0, 4}, ANIM_NONE, {kResetFeet}},
        {"right foot ends", ANIM_RIGHTFOOT, 1, {0, 0, 0}, ANIM_NONE, {kResetFeet}},
        {"both feet carry on", ANIM_BOTHFEET, 1, {0, 0, 99}, ANIM_BOTHFEET, {}},
        {"both feet end", ANIM_BOTHFEET, 1, {0, 0, 204}, ANIM_NONE, {kResetFeet}},
        {"bounce carries on", ANIM_BOUNCE, 1, {0, 0, 8}, ANIM_BOUNCE, {}},
        {"bounce ends", ANIM_BOUNCE, 1, {0, 0, 7}, ANIM_NONE, {bounce}},
        {"hanging spider climbs", ANIM_SPIDERWAIT, 1, {0, 0}, ANIM_SPIDERUP, {}},
        {"hanging spider climbs without music", ANIM_SPIDERWAIT, 0, {99, 99}, ANIM_SPIDERUP, {}},
        {"spider down runs on", ANIM_SPIDERDOWN, 1, {0, 0, 0}, ANIM_SPIDERDOWN, {}},
        {"spider up runs on", ANIM_SPIDERUP, 1, {0, 0, 0}, ANIM_SPIDERUP, {}},
        {"note runs on", ANIM_NOTE, 1, {0, 0, 0}, ANIM_NOTE, {}},
        {"note waiting without music", ANIM_NOTE, 0, {0, 0, 0}, ANIM_NOTE, {}},
        {"whale runs on", ANIM_WHALE, 1, {0, 0, 0}, ANIM_WHALE, {}},
        {"worm runs on", ANIM_WORMLEFT, 1, {0, 0, 0}, ANIM_WORMLEFT, {}},
        {"worm runs on", ANIM_WORMRIGHT, 1, {0, 0, 0}, ANIM_WORMRIGHT, {}},
        {"man runs on", ANIM_MAN, 1, {0, 0, 0}, ANIM_MAN, {}},
    };
    for (const Row& r : rows) {
        Rig rig;
        auto& j = rig.jukebox;
        j.bMCIFlag = r.music;
        j.nBounceX = 40;
        j.nBounceY = 260;
        j.nAnimation = r.anim;
        rig.random.values = r.draws;
        j.AnimationTick();
        EXPECT_EQ(j.nAnimation, r.after) << r.what;
        EXPECT_TRUE(rig.random.values.empty()) << r.what << ": draws left over";
        EXPECT_EQ(rig.screen.invalidations, r.repainted) << r.what;
        EXPECT_TRUE(rig.screen.presents.empty()) << r.what << ": the scheduler draws nothing itself";
    }
}

TEST(Scheduler, EveryWormStartReloadsItsPictures) {
    Rig rig;
    auto& j = rig.jukebox;
    j.bMCIFlag = 1;
    struct Start {
        int side;  // the direction draw
        const char* stem;
    };
    for (const Start& s : {Start{0, "BMP_WORM"}, Start{50, "BMP_WORM"}, Start{99, "BMP_WORMBACK"},
                           Start{51, "BMP_WORMBACK"}, Start{7, "BMP_WORM"}}) {
        j.nAnimation = ANIM_NONE;
        rig.ui.picturesLoaded.clear();
        rig.random.values = {25, 15, 14, 3, 3, s.side, 0};
        j.AnimationTick();
        EXPECT_EQ(rig.ui.picturesLoaded, Worms(s.stem)) << s.side;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(j.pictures.hbmpWorm[static_cast<std::size_t>(i)].pixel(0, 0),
                      PictureColour(s.stem + std::to_string(i + 1)))
                << s.side;
        EXPECT_TRUE(rig.random.values.empty());
    }
}

// The C library's generator stand-in: 0 to 32767, seeded for a repeatable run.
class SeededRandom : public Random {
public:
    explicit SeededRandom(unsigned seed) : gen_(seed) {}
    int next() override {
        ++draws;
        return static_cast<int>(gen_() % 32768u);
    }
    long draws = 0;

private:
    std::mt19937 gen_;
};

TEST(Scheduler, LongRunMatchesTheChanceTable) {
    FakeScreen screen;
    FakeDevice device;
    FakeSound sound;
    FakeUi ui;
    SeededRandom random(20240607u);
    Jukebox j({screen, device, sound, ui, random}, "/opt/juke/", "/nonexistent/current.ply");
    j.Create();
    j.bMCIFlag = 1;

    // Outcomes told apart by what started and by how many draws the tick made: the feet
    // of step 2 take 3 draws, those of the nine-way choice at least 5.
    std::map<std::string, long> seen;
    const long ticks = 200000;
    for (long t = 0; t < ticks; ++t) {
        j.nAnimation = ANIM_NONE;
        const long before = random.draws;
        j.AnimationTick();
        const long draws = random.draws - before;
        std::string outcome;
        switch (j.nAnimation) {
            case ANIM_NONE: outcome = "nothing"; break;
            case ANIM_SPEAKER: outcome = "speaker"; break;
            case ANIM_WHALE: outcome = "whale"; break;
            case ANIM_SPIDERDOWN: outcome = j.nSpiderSpeed == 5 ? "choice 0" : "choice 1"; break;
            case ANIM_NOTE: outcome = "choice 2"; break;
            case ANIM_WORMLEFT:
            case ANIM_WORMRIGHT: outcome = "choice 3"; break;
            case ANIM_MAN: outcome = "choice 7"; break;
            case ANIM_BOUNCE: outcome = "choice 8"; break;
            default:
                outcome = (draws == 3 ? "step 2 feet " : "choice feet ") + std::to_string(j.nAnimation);
                break;
        }
        ++seen[outcome];
    }

    const double rare = 0.75 * 0.85 * 0.15;  // step 7 passes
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
    double total = 0;
    for (const auto& [name, p] : chance) total += p;
    EXPECT_NEAR(total, 1.0, 1e-12);

    for (const auto& [name, p] : chance) {
        const double expected = p * ticks;
        const double sigma = std::sqrt(ticks * p * (1 - p));
        EXPECT_NEAR(static_cast<double>(seen[name]), expected, 5 * sigma) << name;
    }
    EXPECT_EQ(seen.size(), chance.size()) << "an outcome outside the table";
}

}  // namespace
}  // namespace tumbly::testing
