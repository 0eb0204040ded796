// The jukebox driven through thousands of tunes under a virtual clock, with everything
// a user and the outside world can throw at it interleaved at random: coins, Stop,
// Skip, the playlist editor's OK and Cancel, files that fail or vanish, tunes that end,
// and ticks that arrive while a message box is up. The invariants are checked after
// every tick. TUMBLY_SOAK_TUNES sets the number of tunes (600 by default),
// TUMBLY_SOAK_SEED the seed.
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>

#include "core/fakes.h"
#include "core/fileio.h"

namespace tumbly::testing {
namespace {

int EnvInt(const char* name, int def) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : def;
}

// The editor's list, as the dialog holds it while open.
class Soak {
public:
    Soak(unsigned seed, const std::string& dir)
        : rng_(seed), rig_("/opt/juke/", dir + "/current.ply"), j_(rig_.jukebox) {
        for (int i = 0; i < 40; ++i) pool_.push_back("/music/tune" + std::to_string(i) + (i % 3 ? ".mid" : ".wav"));
        for (const char* name : kDefaultTunes) pool_.push_back(std::string("/opt/juke/") + name);
        rig_.ui.whileMessageShown = [this] { insideMessageBox(); };
    }

    void run(int tunes) {
        while (tunesTried_ < tunes && !::testing::Test::HasFailure()) {
            step(0);
            housekeeping();
        }
        // Closing the window leaves nothing behind.
        flushNotifications();
        j_.destroy();
        flushNotifications();
        EXPECT_TRUE(rig_.device.opened.empty());
        EXPECT_GE(played_, tunes / 4) << "most tunes should have played";
        std::printf("soak: %d tunes tried, %d played, %ld ticks, %d editor sessions, %d message boxes\n", tunesTried_,
                    played_, ticks_, editorSessions_, boxes_);
    }

private:
    int roll(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return roll(100) < percent; }

    // The rand() draws the jukebox makes are ours too.
    void feedRandom() {
        while (rig_.random.values.size() < 64) rig_.random.values.push_back(roll(32768));
    }

    // One thing happens: mostly a tick, sometimes the outside world or the user.
    void step(int depth) {
        feedRandom();
        const int r = roll(1000);
        if (r < 700) {
            tick();
        } else if (r < 760) {
            endTheTune();
        } else if (r < 800) {
            flushNotifications();
        } else if (r < 860) {
            userInput([&] { coin(); });
        } else if (r < 885) {
            userInput([&] {
                j_.press(70, 210);
                j_.release(70, 210);
            });  // Stop
        } else if (r < 915) {
            userInput([&] {
                j_.press(100, 210);
                j_.release(100, 210);
            });  // Skip
        } else if (r < 935) {
            userInput([&] { editor(depth); });
        } else if (r < 970) {
            filesChange();
        } else if (r < 990) {
            j_.schedulerTick();
        } else {
            userInput([&] {
                j_.press(240, 160);
                j_.release(240, 160);
            });  // Exit, answered No
        }
    }

    // The event loop delivers what was queued before it takes the next input.
    template <typename F>
    void userInput(F f) {
        flushNotifications();
        f();
        checkInvariants();
    }

    void coin() { rig_.coin(); }

    void endTheTune() {
        if (j_.state() != Jukebox::State::Playing) return;
        rig_.device.finish(j_.music().deviceId());
    }

    void flushNotifications() {
        rig_.deliverNotifications();
        checkInvariants();
    }

    // Files vanish and come back; some refuse to play.
    void filesChange() {
        const std::string& path = pool_[static_cast<std::size_t>(roll(static_cast<int>(pool_.size())))];
        auto& set = chance(70) ? rig_.device.unopenable : rig_.device.unplayable;
        if (set.count(path))
            set.erase(path);
        else if (set.size() < pool_.size() / 3)
            set.insert(path);
    }

    // The playlist editor: opened by a click on the title while nothing plays, modal,
    // with the jukebox's timers still ticking under it.
    void editor(int depth) {
        const int opened = rig_.ui.editorOpened;
        j_.press(100, 180);
        if (rig_.ui.editorOpened == opened) return;  // not idle: the click does nothing
        ++editorSessions_;
        EXPECT_FALSE(j_.music().deviceOpen()) << "the editor opens with the music closed";
        auto& store = j_.playlist();
        store.loadCurrentPlaylist();
        const int edits = roll(12);
        for (int i = 0; i < edits; ++i) {
            const int what = roll(10);
            if (what < 4 && store.count() > 0) {
                store.setTicked(roll(store.count()), chance(60));
            } else if (what < 6) {
                store.append({{pool_[static_cast<std::size_t>(roll(static_cast<int>(pool_.size())))], false}});
                store.setTicked(store.count() - 1, chance(80));
            } else if (what < 7 && store.count() > 0) {
                store.removeRows({roll(store.count())});
            } else if (what < 8) {
                store.setAllTicked(chance(85));
            } else {
                tick();
                if (depth == 0 && chance(30)) flushNotifications();
            }
        }
        if (chance(70)) {  // OK
            store.rebuildRotation();
            EXPECT_TRUE(store.saveCurrentPlaylist());
            store.playIndex = -1;
            // What was saved is what the list held, read back byte for byte.
            FakeUi ui;
            PlaylistStore reread(ui, "/opt/juke/", store.currentPlaylistPath());
            reread.loadCurrentPlaylist();
            EXPECT_EQ(Listed(reread), Listed(store));
            EXPECT_EQ(reread.rotation(), store.rotation());
        }
        j_.setShuffle(chance(50));
        checkInvariants();
    }

    // Ticks run under every box; under the unowned "No tunes" box the jukebox stays
    // usable, so the user may go on (a coin there opens a box of its own).
    void insideMessageBox() {
        ++boxes_;
        const bool owned = rig_.ui.messages.back().owned;
        ++boxDepth_;
        if (owned) ++ownedDepth_;
        const int n = roll(7);
        for (int i = 0; i < n && !::testing::Test::HasFailure(); ++i) {
            feedRandom();
            if (!owned && boxDepth_ < 3)
                step(boxDepth_);
            else
                tick();
        }
        if (owned) --ownedDepth_;
        --boxDepth_;
    }

    static int RunningPhase(const Jukebox& j) {
        const auto phase = j.changer().runningPhase();
        return phase ? static_cast<int>(*phase) : -1;
    }
    static std::array<bool, 4> Flags(const Jukebox& j) {
        const auto& c = j.changer();
        return {c.pending(Phase::ArmUp), c.pending(Phase::ArmDown), c.pending(Phase::RecordUp),
                c.pending(Phase::RecordDown)};
    }

    void tick() {
        feedRandom();
        const int running = RunningPhase(j_);
        const bool wasPlaying = j_.state() == Jukebox::State::Playing;
        j_.tick();
        ++ticks_;
        if (!wasPlaying && j_.state() == Jukebox::State::Playing) ++played_;
        // A phase is stuck when it has been the running one for 8 ticks and is still set.
        const auto flags = Flags(j_);
        for (int p = 0; p < 4; ++p)
            if (!flags[static_cast<std::size_t>(p)]) phaseTicks_[static_cast<std::size_t>(p)] = 0;
        if (running >= 0 && flags[static_cast<std::size_t>(running)]) {
            EXPECT_LT(++phaseTicks_[static_cast<std::size_t>(running)], 8)
                << "phase " << running << " stuck at tick " << ticks_;
        }
        if (ownedDepth_ == 0) {
            // From the coin (or the end of the last tune) to music: 32 ticks at most.
            startingTicks_ = j_.state() == Jukebox::State::Starting ? startingTicks_ + 1 : 0;
            EXPECT_LE(startingTicks_, 32) << "starting for ever, tick " << ticks_;
        }
        checkInvariants();
    }

    void checkInvariants() {
        const auto& d = rig_.device;
        const auto& p = j_.playlist();
        const auto state = j_.state();
        // Exactly one of Idle, Starting and Playing.
        EXPECT_FALSE(j_.music().musicOpen() && j_.music().startingTune()) << "tick " << ticks_;
        EXPECT_GE(p.playIndex, -1) << "tick " << ticks_;
        EXPECT_LT(p.playIndex, std::max(p.rotationSize(), 0)) << "tick " << ticks_;
        EXPECT_LE(d.opened.size(), 1u) << "one tune at a time, tick " << ticks_;
        for (int id : d.playingWithNotify) {
            EXPECT_TRUE(d.opened.count(id)) << "tick " << ticks_;
        }
        if (state == Jukebox::State::Playing) {
            EXPECT_TRUE(d.opened.count(j_.music().deviceId())) << "playing a closed device, tick " << ticks_;
            EXPECT_TRUE(j_.changer().spinning());
        }
        // Starting always has a phase on its way, except while a failure box is up.
        if (state == Jukebox::State::Starting && ownedDepth_ == 0) {
            EXPECT_NE(RunningPhase(j_), -1) << "starting with nothing moving, tick " << ticks_;
        }
        // At rest nothing is left open.
        const bool atRest = state == Jukebox::State::Idle && RunningPhase(j_) == -1 && d.pendingNotifications == 0;
        if (atRest && ownedDepth_ == 0) {
            EXPECT_TRUE(d.opened.empty()) << "device left open at rest, tick " << ticks_;
        }
    }

    void housekeeping() {
        for (const std::string& line : rig_.device.log)
            if (line.rfind("open ", 0) == 0) ++tunesTried_;
        rig_.device.log.clear();
        rig_.screen.presents.clear();
        rig_.screen.invalidations.clear();
        rig_.screen.titles.clear();
        if (rig_.ui.messages.size() > 100) rig_.ui.messages.clear();
        rig_.ui.coinCursor.clear();
        rig_.ui.picturesLoaded.clear();
        rig_.ui.soundsLoaded.clear();
        rig_.sound.played.clear();
    }

    std::mt19937 rng_;
    Rig rig_;
    Jukebox& j_;
    std::vector<std::string> pool_;
    std::array<int, 4> phaseTicks_{};
    int startingTicks_ = 0;
    int boxDepth_ = 0, ownedDepth_ = 0;
    int tunesTried_ = 0, played_ = 0, editorSessions_ = 0, boxes_ = 0;
    long ticks_ = 0;
};

TEST(Soak, ThousandsOfTunesKeepEveryInvariant) {
    char tmpl[] = "/tmp/tumbly-soak-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const int tunes = EnvInt("TUMBLY_SOAK_TUNES", 600);
    const auto seed = static_cast<unsigned>(EnvInt("TUMBLY_SOAK_SEED", 20240611));
    SCOPED_TRACE("seed " + std::to_string(seed));
    {
        Soak soak(seed, dir);
        soak.run(tunes);
    }
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace tumbly::testing
